// The console protocol of the engine binary: banner, handshake, the command loop's
// dispatch, option replies, position set-up and the ways the program ends.

#include "support/EngineProcess.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "uci/Console.h"

namespace vexilo {
namespace {

using Lines = EngineProcess::Lines;

// Tests compare these lines exactly and in order, so a change in the wording or in a single
// asterisk fails nearly every test here.
const Lines BANNER = {
    "*****************VEXILO CHESS***************",
    "*****************Version 3.00***************",
    "to play in UCI mode type \"uci\"",
};

// The ranges advertised here are the limits the setoption cases rely on: Hash 4 comes back as 8
// and 100000 as 512, while the two smaller tables are held to 1 and 64. Change a range here and
// those cases must change with it.
const Lines HANDSHAKE = {
    "id name Vexilo",
    "id author Quorvane",
    "option name Hash type spin default 8 min 8 max 512",
    "option name Evaluation Table type spin default 4 min 1 max 64",
    "option name Pawn Table type spin default 4 min 1 max 64",
    "uciok",
};

// Perft from this position gives 20, 400 and 8902 at depths 1 to 3, the numbers that tell the
// tests below that the board is back at the start.
const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Its depth 2 count is 2039 against 400 for the start position, so a board left over from the
// wrong command shows up at once. White may castle here, which makes "moves e1g1" a legal
// continuation.
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Up to n lines; fewer when the output ends or stalls.
Lines readLines(EngineProcess& engine, std::size_t n) {
    // A short result is returned rather than reported. Callers compare the whole list or check its
    // size, so missing lines turn into a test failure there.
    Lines lines;
    while (lines.size() < n) {
        auto line = engine.readLine();
        if (!line) break;
        lines.push_back(std::move(*line));
    }
    return lines;
}

// Takes exactly the banner lines off the output, so the next read starts at the reply to the first
// command sent.
void expectBanner(EngineProcess& engine) { EXPECT_EQ(readLines(engine, BANNER.size()), BANNER); }

// Needs a freshly started engine, since the banner must still be unread. Afterwards the output is
// consumed up to "uciok" and the engine is in its command loop.
void handshake(EngineProcess& engine) {
    expectBanner(engine);
    engine.send("uci");
    EXPECT_EQ(readLines(engine, HANDSHAKE.size()), HANDSHAKE);
}

// The program has ended by itself, printing nothing more, with status 0.
void expectSilentEnd(EngineProcess& engine) {
    // Any reply the test has not read yet also lands in this list, so each expected answer must be
    // consumed before this call.
    EXPECT_EQ(engine.readAll(), Lines{});
    EXPECT_EQ(engine.wait(), 0);
}

// The program has ended through its failure handler: one "info string" line, status 0.
void expectFailureEnd(EngineProcess& engine) {
    const Lines rest = engine.readAll();
    // The assertion protects the rest[0] accesses below. It leaves only this helper when it fails,
    // so the calling test carries on and the exit status goes unchecked.
    ASSERT_EQ(rest.size(), 1u) << ::testing::PrintToString(rest);
    EXPECT_TRUE(rest[0].starts_with("info string ")) << rest[0];
    EXPECT_GT(rest[0].size(), std::string("info string ").size()) << "no description";
    EXPECT_EQ(engine.wait(), 0);
}

// Counts the leaves of the current position through the engine and reads both reply lines, leaving
// the output ready for the next command. A malformed reply yields -1, which no real count equals,
// so the caller's comparison fails as well.
std::int64_t perft(EngineProcess& engine, int depth) {
    engine.send("perft " + std::to_string(depth));
    const Lines lines = readLines(engine, 2);
    const std::string value = "Perft value is ";
    // The size is tested first so that the indexing after it stays in range. Only the start of the
    // second line is compared because the elapsed time differs from run to run.
    if (lines.size() != 2 || !lines[0].starts_with(value) || !lines[1].starts_with("millis seconds taken is ")) {
        ADD_FAILURE() << "perft " << depth << " replied " << ::testing::PrintToString(lines);
        return -1;
    }
    // Stays -1 when from_chars finds no digits or the number overflows, as it then leaves its
    // target untouched.
    std::int64_t count = -1;
    const char* first = lines[0].data() + value.size();
    const char* last = lines[0].data() + lines[0].size();
    // For "Perft value is 8902" parsing starts after the 15 characters of the prefix and must stop
    // at the end of the line; "8902x" would stop one character early and be reported.
    if (std::from_chars(first, last, count).ptr != last) ADD_FAILURE() << lines[0];
    return count;
}

TEST(UciTest, BannerHandshakeAndReadyok) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    engine.send("isready");
    EXPECT_EQ(engine.readLine(), "readyok");
    engine.send("isready");
    EXPECT_EQ(engine.readLine(), "readyok");
    engine.send("quit");
    expectSilentEnd(engine);
}

TEST(UciTest, QuitEndsSilentlyBeforeAndAfterTheHandshake) {
    // Input is handled differently before and after "uci", so each spelling of quit is tried in
    // both states. The longer spellings show that the start of the line is enough.
    for (const bool inLoop : {false, true}) {
        for (const std::string quit : {"quit", "quitxyz", "quit now"}) {
            SCOPED_TRACE((inLoop ? "in the loop: " : "before the handshake: ") + quit);
            EngineProcess engine(VEXILO_BINARY);
            if (inLoop)
                handshake(engine);
            else
                expectBanner(engine);
            // Nothing after the quit line may be answered.
            engine.send(quit);
            // Two probes are needed because each state answers only one of them: "uci" gets a
            // reply before the handshake, "isready" after it. An engine still running would
            // therefore print something in either state.
            engine.send("uci");
            engine.send("isready");
            expectSilentEnd(engine);
        }
    }
}

TEST(UciTest, BeforeTheHandshakeOnlyAnExactUciIsAnswered) {
    EngineProcess engine(VEXILO_BINARY);
    expectBanner(engine);
    // Several of these lines would print a reply or end the program once in the command loop. Here
    // any output from them would come ahead of the handshake lines and break the comparison below.
    for (const std::string line : {"uci ", " uci", "UCI", "ucinewgame", "isready", "", "perft", "perft 1", "divide 1",
                                   "position fen xyz", "setoption name Hash value 16", "setoption name Foo"})
        engine.send(line);
    engine.send("uci");
    EXPECT_EQ(readLines(engine, HANDSHAKE.size()), HANDSHAKE);
    engine.send("isready");
    EXPECT_EQ(engine.readLine(), "readyok");
    engine.send("quit");
    expectSilentEnd(engine);
}

TEST(UciTest, LinesThatAreNotCommandsGetNoReply) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    // "isready" must match exactly, unlike "quit", and a second "uci" is ignored. No reply is
    // awaited per line: a stray one would be read in place of the "readyok" requested afterwards.
    for (const std::string line : {"isready ", " isready", "ISREADY", "readyok", "", " ", "stop", "uci", "uci ",
                                   "eval_dump ", "ucinewgame ", "hello world", "debug on", "ponderhit"})
        engine.send(line);
    engine.send("isready");
    EXPECT_EQ(engine.readLine(), "readyok");
    engine.send("quit");
    expectSilentEnd(engine);
}

