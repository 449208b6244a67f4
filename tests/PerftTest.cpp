// Leaf counts of the engine's own move generation, through the "perft" and "divide"
// commands of the binary. Only queen promotions are generated, so wherever an
// under-promotion is possible the counts fall below the published tables.

#include "support/EngineProcess.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vexilo {
namespace {

using Lines = EngineProcess::Lines;
using Divide = std::vector<std::pair<std::string, std::int64_t>>;

std::int64_t parseCount(std::string_view text) {
    std::int64_t count = -1;
    const char* last = text.data() + text.size();
    if (text.empty() || std::from_chars(text.data(), last, count).ptr != last) {
        ADD_FAILURE() << "not a count: \"" << text << "\"";
        return -1;
    }
    return count;
}

// Generous, so a sanitizer build on a busy machine still finishes the deepest counts;
// only a hung engine runs into it.
constexpr std::chrono::milliseconds COUNT_TIMEOUT{120000};

// A running engine past its handshake, set up with the given "position" line.
class Engine {
public:
    explicit Engine(const std::string& position = "position startpos") : process_(VEXILO_BINARY) {
        process_.send("uci");
        process_.readUntil("uciok");
        process_.send(position);
    }
    ~Engine() {
        process_.send("quit");
        EXPECT_EQ(process_.readAll(), Lines{});
        EXPECT_EQ(process_.wait(), 0);
    }

    void send(const std::string& line) { process_.send(line); }
    void search(int depth) {
        process_.send("go depth " + std::to_string(depth));
        process_.readUntil("bestmove", COUNT_TIMEOUT);
    }

    std::int64_t perft(const std::string& depth) {
        process_.send("perft " + depth);
        const std::string value = "Perft value is ";
        const std::string millis = "millis seconds taken is ";
        const Lines lines = process_.readUntil(value, COUNT_TIMEOUT);
        EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        const auto time = process_.readLine();
        EXPECT_TRUE(time && time->starts_with(millis)) << time.value_or("(no line)");
        if (time && time->starts_with(millis)) parseCount(std::string_view(*time).substr(millis.size()));
        return parseCount(std::string_view(lines.back()).substr(value.size()));
    }
    std::int64_t perft(int depth) { return perft(std::to_string(depth)); }

