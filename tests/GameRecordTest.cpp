// The game record file: the tag block and move texts written, files read back onto the
// board move by move, and the failure path that ends in a new game.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "search/Engine.h"
#include "support/BoardChecks.h"
#include "support/BoardFixture.h"
#include "support/BoardInspector.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

using BI = BoardInspector;
using Texts = std::vector<std::string>;

// The exact bytes a written file begins with. No empty line follows the last tag, so the first
// move text starts directly after its newline. Tests compare whole files against this, so tag
// order and line ends count.
const std::string TAGS =
    "[Event \"\"]\n"
    "[Site \"\"]\n"
    "[Date \"\"]\n"
    "[Round \"\"]\n"
    "[White \"\"]\n"
    "[Black \"\"]\n"
    "[TimeControl \"\"]\n"
    "[Result \"\"]\n";

// A file in the temporary directory, removed again when the test ends.
class TempFile {
public:
    // Creates the file at once: mkstemp replaces the X's in the string it is given, which is why
    // the pattern is a mutable local. The descriptor is closed because later uses open the file by
    // its path. An object that exists therefore starts with an existing, empty file.
    TempFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexilo-record-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("no temporary file");
        close(fd);
        path_ = pattern;
    }
    // Removing a path that no longer exists is not an error, so a test may delete the file itself.
    // An empty directory at the path is removed as well.
    ~TempFile() { std::filesystem::remove(path_); }
    // A copy would hold the same path, and the first destructor to run would take the file from
    // the other.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    // Binary mode keeps CR and CR LF as the test gives them. The stream is closed on return, so
    // the text is on disk before a reader opens the path.
    void write(std::string_view text) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // An empty file gives an empty string: inserting the empty buffer sets a fail flag on the
    // string stream, but str() still works. Tests that expect no output depend on this.
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

// What the console writes to fd 1 while the call runs.
std::string stdoutOf(const std::function<void()>& call) {
    TempFile sink;
    // Flushed before the switch, so text already buffered goes to the real output and not into the
    // sink.
    std::fflush(stdout);
    // The redirection is done on the descriptor, so it catches output whichever stream wrote it.
    // This duplicate keeps the real output reachable until it is put back.
    const int saved = dup(1);
    const int fd = open(sink.path().c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, 1);
    close(fd);
    call();
    // Pushes what the call left in the buffer into the sink. After the next dup2 it would land on
    // the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return sink.read();
}

// A final newline adds no extra entry: "a\nb\n" gives two lines and an empty text gives none, so
// callers can check exact line counts.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Everything a replay must reproduce.
struct State {
    std::array<int, 64> mailbox{};
    std::uint64_t hash = 0, pawnHash = 0;
    int turn = 0, count = 0, wCastle = 0, bCastle = 0, passantW = 0, passantB = 0, draw = 0, depth = 0;
    Texts texts;
    std::vector<Move> moves;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further work, but it must also be filled in state().
    bool operator==(const State&) const = default;
};

class GameRecordTest : public BoardFixture {
protected:
    State state() const {
        const Texts& texts = HistoryWriter::getHistory();
        // The values are matched to State's fields by position, so both lists must keep the same
        // order. The number of move texts decides how much of boardMoves is copied: with two
        // texts, entries 0 and 1. Entries beyond that are no part of the game and would spoil the
        // comparison.
        return {b.piece_in_square,
                b.getHash(),
                b.getPawnHash(),
                b.getTurn(),
                b.getCount(),
                b.wCastle,
                b.bCastle,
                b.getPassantW(),
                b.getPassantB(),
                b.getDraw(),
                BI::zorbistDepth(b),
                texts,
                std::vector<Move>(b.boardMoves.begin(), b.boardMoves.begin() + static_cast<long>(texts.size()))};
    }

    // A new game, then the FEN if there is one: the set-up alone leaves the move texts.
    void setUp(std::string_view fen) {
        b.newGame();
        if (!fen.empty()) b.acceptFen(fen);
    }

    // Resets the board as a side effect: the position and game it held are gone afterwards.
    State startState() {
        b.newGame();
        return state();
    }