TEST(UciTest, SetoptionRepliesWithTheAppliedValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"setoption name Hash value 16", "info string hashsize is 16"},
        {"setoption name Evaluation Table value 2", "info string evalHash is 2"},
        {"setoption name Pawn Table value 2", "info string pawnHash is 2"},
        {"setoption name Hash value   32 ", "info string hashsize is 32"},
        {"setoption name Pawn Table value 64", "info string pawnHash is 64"},
        {"setoption name Evaluation Table value 1", "info string evalHash is 1"},
        // Out of range values are brought into the advertised range.
        {"setoption name Hash value 4", "info string hashsize is 8"},
        {"setoption name Hash value -5", "info string hashsize is 8"},
        {"setoption name Hash value 100000", "info string hashsize is 512"},
        {"setoption name Evaluation Table value 0", "info string evalHash is 1"},
        {"setoption name Evaluation Table value 65", "info string evalHash is 64"},
        {"setoption name Pawn Table value 65", "info string pawnHash is 64"},
        {"setoption name Pawn Table value -2147483648", "info string pawnHash is 1"},
        {"setoption name Foo value 3", "info string command not recognized"},
        // Names match whole, one blank between words, whatever the case.
        {"setoption name hash value 16", "info string hashsize is 16"},
        {"setoption name PAWN table value 3", "info string pawnHash is 3"},
        {"setoption name  Evaluation   Table  value 5", "info string evalHash is 5"},
        {"setoption name Clear Hash", "info string command not recognized"},
        {"setoption name Clear Hash value 16", "info string command not recognized"},
        {"setoption name Hash Table value 16", "info string command not recognized"},
        {"setoption name Pawn value 16", "info string command not recognized"},
        {"setoption name Foo", "info string command not recognized"},
        {"setoption", "info string command not recognized"},
    };
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    for (const auto& [line, reply] : cases) {
        engine.send(line);
        EXPECT_EQ(engine.readLine(), reply) << line;
    }
    // The tables were rebuilt at the new sizes and the engine still counts.
    EXPECT_EQ(perft(engine, 3), 8902);
    engine.send("isready");
    EXPECT_EQ(engine.readLine(), "readyok");
    engine.send("quit");
    expectSilentEnd(engine);
}

