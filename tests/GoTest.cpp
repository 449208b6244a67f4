// "go": the line turned into search limits (a table of cases), and the engine binary
// over real pipes while a search runs: "stop", "isready", "quit", the end of input and
// lines that arrive meanwhile.

#include "support/EngineProcess.h"
#include "uci/SearchParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vexilo {
namespace {

constexpr int WHITE = -1;
constexpr int BLACK = 1;

struct GoCase {
    std::string line;
    int side;
    int searchTime, maximumTime, depth;
    bool infinite = false;
    bool failed = false;
};

TEST(GoTest, LineGivesTheSearchLimits) {
    constexpr int U = SearchParameters::UNLIMITED_TIME;
    constexpr int MAX = std::numeric_limits<int>::max();
    const std::vector<GoCase> cases = {
        // The clock form's worked budgets.
        {"go wtime 60000 btime 60000", BLACK, 1286, 5144, 40},
        {"go wtime 300000 btime 1000 winc 2000 binc 0 movestogo 40", WHITE, 7905, 31620, 40},
        {"go wtime 5000 movestogo 1", WHITE, 4080, 4080, 40},
        {"go", WHITE, 0, 0, 40},
        {"go", BLACK, 0, 0, 40},
        // Parameters in any order; numbers end at the next blank.
        {"go movestogo 5 wtime 10000 winc 100 btime 20000 binc 0", WHITE, 1615, 6060, 40},
        {"go wtime 10000 btime 20000 movestogo 5 winc 100 binc 0", WHITE, 1615, 6060, 40},
        {"go btime 5000 wtime 60000", WHITE, 1286, 5144, 40},
        {"go wtime\t60000   btime 60000 ", BLACK, 1286, 5144, 40},
        // No moves to go, or a negative count, is the default 35.
        {"go wtime 60000 btime 60000 movestogo 0", BLACK, 1286, 5144, 40},
        {"go wtime 60000 btime 60000 movestogo -3", BLACK, 1286, 5144, 40},
        // A negative clock, or one below the reply reserve, plans nothing.
        {"go wtime -5000 btime 1", WHITE, 0, 0, 40},
        {"go wtime 40 winc 5000", WHITE, 0, 0, 40},
        // A large increment on a low clock is held below the clock.
        {"go wtime 100 winc 5000", WHITE, 50, 50, 40},
        {"go wtime 1000 btime 300 winc 1000 binc 1000", BLACK, 250, 250, 40},
        // Keys are found inside other words too.
        {"go wtime 60000 btime 60000 xbinc 3000", BLACK, 3836, 15344, 40},
        // Limits beyond the 32-bit range stop at its end.
        {"go wtime 2147483647 winc 2147483647", WHITE, 1877514103, MAX - 50, 40},
        // Parameters the engine does not read leave the clock form with its defaults.
        {"go ponder", WHITE, 0, 0, 40},
        {"go nodes 5000", WHITE, 0, 0, 40},
        {"go searchmoves e2e4 d2d4", BLACK, 0, 0, 40},
        // The other forms; the first key of depth, movetime, infinite decides.
        {"go depth 7", WHITE, U, U, 7},
        {"go depth 5 movetime 1000", WHITE, U, U, 5},
        {"go movetime 1000 depth 5", WHITE, U, U, 5},
        {"go depth 3 wtime 1000", BLACK, U, U, 3},
        {"go movetime 1500", BLACK, 1500, 1500, 40},
        {"go movetime 250 wtime 100 btime 100", WHITE, 250, 250, 40},
        {"go infinite", WHITE, 1000, 1000, 40, true},
        {"go wtime 5000 btime 5000 infinite", BLACK, 1000, 1000, 40, true},
        {"go infinite depth 4", WHITE, U, U, 4},
        // Numbers that do not parse: the fixed fallbacks of each form.
        {"go depth", WHITE, 0, 0, 0},
        {"go depth x", WHITE, 0, 0, 0},
        {"go depth +5", WHITE, 0, 0, 0},
        {"go movetime 10x", WHITE, 0, 0, 0},
        {"go movetime 99999999999", WHITE, 0, 0, 0},
        {"go wtime x btime 1000", BLACK, 0, 0, 40, false, true},
        {"go wtime 1000 btime 1000 movestogo", WHITE, 0, 0, 40, false, true},
        {"go wtime 1000 btime 1000 winc 1.5", WHITE, 0, 0, 40, false, true},
    };
    for (const GoCase& c : cases) {
        const SearchParameters limits = SearchParameters::parse(c.line, c.side);
        SCOPED_TRACE(c.line + (c.side == BLACK ? " (Black)" : " (White)"));
        EXPECT_EQ(limits.searchTime, c.searchTime);
        EXPECT_EQ(limits.maximumTime, c.maximumTime);
        EXPECT_EQ(limits.depth, c.depth);
        EXPECT_EQ(limits.infinite, c.infinite);
        EXPECT_EQ(!limits.failure.empty(), c.failed) << limits.failure;
        // The pre-scoring may take the cap, and in the clock form what the clock holds.
        EXPECT_GE(limits.scoringTime, limits.maximumTime);
        const bool clockForm = c.line.find("depth") == std::string::npos &&
                               c.line.find("movetime") == std::string::npos &&
                               c.line.find("infinite") == std::string::npos;
        if (!clockForm || c.failed) {
            EXPECT_EQ(limits.scoringTime, limits.maximumTime);
        }
    }
    EXPECT_EQ(SearchParameters::parse("go wtime 1000 btime 1000", WHITE).scoringTime, 950);
    EXPECT_EQ(SearchParameters::parse("go wtime 40 btime 1000", WHITE).scoringTime, 0);
    EXPECT_EQ(SearchParameters::parse("go", BLACK).scoringTime, 950);
}

TEST(GoTest, ClockBudgetNeverPlansPastTheClock) {
    for (const int time : {-1000, 0, 1, 49, 50, 51, 100, 300, 1000, 10000, 100000, 10000000})
        for (const int inc : {0, 10, 100, 1000, 5000, 100000})
            for (const int togo : {-1, 0, 1, 2, 10, 35, 100}) {
                const SearchParameters limits = SearchParameters::clockBudget(time, inc, togo);
                SCOPED_TRACE(std::to_string(time) + " + " + std::to_string(inc) + " / " + std::to_string(togo));
                EXPECT_GE(limits.searchTime, 0);
                EXPECT_LE(limits.searchTime, limits.maximumTime);
                EXPECT_LE(limits.maximumTime, std::max(0, time - SearchParameters::REPLY_RESERVE));
                EXPECT_EQ(limits.scoringTime, std::max(0, time - SearchParameters::REPLY_RESERVE));
            }
}

// ---- The binary over pipes ----

using Lines = EngineProcess::Lines;
using namespace std::chrono_literals;

// Long enough for a sanitizer build on a busy machine; only reached when something fails.
constexpr std::chrono::milliseconds SLOW = 60s;

const std::set<std::string> START_MOVES = {
    "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
    "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3",
};
const std::set<std::string> BLACK_REPLIES = {
    "a7a6", "a7a5", "b7b6", "b7b5", "c7c6", "c7c5", "d7d6", "d7d5", "e7e6", "e7e5",
    "f7f6", "f7f5", "g7g6", "g7g5", "h7h6", "h7h5", "b8a6", "b8c6", "g8f6", "g8h6",
};
// Black is mated (fool's mate) and has no move.
const std::string MATED = "position startpos moves f2f3 e7e5 g2g4 d8h4";

void handshake(EngineProcess& engine) {
    engine.readUntil("to play in UCI mode");
    engine.send("uci");
    engine.readUntil("uciok");
}

// The move of the next "bestmove" line; every line before it must be an "info" line.
std::string bestmove(EngineProcess& engine, std::chrono::milliseconds timeout = SLOW) {
    const Lines lines = engine.readUntil("bestmove", timeout);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("info ")) << lines[i];
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind(' '), std::string("bestmove").size()) << last;
    return last.substr(last.find(' ') + 1);
}