    // The divide lines in the order printed; "divide" has no closing line of its own.
    Divide divide(int depth) {
        process_.send("divide " + std::to_string(depth));
        process_.send("isready");
        Lines lines = process_.readUntil("readyok", COUNT_TIMEOUT);
        lines.pop_back();
        Divide moves;
        for (const auto& line : lines) {
            const auto blank = line.find(' ');
            EXPECT_NE(blank, std::string::npos) << line;
            if (blank == std::string::npos) continue;
            moves.emplace_back(line.substr(0, blank), parseCount(std::string_view(line).substr(blank + 1)));
        }
        return moves;
    }

private:
    EngineProcess process_;
};

std::int64_t total(const Divide& moves) {
    return std::accumulate(moves.begin(), moves.end(), std::int64_t{0},
                           [](std::int64_t sum, const auto& move) { return sum + move.second; });
}

std::vector<std::string> movesOf(const Divide& moves) {
    std::vector<std::string> names;
    for (const auto& move : moves) names.push_back(move.first);
    return names;
}

struct CountCase {
    const char* name;
    std::string position;
    std::vector<std::int64_t> counts;  // depth 1 upwards
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class PerftCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(PerftCountTest, CountsEachDepth) {
    Engine engine(GetParam().position);
    std::vector<std::int64_t> counts;
    for (std::size_t depth = 1; depth <= GetParam().counts.size(); ++depth)
        counts.push_back(engine.perft(static_cast<int>(depth)));
    EXPECT_EQ(counts, GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PerftCountTest,
    ::testing::Values(
        CountCase{"StartPosition", "position startpos", {20, 400, 8902, 197281, 4865609}},
        CountCase{"StartPositionAsFen",
                  "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                  {20, 400, 8902}},
        CountCase{"Kiwipete",
                  "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                  {48, 2039, 97862}},
        CountCase{"RooksAndPawnsEndgame", "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                  {14, 191, 2812, 43238, 674624}},
        // Promotions on both sides: the published counts are 6, 264, 9467 and 422333.
        CountCase{"PromotionsWhiteToMove",
                  "position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                  {6, 228, 8087, 320802}},
        // The same position with the colours exchanged counts the same.
        CountCase{"PromotionsBlackToMove",
                  "position fen r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
                  {6, 228, 8087, 320802}},
        // d7xc8 can promote at the first ply: the published counts are 44, 1486 and 62379.
        CountCase{"PromotionAtTheRoot", "position fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                  {41, 1373, 54007}},
        CountCase{"MiddleGame",
                  "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                  {46, 2079, 89890}},
        // One pawn may promote: b7xa8 and b7b8, each to a queen only.
        CountCase{"QueenPromotionsOnly", "position fen r7/1P6/8/8/8/8/8/k6K w - - 0 1", {5, 58}}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(PerftTest, DepthZeroOrLessCountsThePositionOnce) {
    Engine engine;
    EXPECT_EQ(engine.perft(0), 1);
    EXPECT_EQ(engine.perft(-1), 1);
    // The number is read with the white space around it removed.
    EXPECT_EQ(engine.perft("  2 "), 400);
    EXPECT_EQ(engine.perft("-0"), 1);
    EXPECT_EQ(engine.perft("-2147483648"), 1);
}

TEST(PerftTest, ThirdOccurrenceEndsTheNodeAndLeavesTheBoard) {
    // The start position has occurred twice; playing g1f3 g8f6 f3g1 f6g8 again inside
    // the count reaches it a third time, and the rest of that node goes uncounted.
    Engine engine("position startpos moves g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(engine.perft(4), 196993);
    EXPECT_EQ(engine.perft(4), 196993);
    // Divide plays its root moves outside the repetition list, so below g1f3 the
    // positions are compared one ply out of step and no repetition is found.
    const Divide moves = engine.divide(4);
    EXPECT_EQ(total(moves), 197281);
    EXPECT_EQ(engine.perft(4), 196993);
    // Back to the start position with a fresh repetition list.
    engine.send("position startpos");
    EXPECT_EQ(engine.perft(4), 197281);
}

TEST(PerftTest, HistoryOrdersTheMovesOnlyWhereAThirdOccurrenceCanEndANode) {
    // After a search the history keys order the quiet moves, so where a third occurrence
    // ends a node early another stretch of it goes uncounted than in a fresh engine.
    // A third occurrence needs eight reversible plies: four in the repetition list and
    // four to go reach it (the node three plies down has seven behind it); three and
    // four, or four and three, cannot, and those counts stay as in a fresh engine.
    Engine engine;
    engine.search(7);
    engine.send("position startpos moves g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(engine.perft(4), 197097);  // 196993 in a fresh engine
    EXPECT_EQ(engine.perft(3), 8902);
    engine.send("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6");
    EXPECT_EQ(engine.perft(2), 472);  // 463 in a fresh engine
    engine.send("position startpos moves g1f3 g8f6 f3g1");
    EXPECT_EQ(engine.perft(4), 231900);
}

TEST(DivideTest, ListsRootMovesFromTheLastGeneratedToTheFirst) {
    // Generated: the single pushes a2a3..h2h3, the double pushes a2a4..h2h4, then the
    // knights of b1 and g1, all with key 0; printed in the reverse order.
    Engine engine;
    const Divide moves = engine.divide(1);
    const std::vector<std::string> expected = {"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "g2g4", "f2f4",
                                               "e2e4", "d2d4", "c2c4", "b2b4", "a2a4", "h2h3", "g2g3",
                                               "f2f3", "e2e3", "d2d3", "c2c3", "b2b3", "a2a3"};
    EXPECT_EQ(movesOf(moves), expected);
    for (const auto& [move, count] : moves) EXPECT_EQ(count, 1) << move;

    const Divide deeper = engine.divide(3);
    EXPECT_EQ(movesOf(deeper), expected);
    const Divide expectedCounts = {{"g1h3", 400}, {"g1f3", 440}, {"b1c3", 440}, {"b1a3", 400}, {"h2h4", 420},
                                   {"g2g4", 421}, {"f2f4", 401}, {"e2e4", 600}, {"d2d4", 560}, {"c2c4", 441},
                                   {"b2b4", 421}, {"a2a4", 420}, {"h2h3", 380}, {"g2g3", 420}, {"f2f3", 380},
                                   {"e2e3", 599}, {"d2d3", 539}, {"c2c3", 420}, {"b2b3", 420}, {"a2a3", 380}};
    EXPECT_EQ(deeper, expectedCounts);
}

TEST(DivideTest, QuietMovesComeBeforeCapturesAndPromotions) {
    // Captures and promotions stand below the quiet moves, sorted by key: b7b8 (700)
    // below b7xa8 (rook + 700); the walk from the top prints the king moves first.
    Engine engine("position fen r7/1P6/8/8/8/8/8/k6K w - - 0 1");
    const Divide expected = {{"h1h2", 16}, {"h1g2", 16}, {"h1g1", 16}, {"b7a8q", 2}, {"b7b8q", 8}};
    EXPECT_EQ(engine.divide(2), expected);
}

TEST(DivideTest, DepthOneOrLessGivesEveryLegalMoveOne) {
    Engine engine("position fen r7/1P6/8/8/8/8/8/k6K w - - 0 1");
    for (const int depth : {1, 0, -3, -2147483647 - 1}) {
        const Divide moves = engine.divide(depth);
        EXPECT_EQ(movesOf(moves), (std::vector<std::string>{"h1h2", "h1g2", "h1g1", "b7a8q", "b7b8q"})) << depth;
        EXPECT_EQ(total(moves), 5) << depth;
    }
}

TEST(DivideTest, CountsSumToPerftAndLeaveTheBoardUnchanged) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        {"position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"position startpos moves e2e4 d7d5", 3},
        // In check: only the evasions are generated.
        {"position fen 4k3/8/8/8/8/8/8/4K2r w - - 0 1", 2},
        // Black may take en passant on e3.
        {"position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 moves e2e4", 3},
    };
    for (const auto& [position, depth] : cases) {
        SCOPED_TRACE(position);
        Engine engine(position);
        const std::int64_t before = engine.perft(depth);
        const Divide moves = engine.divide(depth);
        EXPECT_EQ(static_cast<std::int64_t>(moves.size()), engine.perft(1));
        EXPECT_EQ(total(moves), before);
        EXPECT_EQ(engine.perft(depth), before);
        EXPECT_EQ(engine.divide(depth), moves);
    }
}

}  // namespace
}  // namespace vexilo