// A "VmSize:"/"VmPeak:" figure of a running process in bytes (-1 when unreadable): the
// address space it holds now, and the most it ever held.
std::int64_t addressSpace(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with(field)) continue;
        const std::string_view rest = Console::trim(std::string_view(line).substr(field.size()));
        std::int64_t kib = -1;
        std::from_chars(rest.data(), rest.data() + rest.size(), kib);
        return kib < 0 ? -1 : kib * 1024;
    }
    return -1;
}

// A new game and each option that sizes a table free the old table before they make the
// new one: the process never holds two of one table, which at the largest Hash would be
// 1 GiB. Read from the peak of the engine's address space, so pages never touched count.
TEST(UciTest, NewGameAndTableOptionsHoldOneTableAtATime) {
    struct Case {
        std::vector<std::string> lines;
        std::int64_t tableBytes;
    };
    const std::vector<Case> cases = {
        {{"setoption name Hash value 512", "ucinewgame", "ucinewgame", "setoption name Hash value 512"},
         std::int64_t{512} << 20},
        {{"setoption name Evaluation Table value 64", "setoption name Evaluation Table value 64", "ucinewgame"},
         std::int64_t{64} * 87381 * 16},
        {{"setoption name Pawn Table value 64", "setoption name Pawn Table value 64", "ucinewgame"},
         std::int64_t{64} * 43690 * 32},
    };
    for (const Case& c : cases) {
        EngineProcess engine(VEXILO_BINARY);
        handshake(engine);
        engine.send("isready");
        EXPECT_EQ(engine.readLine(), "readyok");
        const std::int64_t before = addressSpace(engine.pid(), "VmSize:");
        ASSERT_GT(before, 0) << "no VmSize in /proc/" << engine.pid() << "/status";
        for (const std::string& line : c.lines) engine.send(line);
        engine.send("isready");
        engine.readUntil("readyok");
        // One table more than the start held, with room for alignment and the allocator;
        // two at once would need nearly twice the table.
        const std::int64_t peak = addressSpace(engine.pid(), "VmPeak:");
        EXPECT_LT(peak - before, c.tableBytes + c.tableBytes / 2) << c.lines.front();
        EXPECT_EQ(perft(engine, 3), 8902) << c.lines.front();
        engine.send("quit");
        expectSilentEnd(engine);
    }
}