// Waits for the search to be under way: its first info line.
void searching(EngineProcess& engine) { engine.readUntil("info depth", SLOW); }

TEST(GoTest, InfiniteThenStopInOneWrite) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.sendRaw("position startpos\ngo infinite\nstop\n");
    EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
    // The next search has a clock again: it answers by itself.
    engine.send("position startpos");
    engine.send("go wtime 20000 btime 20000");
    EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
    engine.send("isready");
    EXPECT_EQ(engine.readLine(SLOW), "readyok");
}

TEST(GoTest, IsreadyDuringASearchIsAnsweredAtOnce) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.send("position startpos");
    engine.send("go infinite");
    searching(engine);
    for (int i = 0; i < 3; ++i) {
        engine.send("isready");
        const Lines lines = engine.readUntil("readyok", SLOW);
        for (const auto& line : lines) EXPECT_FALSE(line.starts_with("bestmove")) << line;
    }
    engine.send("stop");
    EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
}

TEST(GoTest, QuitDuringASearchAnswersThenEnds) {
    for (const std::string go : {"go infinite", "go depth 30", "go movetime 60000", "go wtime 600000 btime 600000"}) {
        SCOPED_TRACE(go);
        EngineProcess engine(VEXILO_BINARY);
        handshake(engine);
        engine.send("position startpos");
        engine.send(go);
        searching(engine);
        // A search sent along with the "quit" never starts.
        engine.sendRaw("go depth 3\nquit\n");
        EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
        EXPECT_EQ(engine.readAll(SLOW), Lines{});
        EXPECT_EQ(engine.wait(SLOW), 0);
    }
}