    // Reads the file and returns what it printed.
    std::string read(const TempFile& file, bool expectSuccess = true) {
        bool ok = false;
        // The result is stored and checked after the capture ends, so a failed expectation is
        // printed to the real output and not into the sink.
        const std::string out = stdoutOf([&] { ok = b.callFileRead(file.path()); });
        EXPECT_EQ(ok, expectSuccess) << out;
        return out;
    }

    // Writes the board's game, starts it again from the set-up and reads the file back:
    // the same moves must reach the same position with the same keys.
    void expectRoundTrip(std::string_view fen) {
        // Taken before the set-up below clears the game. The file holds moves but no starting
        // position, so the caller must pass the same FEN the game began from, or the moves are
        // replayed on another board.
        const State played = state();
        TempFile file;
        ASSERT_TRUE(b.callFileWrite(file.path()));
        setUp(fen);
        EXPECT_EQ(read(file), "");
        EXPECT_EQ(state(), played) << file.read();
        // Equal states only show that replay and original agree. These two checks hold the board's
        // keys against separately obtained ones, so an error common to both runs is noticed too.
        EXPECT_EQ(b.getHash(), fullKey(b));
        EXPECT_EQ(b.getPawnHash(), pawnKey(b));
        expectBoardConsistent(b);
    }

    // The failure path: a trace, then "File Initialization Failed", then a new game.
    void expectFailure(const TempFile& file, const std::string& why) {
        const std::string out = read(file, false);
        const auto lines = linesOf(out);
        // The count is asserted because the lines are indexed below. A failed assertion leaves
        // only this helper, so a loop over cases goes on with the next one.
        ASSERT_EQ(lines.size(), 2u) << why << ": " << out;
        EXPECT_NE(lines[0].find("Game record"), std::string::npos) << why << ": " << lines[0];
        EXPECT_EQ(lines[1], "File Initialization Failed") << why;
        EXPECT_EQ(state(), startState()) << why;
        expectBoardConsistent(b);
    }

    // Lists moves and tests for check in the long game. It is asked right after moves on b without
    // being handed the board, so it has to see the same position.
    Engine e;
};

TEST_F(GameRecordTest, EmptyGameWritesExactlyTheTagBlock) {
    // Guards the expected text itself against an accidental edit.
    ASSERT_EQ(TAGS.size(), 93u);
    TempFile file;
    // 500 bytes are more than the 93 of the tag block, so a writer that did not truncate would
    // leave 407 of them behind.
    file.write(std::string(500, 'x'));  // old content is replaced, not kept behind
    EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(b.callFileWrite(file.path())); }), "");
    EXPECT_EQ(file.read(), TAGS);
}

TEST_F(GameRecordTest, WrittenGameHoldsOneLinePerFullMove) {
    HistoryWriter::acceptMoves("e2e4 e7e5 g1f3 b8c6 f1b5");
    TempFile file;
    ASSERT_TRUE(b.callFileWrite(file.path()));
    // Each move text is followed by a blank, and a newline comes after every second one. Five
    // moves therefore end in a half-filled line with a blank but no newline.
    EXPECT_EQ(file.read(), TAGS + "e4 e5 \nNf3 Nc6 \nBb5 ");
}