TEST(UciTest, FailuresEndTheProgramWithOneInfoLine) {
    const std::string placement = START_FEN.substr(0, START_FEN.find(' '));
    const std::vector<std::string> lines = {
             "perft",
             "perft x",
             "perft 1x",
             "perft 99999999999",
             "perftx 1",
             "divide",
             "divide x",
             "setoption name Hash",
             "setoption name Pawn Table value",
             "setoption name Hash value abc",
             "setoption name Evaluation Table value 1.5",
             "position fen",
             // Malformed FEN texts.
             std::string("position fen ") + placement,
             "position fen " + placement + " w",
             "position fen " + placement + " w KQkq - x 1",
             "position fen " + placement + " w KQkq - 0 1 x",
             "position fen 4k2b/8/8/8/8/8/K7/n1K5 w - - 0 1",
             "position fen 8/8/8/8/8/8/8/4K3 w - - 0 1",
             "position fen 7k/8/6KQ/8/8/8/8/8 w - - 0 1",
             "position fen rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EngineProcess engine(VEXILO_BINARY);
        handshake(engine);
        engine.send(line);
        // The program has stopped reading: this is never answered.
        engine.send("isready");
        expectFailureEnd(engine);
    }
}

TEST(UciTest, EndOfInputEndsTheProgramWithOneInfoLine) {
    for (const bool inLoop : {false, true}) {
        SCOPED_TRACE(inLoop ? "in the loop" : "before the handshake");
        EngineProcess engine(VEXILO_BINARY);
        if (inLoop)
            handshake(engine);
        else
            expectBanner(engine);
        // Running out of input goes through the failure handler, unlike "quit", which ends without
        // a word.
        engine.closeInput();
        expectFailureEnd(engine);
    }
}

TEST(UciTest, AnUnterminatedLastLineIsStillHandled) {
    EngineProcess engine(VEXILO_BINARY);
    handshake(engine);
    // No line end is sent, so closing the input is what completes the line. The engine answers it,
    // and its next read then meets the end of input and takes the failure path.
    engine.sendRaw("isready");
    engine.closeInput();
    EXPECT_EQ(engine.readLine(), "readyok");
    expectFailureEnd(engine);
}

TEST(UciTest, CarriageReturnsEndLinesLikeLineFeeds) {
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(eol));
        EngineProcess engine(VEXILO_BINARY);
        // The whole session is written at once. A carriage return left on a line would keep "uci"
        // and "isready" from matching exactly, and their replies would be absent from the output.
        engine.sendRaw("uci" + eol + "isready" + eol + "setoption name Hash value 16" + eol +
                       "position startpos moves e2e4" + eol + "perft 2" + eol + "quit" + eol);
        engine.closeInput();
        Lines expected = BANNER;
        expected.insert(expected.end(), HANDSHAKE.begin(), HANDSHAKE.end());
        expected.insert(expected.end(), {"readyok", "info string hashsize is 16", "Perft value is 600"});
        Lines lines = engine.readAll();
        // The extra line is the perft timing, which is checked by its prefix and dropped before
        // the exact comparison: 3 banner, 6 handshake and 3 reply lines, plus 1, make 13.
        ASSERT_EQ(lines.size(), expected.size() + 1) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lines.back().starts_with("millis seconds taken is ")) << lines.back();
        lines.pop_back();
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(engine.wait(), 0);
    }
}