TEST(GoTest, StopEndsEveryFormOfGo) {
    for (const std::string go : {"go depth 30", "go depth 2147483647", "go movetime 600000",
                                 "go wtime 6000000 btime 6000000 movestogo 1"}) {
        SCOPED_TRACE(go);
        EngineProcess engine(VEXILO_BINARY);
        handshake(engine);
        engine.send("position startpos");
        engine.send(go);
        searching(engine);
        engine.send("stop");
        EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
    }
}

TEST(GoTest, LinesSentDuringASearchAreHandledAfterIt) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.send("position startpos");
    engine.send("go infinite");
    searching(engine);
    // Set up Black to move, search it, and ask for readiness: all after the "stop".
    engine.sendRaw("position startpos moves e2e4\nisready\nstop\ngo depth 3\n");
    // The first isready is answered during the search, before its bestmove.
    const Lines first = engine.readUntil("bestmove", SLOW);
    EXPECT_NE(std::find(first.begin(), first.end(), "readyok"), first.end()) << ::testing::PrintToString(first);
    EXPECT_TRUE(START_MOVES.contains(first.back().substr(9))) << first.back();
    EXPECT_TRUE(BLACK_REPLIES.contains(bestmove(engine)));
    engine.send("isready");
    EXPECT_EQ(engine.readLine(SLOW), "readyok");
}

TEST(GoTest, InfiniteSearchWaitsForStopWhenItEndsByItself) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.send(MATED);
    engine.send("go infinite");
    engine.send("isready");
    // "readyok" comes, "bestmove" does not: nothing else may stand before the readyok
    // but info lines.
    for (const auto& line : engine.readUntil("readyok", SLOW)) EXPECT_FALSE(line.starts_with("bestmove")) << line;
    EXPECT_EQ(engine.readLine(300ms), std::nullopt) << "answered before stop";
    engine.send("stop");
    EXPECT_EQ(bestmove(engine), "0000");
    // Same for a search that ends on "quit" or the end of input.
    engine.send("go infinite");
    engine.send("quit");
    EXPECT_EQ(bestmove(engine), "0000");
    EXPECT_EQ(engine.wait(SLOW), 0);

    EngineProcess ended(VEXILO_BINARY);
    handshake(ended);
    ended.send(MATED);
    ended.send("go infinite");
    ended.closeInput();
    EXPECT_EQ(bestmove(ended), "0000");
    const Lines rest = ended.readAll(SLOW);
    ASSERT_EQ(rest.size(), 1u) << ::testing::PrintToString(rest);
    EXPECT_TRUE(rest[0].starts_with("info string ")) << rest[0];
    EXPECT_EQ(ended.wait(SLOW), 0);
}