TEST_F(GameRecordTest, GamesReadBackToTheSamePositionAndKeys) {
    struct Case {
        const char* name;
        const char* fen;  // empty: the start position
        const char* moves;
        const char* written;  // move texts the file must hold
    };
    // The hints follow what tells the pieces apart: rooks on a5 and a1 share a file, so the rank
    // is written (R5a3), while rooks on a1 and h1 need the file (Rad1). Promotions carry no equals
    // sign and checks no mark: b8Q attacks the king on e8. Lines pair plies, not colours, so a
    // game that Black begins has Black's move first on each line.
    const Case cases[] = {
        {"White short, Black long", "", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 d7d6 d2d3 c8g4 b1c3 d8d7 c1e3 e8c8",
         "O-O d6 \nd3 Bg4 \nNc3 Qd7 \nBe3 O-O-O "},
        {"White long, Black short", "", "d2d4 d7d5 b1c3 g8f6 c1f4 e7e6 d1d2 f8e7 e1c1 e8g8 f4h6 g7h6",
         "O-O-O O-O \nBh6 gxh6 "},
        {"captures and a capturing promotion", "", "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q d8a8",
         "axb5 a6 \nbxa6 Bb7 \naxb7 Nc6 \nbxa8Q Qxa8 "},
        {"promotion by a push", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q e8d7 b8b7", "b8Q Kd7 \nQb7 "},
        {"rook hints by rank and by file", "4k3/8/8/R7/8/8/4K3/R6R w - - 0 1", "a5a3 e8e7 a1d1 e7e8 h1f1",
         "R5a3 Ke7 \nRad1 Ke8 \nRhf1 "},
        {"knight and queen hints", "3qk1q1/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2 d8d5 d2f3 g8f7 f1h2 f7d7",
         "Nbd2 Qdd5 \nNf3 Qgf7 \nN1h2 Qfd7 "},
        {"Black moves first", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "c7c5 g1f3 d7d6",
         "c5 Nf3 \nd6 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        HistoryWriter::acceptMoves(c.moves);
        TempFile file;
        ASSERT_TRUE(b.callFileWrite(file.path()));
        EXPECT_NE(file.read().find(c.written), std::string::npos) << file.read();
        // Writes the game once more to a file of its own. It runs last because it restarts the
        // board.
        expectRoundTrip(c.fen);
    }
}

// A long game of legal moves drawn from a fixed sequence: captures, checks and
// promotions come up on their own. En passant is left out: the move text writes it as
// a push, which reading refuses.
TEST_F(GameRecordTest, GameLongerThan64PliesReadsToTheEnd) {
    // A fixed seed makes the same game come up on each run. The arithmetic is unsigned and wraps
    // at 32 bits by design.
    std::uint32_t seed = 12345;
    int promotions = 0, captures = 0;
    for (int ply = 0; ply < 160; ++ply) {
        const int side = b.getTurn();
        Engine::MoveList list;
        const int n = e.inCheck(side) ? e.getCheckEscapes(side, list) : e.GetAllMoves(side, list);
        std::vector<Move> legal, pawnMoves;
        for (int i = 0; i < n; ++i) {
            if (MoveFunctions::moveType(list[i]) == Global::EN_PASSANT_CAP) continue;
            // The generated moves may leave the mover's own king in check, so each is tried on the
            // board and kept only if it does not. It must be taken back before the next is tried,
            // as all of them belong to the same position.
            b.MakeMove(list[i], false);
            if (!e.inCheck(side)) {
                // Only the low 24 bits are kept, and this masked value is what gets played and
                // recorded below. The trial and its undoing use the value as generated.
                legal.push_back(list[i] & 0x00FFFFFF);
                // The remainder picks pawns of both colours, whose piece codes lie six apart: 5
                // and 11 both give 5.
                if (MoveFunctions::getPiece(list[i]) % 6 == 5) pawnMoves.push_back(legal.back());
            }
            b.UnMake(list[i], false);
        }
        // Mate or stalemate ends the game early. The length check after the loop makes sure that
        // this did not happen too soon.
        if (legal.empty()) break;
        // Every other ply favours a pawn move, so pawns reach the last rank.
        seed = seed * 1664525u + 1013904223u;
        const std::vector<Move>& pool = ply % 2 == 0 && !pawnMoves.empty() ? pawnMoves : legal;
        // The low bits of such a generator repeat quickly, the lowest one simply alternating, so
        // eight are dropped before the remainder is taken.
        const Move move = pool[(seed >> 8) % pool.size()];
        promotions += MoveFunctions::moveType(move) == Global::PROMO_Q;
        captures += MoveFunctions::getCapture(move) >= 0;
        // Here the move is played for good. AddMove, which the trial above leaves out, comes
        // first, while the board still shows the position the move is played from.
        b.AddMove(move);
        b.MakeMove(move, false);
        b.AddRepetitionRoot();
    }
    ASSERT_GT(HistoryWriter::getHistory().size(), 64u);
    // Without these counts the test could pass on a game that never exercised captures or
    // promotions.
    EXPECT_GT(captures, 0);
    EXPECT_GT(promotions, 0);
    expectRoundTrip("");
}

TEST_F(GameRecordTest, FileOfOnlyTheTagBlockPlaysNothing) {
    TempFile file;
    for (const std::string& text : {TAGS, TAGS + "\n\n", std::string("")}) {
        file.write(text);
        // A position other than the start is used, so a read that wrongly began a new game would
        // change the state and be noticed.
        b.acceptFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        const State before = state();
        EXPECT_EQ(read(file), "");
        EXPECT_EQ(state(), before);
    }
}

// Files as a person might write them, each compared with the same moves in UCI text.
TEST_F(GameRecordTest, HandWrittenFilesPlayTheirMoves) {
    struct Case {
        const char* name;
        const char* fen;
        const char* file;
        const char* moves;  // what the file must amount to
    };
    // Empty lines and tags are skipped until the first move; after it, an empty line ends the
    // reading. Move numbers are not checked, as "12." on the third line shows. In the pinned case
    // the rook on a1 holds the b1 knight to its king, so "Nd2" can only mean f1d2. In the last
    // case "e6" is Black's, so the pawn is looked for from e6 towards e7.
    const Case cases[] = {
        {"move numbers in front", "", "1. e4 e5\n2.Nf3 Nc6 \n12.   Bb5 a6\n", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
        {"no tags, lines ending in CR LF and CR", "", "e4 e5 \r\nNf3 Nc6 \rBc4 Bc5 \r\n", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5"},
        {"empty lines and tags before the moves", "", "[Event \"x\"]\n\n  \n[Site \"\"]\n\nd4 d5 \n", "d2d4 d7d5"},
        {"an empty line ends the reading", "", "e4 e5 \n\nNf3 Nc6 \n", "e2e4 e7e5"},
        {"a line of one character counts as empty", "", "e4 e5 \nx\nNf3 Nc6 \n", "e2e4 e7e5"},
        {"a line of blanks counts as empty", "", "e4 e5 \n    \nNf3 Nc6 \n", "e2e4 e7e5"},
        {"trailing blanks after one move", "", "e4 e5 \nNf3    \n", "e2e4 e7e5 g1f3"},
        {"checks", "", "e4 f5 \nQh5+ g6 \nQxg6+ hxg6 \n", "e2e4 f7f5 d1h5 g7g6 h5g6 h7g6"},
        {"castling both ways, both sides", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "O-O O-O-O \n",
         "e1g1 e8c8"},
        {"castling the other ways", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "O-O-O+ O-O \n",
         "e1c1 e8g8"},
        {"promotions with and without marks", "1n2k3/P1P5/8/8/8/8/5p1p/K5N1 w - - 0 1",
         "a8=Q Kd7 \ncxb8N+ Kc7 \nKb2 fxg1=R \nKc3 h1B \n", "a7a8q e8d7 c7b8n d7c7 a1b2 f2g1r b2c3 h2h1b"},
        {"en passant as a capture", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d5 exd6 \n", "d7d5 e5d6"},
        {"disambiguated forms", "4k3/8/8/R7/8/8/8/RN2KN1R w - - 0 1", "Nbd2 Kd7 \nN1h2 Kd8 \nR1a3 Ke8 \nRa5a4 ",
         "b1d2 e8d7 f1h2 d7d8 a1a3 d8e8 a5a4"},
        {"a pinned rival leaves the legal one", "4k3/8/8/8/8/8/8/rN2KN2 w - - 0 1", "Nd2 ", "f1d2"},
        {"a push takes the nearest pawn behind", "4k3/4p3/8/4P3/4p3/8/4P3/4K3 w - - 0 1", "e3 e6 \n",
         "e2e3 e7e6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        // The expected state comes from playing the UCI moves on the same set-up. The board is
        // then set up again, so the file starts from the same position with no moves recorded.
        HistoryWriter::acceptMoves(c.moves);
        State expected = state();
        setUp(c.fen);
        TempFile file;
        file.write(c.file);
        EXPECT_EQ(read(file), "");
        // The repetition list may differ: the UCI replay records the position after a
        // five-character token, the file reader never does.
        State got = state();
        EXPECT_EQ(got.mailbox, expected.mailbox);
        EXPECT_EQ(got.hash, expected.hash);
        EXPECT_EQ(got.moves, expected.moves);
        EXPECT_EQ(got.texts, expected.texts);
        EXPECT_EQ(got.turn, expected.turn);
        expectBoardConsistent(b);
    }
}

TEST_F(GameRecordTest, BadFilesEndInANewGame) {
    struct Case {
        const char* name;
        const char* fen;  // the position before reading; the failure must leave the start position
        const char* file;
    };
    // A lone move needs a blank after it, so "e4\n" fails where a written file's "Bb5 " is read.
    // Several cases fail only after legal moves: "d4 e5" and "Nc3 Bb4" are playable, then the
    // knight is pinned by the bishop. The result must still be the start position, not the one
    // reached so far.
    const Case cases[] = {
        {"one move and no blank", "", "e4\n"},
        {"one move and no blank, after a move number", "", "1. e4 e5 \n2. Nf3\n"},
        {"unknown square", "", "e4 z9 \n"},
        {"no target at all", "", "e4 Q \n"},
        {"capturing its own piece", "", "Ke2 \n"},
        {"castling through pieces", "", "O-O \n"},
        {"castling without the right", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "O-O-O \n"},
        {"castling out of check", "r3k2r/8/8/8/8/8/4q3/R3K2R w KQkq - 0 1", "O-O \n"},
        {"a pinned knight moves, after legal moves", "", "d4 e5 \nNc3 Bb4 \nNe4 \n"},
        {"the king walks into check", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "Ke2 \n"},
        {"a pawn jumps over a piece", "", "e4 e5 \ne6 \n"},
        {"a pawn move onto an occupied square", "", "e4 e5 \nh4 e4 \n"},
        {"a pawn push moves backwards", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e4 \n"},
        {"an under-promotion letter on an ordinary push", "", "e4N \n"},
        {"en passant as the move text writes it, a push", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d5 d6 \n"},
        {"no piece reaches the target", "", "Nd4 \n"},
        {"three moves on a line", "", "e4 e5 Nf3 \n"},
        {"a line of no end", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file;
        // The null entry stands for 10,000 characters without a newline or tags, which tests how
        // reading copes with a line that does not end.
        file.write(c.file == nullptr ? std::string(10000, 'e') : TAGS + c.file);
        if (*c.fen)
            b.acceptFen(c.fen);
        else
            b.acceptFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        expectFailure(file, c.name);
    }
    // A missing file and a file that cannot be read as one.
    b.acceptFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // Only the unused path is wanted here, so the file is deleted before reading.
    TempFile gone;
    std::filesystem::remove(gone.path());
    expectFailure(gone, "missing file");
    b.acceptFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // The base constructor has already made a file, which is swapped for a directory of the same
    // name. On Linux a directory can be opened for reading and it is the read that fails, a
    // different failure from the missing file.
    struct Dir : TempFile {
        Dir() {
            std::filesystem::remove(path());
            std::filesystem::create_directory(path());
        }
    } dir;
    expectFailure(dir, "a directory");
}

TEST_F(GameRecordTest, WritingFailurePrintsATrace) {
    HistoryWriter::acceptMoves("e2e4 e7e5");
    // The two paths fail at different stages: /dev/full can be opened but refuses the data, which
    // may show only when buffers are flushed, while the other cannot be opened.
    for (const char* path : {"/dev/full", "/nonexistent-directory/record.pgn"}) {
        SCOPED_TRACE(path);
        // Starts as true, so the false expected below must come from the call.
        bool ok = true;
        const auto lines = linesOf(stdoutOf([&] { ok = b.callFileWrite(path); }));
        EXPECT_FALSE(ok);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("not written"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(HistoryWriter::getHistory().size(), 2u);  // the game itself is untouched
}

}  // namespace
}  // namespace vexilo