// "position" is observed through the leaf counts of the position it leaves on the board.
TEST(UciTest, PositionSetsUpTheBoard) {
    struct Case {
        const char* what;
        std::vector<std::string> commands;
        int depth;
        std::int64_t count;
    };
    // Depths are chosen so that a wrong board gives another count. After e2e4 depth 1 gives 20,
    // the same as the start position, so depth 2 is used as well: 600 against 400. Bishop and
    // knight promotions both leave the black king 3 moves; one ply deeper the knight's 2 moves and
    // the white king's 3 give 3 x 5 = 15.
    const std::vector<Case> cases = {
        {"startpos", {"position startpos"}, 3, 8902},
        {"startpos moves", {"position startpos moves e2e4"}, 2, 600},
        {"the same move list twice plays it once",
         {"position startpos moves e2e4", "position startpos moves e2e4"},
         1,
         20},
        {"the same move list twice plays it once, seen one ply deeper",
         {"position startpos moves e2e4", "position startpos moves e2e4"},
         2,
         600},
        {"startpos after a FEN", {"position fen " + KIWIPETE, "position startpos"}, 3, 8902},
        {"startpos after a FEN with moves", {"position fen " + KIWIPETE + " moves e1g1", "position startpos"}, 3, 8902},
        {"startpos after a game", {"position startpos moves e2e4 e7e5", "position startpos"}, 3, 8902},
        {"startpos moves after a FEN", {"position fen " + KIWIPETE, "position startpos moves e2e4"}, 2, 600},
        {"startpos moves after moves and a FEN",
         {"position startpos moves d2d4 d7d5", "position fen " + KIWIPETE, "position startpos moves e2e4"},
         2,
         600},
        {"startpos moves after a FEN with a full-move number above 1",
         {"position fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", "position startpos moves e2e4"},
         2,
         600},
        {"startpos with an empty move list", {"position startpos moves"}, 3, 8902},
        {"fen", {"position fen " + KIWIPETE}, 2, 2039},
        {"fen with an empty move list", {"position fen " + KIWIPETE + " moves"}, 2, 2039},
        {"fen after a game", {"position startpos moves d2d4 d7d5", "position fen " + KIWIPETE}, 2, 2039},
        {"fen moves", {"position fen " + START_FEN + " moves e2e4 e7e5"}, 1, 29},
        {"fen moves after a game",
         {"position startpos moves d2d4", "position fen " + START_FEN + " moves e2e4"},
         2,
         600},
        {"fen moves after fen moves",
         {"position fen " + KIWIPETE + " moves e1g1", "position fen " + START_FEN + " moves e2e4"},
         2,
         600},
        {"fen without clocks", {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"}, 3, 8902},
        {"fen with a blank after it", {"position fen " + START_FEN + " "}, 3, 8902},
        {"fen with blanks before its moves", {"position fen " + KIWIPETE + "   moves e1g1"}, 1, 43},
        {"fen with a blank inside the placement",
         {"position fen rnbqkbnr/pppppppp/8/8/ 8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
         3,
         8902},
        {"fen without clocks, then moves",
         {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4"},
         2,
         600},
        // Black king a1 against a white king h1 and the promoted piece on a8.
        {"promotion to a queen", {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8q"}, 1, 2},
        {"promotion to a rook", {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8r"}, 1, 2},
        {"promotion to a bishop", {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8b"}, 1, 3},
        {"promotion to a knight", {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8n"}, 1, 3},
        {"promotion to a knight, one ply deeper", {"position fen 8/P7/8/8/8/8/8/k6K w - - 0 1 moves a7a8n"}, 2, 15},
        {"ucinewgame after a game", {"position startpos moves e2e4", "ucinewgame"}, 2, 400},
        {"ucinewgame after a FEN", {"position fen " + KIWIPETE, "ucinewgame"}, 3, 8902},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new process per case keeps the board of one case out of the next; only the commands
        // listed within a case build on each other.
        EngineProcess engine(VEXILO_BINARY);
        handshake(engine);
        for (const auto& command : c.commands) engine.send(command);
        // The commands before it are sent without waiting for a reply. If one of them printed or
        // failed, its line would arrive where perft expects the count and be reported.
        EXPECT_EQ(perft(engine, c.depth), c.count);
        // "position" itself prints nothing.
        engine.send("isready");
        EXPECT_EQ(engine.readLine(), "readyok");
        engine.send("quit");
        expectSilentEnd(engine);
    }
}

}  // namespace
}  // namespace vexilo