TEST(GoTest, EndOfInputDuringASearchEndsItLikeStop) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.send("position startpos");
    engine.send("go infinite");
    searching(engine);
    engine.closeInput();
    EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
    const Lines rest = engine.readAll(SLOW);
    ASSERT_EQ(rest.size(), 1u) << ::testing::PrintToString(rest);
    EXPECT_TRUE(rest[0].starts_with("info string ")) << rest[0];
    EXPECT_EQ(engine.wait(SLOW), 0);
}

TEST(GoTest, FixedTimeAndClockFormsAnswerInTime) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.send("position startpos");
    // Bounds loose enough for any machine: they catch a search that ignores its limit.
    const std::vector<std::pair<std::string, int>> cases = {
        {"go movetime 300", 300},
        {"go wtime 300 btime 300 winc 5000 binc 5000", 250},
        {"go wtime 1000 btime 1000", 0},
    };
    for (const auto& [go, planned] : cases) {
        SCOPED_TRACE(go);
        engine.send("position startpos");
        const auto start = std::chrono::steady_clock::now();
        engine.send(go);
        EXPECT_TRUE(START_MOVES.contains(bestmove(engine)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(planned) + 3s);
    }
}

// The search time an info line reports.
int reportedTime(const std::string& line) {
    const auto at = line.find(" time ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 6));
}

TEST(GoTest, ThePreScoringOfTheRootKeepsToTheClockAndToStop) {
    // Among many queens the pre-scoring of the root moves alone takes a tenth of a
    // second: the clock and "stop" cut it short, and a move that is legal is played.
    const std::string queens = "position fen 6qk/6qq/qqqqqq2/8/8/QQQQQQ2/QQ6/KQ6 w - - 0 1";
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    for (const std::string go : {"go movetime 1", "go wtime 60 btime 60", "go infinite"}) {
        SCOPED_TRACE(go);
        engine.send(queens);
        engine.send(go);
        if (go == "go infinite") engine.send("stop");
        const Lines lines = engine.readUntil("bestmove", SLOW);
        ASSERT_GE(lines.size(), 2u);
        const std::string& info = lines[lines.size() - 2];
        EXPECT_GE(reportedTime(info), 0) << info;
        EXPECT_LT(reportedTime(info), 40) << info;
        EXPECT_EQ(lines.back().size(), std::string("bestmove a1a2").size()) << lines.back();
    }
}

TEST(GoTest, NumbersThatDoNotParseStillSearch) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    for (const std::string go : {"go depth x", "go movetime", "go wtime x", "go movestogo 5 x"}) {
        engine.send("position startpos");
        engine.send(go);
        EXPECT_TRUE(START_MOVES.contains(bestmove(engine))) << go;
    }
    engine.send("isready");
    EXPECT_EQ(engine.readLine(SLOW), "readyok");
    EXPECT_NE(engine.errorOutput().find("wtime"), std::string::npos) << "a trace for the clock form";
}

TEST(GoTest, GamesOfAnyLengthFit) {
    // Knights going out and back, 2,048 and 8,192 plies: the start position again. The
    // histories grow with the game; the searches go on from there.
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    for (int rounds : {512, 2048, 512}) {
        std::string moves;
        for (int i = 0; i < rounds; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
        engine.send("position startpos moves" + moves);
        engine.send("go depth 4");
        EXPECT_TRUE(START_MOVES.contains(bestmove(engine))) << rounds;
    }
    // A game that the searches themselves carry past the first size of the histories.
    std::string moves;
    for (int i = 0; i < 527; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    std::string played;
    for (int i = 0; i < 40; ++i) {
        engine.send("position startpos moves" + moves + played);
        engine.send("go depth 2");
        played += " " + bestmove(engine);
    }
    engine.send("isready");
    EXPECT_EQ(engine.readLine(SLOW), "readyok");
}

}  // namespace
}  // namespace vexilo
