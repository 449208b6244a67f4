// Move text: square names, UCI move text, the replay of a "position" move list and the
// short algebraic text kept per game move.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "search/Engine.h"
#include "support/BoardFixture.h"
#include "support/BoardInspector.h"
#include "support/Squares.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

using BI = BoardInspector;
using Texts = std::vector<std::string>;

// The parts of the board a replay changes.
struct State {
    // Indexed by square number, a1 = 0 to h8 = 63; an empty square holds Global::EMPTY, which is
    // -1.
    std::array<int, 64> mailbox{};
    Bitboard bitboard = 0;
    int turn = 0, count = 0, wCastle = 0, bCastle = 0, passantW = 0, passantB = 0, depth = 0;
    std::uint64_t hash = 0;
    // Just the number of recorded move texts is kept, so two equal states may still differ in the
    // wording of their texts.
    std::size_t texts = 0;
    bool operator==(const State&) const = default;
};

class MoveTextTest : public BoardFixture {
protected:
    // The values fill State by position, so their order must follow its declaration: two
    // neighbouring int fields could be swapped without a compile error. The result is a copy,
    // which lets a test take it before a replay and compare it afterwards.
    State state() const {
        return {b.piece_in_square, b.bitboard,  b.getTurn(),      b.getCount(),
                b.wCastle,         b.bCastle,   b.getPassantW(),  b.getPassantB(),
                BI::zorbistDepth(b), b.hashValue, w.getHistory().size()};
    }

    // Checks two derived values against their sources: the stored hash must equal what
    // generateHash returns for the present board, and the occupancy bitboard must be the union of
    // both colours' pieces. A move that updated one and forgot the other fails here even if the
    // mailbox looks right.
    void expectKeysAgree() {
        EXPECT_EQ(b.hashValue, b.generateHash());
        EXPECT_EQ(b.bitboard, b.whitepieces | b.blackpieces);
    }

    int at(const char* name) const { return b.piece_in_square[sq(name)]; }

    Engine e;
};

TEST_F(MoveTextTest, SquareNames) {
    // A square number is file plus eight times rank, both counted from zero, so e3 gives 4 + 2 * 8
    // = 20.
    EXPECT_EQ(HistoryWriter::getNumericPosition("e3"), 20);
    EXPECT_EQ(HistoryWriter::getNumericPosition("a1"), 0);
    EXPECT_EQ(HistoryWriter::getNumericPosition("h1"), 7);
    EXPECT_EQ(HistoryWriter::getNumericPosition("a8"), 56);
    EXPECT_EQ(HistoryWriter::getNumericPosition("h8"), 63);
    // A name must be exactly one lower-case letter a to h and one digit 1 to 8. A dash, an empty
    // name, an upper-case letter, a leading blank and a third character all give -1.
    for (const char* bad : {"-", "i9", "", "e", "e33", "E3", "a0", "a9", " e3"})
        EXPECT_EQ(HistoryWriter::getNumericPosition(bad), -1) << '"' << bad << '"';
    // Going through squareName and back must return the same number for all 64 squares, which pins
    // the two functions as inverses.
    for (int s = 0; s < 64; ++s) EXPECT_EQ(HistoryWriter::getNumericPosition(HistoryWriter::squareName(s)), s);
}

TEST_F(MoveTextTest, UciTextOfMoveWords) {
    // Word 0 has both squares at 0, and the text is built from them without treating the word as
    // special.
    EXPECT_EQ(HistoryWriter::getUCIMove(Move{0}), "a1a1");
    // makeMove takes the destination before the origin, while the text puts the origin first: f3,
    // g1 becomes g1f3.
    EXPECT_EQ(HistoryWriter::getUCIMove(MoveFunctions::makeMove(sq("f3"), sq("g1"), Global::wKnight, -1, 0)), "g1f3");
    const std::array<std::pair<int, char>, 4> promos{std::pair{Global::PROMO_Q, 'q'}, std::pair{Global::PROMO_N, 'n'},
                                                     std::pair{Global::PROMO_B, 'b'}, std::pair{Global::PROMO_R, 'r'}};
    for (auto [type, letter] : promos) {
        // White promotes on rank 8 with a capture here, and Black on rank 1 without one below, so
        // the letter must depend on neither the colour nor the captured piece.
        EXPECT_EQ(HistoryWriter::getUCIMove(MoveFunctions::makeMove(sq("b8"), sq("a7"), Global::wPawn, Global::bRook, type)),
                  std::string("a7b8") + letter);
        EXPECT_EQ(HistoryWriter::getUCIMove(MoveFunctions::makeMove(sq("h1"), sq("h2"), Global::bPawn, -1, type)),
                  std::string("h2h1") + letter);
    }
    // A pawn reaching the last rank without a promotion type, or another piece with one, adds nothing.
    EXPECT_EQ(HistoryWriter::getUCIMove(MoveFunctions::makeMove(sq("a8"), sq("a7"), Global::wPawn, -1, 0)), "a7a8");
    // The letter needs three things together: a pawn, a last rank and a promotion type. The rook
    // here fails the first, and the pawn going to e6 below fails the second.
    EXPECT_EQ(HistoryWriter::getUCIMove(MoveFunctions::makeMove(sq("a8"), sq("a1"), Global::wRook, -1, Global::PROMO_Q)),
              "a1a8");
    EXPECT_EQ(HistoryWriter::getUCIMove(MoveFunctions::makeMove(sq("e6"), sq("e7"), Global::wPawn, -1, Global::PROMO_N)),
              "e7e6");

    // This overload gets no move type, so it takes a pawn on its last rank to become a queen and
    // adds q. The rook on a8 and the pawn on e4 get no letter.
    EXPECT_EQ(HistoryWriter::getUCIMove(sq("a8"), sq("a7"), Global::wPawn), "a7a8q");
    EXPECT_EQ(HistoryWriter::getUCIMove(sq("g1"), sq("h2"), Global::bPawn), "h2g1q");
    EXPECT_EQ(HistoryWriter::getUCIMove(sq("a8"), sq("a7"), Global::wRook), "a7a8");
    EXPECT_EQ(HistoryWriter::getUCIMove(sq("e4"), sq("e2"), Global::wPawn), "e2e4");
}

TEST_F(MoveTextTest, ReplayRecordsEveryGameMoveWithItsText) {
    HistoryWriter::acceptMoves("e2e4 e7e5 g1f3");
    // Each text ends in a blank, and Black's reply adds a line feed, so joined texts give one line
    // per pair of moves.
    EXPECT_EQ(w.getHistory(), (Texts{"e4 ", "e5 \n", "Nf3 "}));
    EXPECT_EQ(at("e4"), Global::wPawn);
    EXPECT_EQ(at("e5"), Global::bPawn);
    EXPECT_EQ(at("f3"), Global::wKnight);
    // The count is in single moves, not pairs: three have been played, so Black is to move and the
    // turn reads 1.
    EXPECT_EQ(b.getCount(), 3);
    EXPECT_EQ(b.getTurn(), 1);
    EXPECT_EQ(BI::currentMovesDepth(b), 0);
    expectKeysAgree();
    // The three are game moves: taking them all back returns to the start.
    b.undoAll();
    // undoAll must take the recorded texts back along with the pieces; otherwise the history would
    // run ahead of the board.
    EXPECT_TRUE(w.getHistory().empty());
    EXPECT_EQ(at("e2"), Global::wPawn);
    EXPECT_EQ(b.getCount(), 0);
}

TEST_F(MoveTextTest, BlanksAndRemnants) {
    // The moves field is the number of moves expected to be played, which is lower than the number
    // of tokens where the text ends in a remnant such as "e7" or "e7e".
    struct Case {
        const char* text;
        int moves;
    };
    const std::vector<Case> cases = {
        {"  e2e4    e7e5 \t g1f3", 3},
        {"e2e4  e7e5   ", 2},
        {"\te2e4", 1},
        {"e2e4 e7", 1},
        {"e2e4 e7e", 1},
        {"e2e", 0},
        {"", 0},
        {"   ", 0},
        {"{|}e2e4 ~~e7e5", 2},  // characters above "z" count as white space
        {"e2e4\n", 0},  // the line feed is a fifth character, and no promotion letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // The expected counts start from zero, so each case needs a new game to clear the moves
        // and texts of the one before.
        b.newGame();
        ASSERT_NO_THROW(HistoryWriter::acceptMoves(c.text));
        EXPECT_EQ(b.getCount(), c.moves);
        EXPECT_EQ(static_cast<int>(w.getHistory().size()), c.moves);
        expectKeysAgree();
    }
}

TEST_F(MoveTextTest, Promotions) {
    // The piece and the note are checked apart. The piece follows the promotion letter, while the
    // note ends in Q for all four letters.
    struct Case {
        const char* fen;
        const char* text;
        const char* square;
        int piece;
        const char* note;
    };
    // Both strings hold the same position and differ in the side to move. The pawn on a7 can step
    // to a8 or take the rook on b8; the one on h2 can step to h1 or take the knight on g1.
    const char* white = "1r2k3/P7/8/8/8/8/7p/4K1N1 w - - 0 1";
    const char* black = "1r2k3/P7/8/8/8/8/7p/4K1N1 b - - 0 1";
    const std::vector<Case> cases = {
        {white, "a7a8", "a8", Global::wQueen, "a8Q "},
        {white, "a7a8q", "a8", Global::wQueen, "a8Q "},
        {white, "a7a8n", "a8", Global::wKnight, "a8Q "},
        {white, "a7a8b", "a8", Global::wBishop, "a8Q "},
        {white, "a7a8r", "a8", Global::wRook, "a8Q "},
        {white, "a7b8", "b8", Global::wQueen, "axb8Q "},
        {white, "a7b8n", "b8", Global::wKnight, "axb8Q "},
        {white, "a7b8b", "b8", Global::wBishop, "axb8Q "},
        {white, "a7b8r", "b8", Global::wRook, "axb8Q "},
        {black, "h2h1", "h1", Global::bQueen, "h1Q "},
        {black, "h2h1n", "h1", Global::bKnight, "h1Q "},
        {black, "h2h1b", "h1", Global::bBishop, "h1Q "},
        {black, "h2h1r", "h1", Global::bRook, "h1Q "},
        {black, "h2g1q", "g1", Global::bQueen, "hxg1Q "},
        {black, "h2g1n", "g1", Global::bKnight, "hxg1Q "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
        b.newGame();
        b.acceptFen(c.fen);
        HistoryWriter::acceptMoves(c.text);
        EXPECT_EQ(at(c.square), c.piece);
        // The count is 1 for Black's promotions too, as the FEN's move number is 1 and the game
        // starts with this move. Their notes carry no line feed either.
        EXPECT_EQ(b.getCount(), 1);
        ASSERT_EQ(w.getHistory().size(), 1u);
        EXPECT_EQ(w.getHistory()[0], c.note);
        expectKeysAgree();
        // A pawn move can't be reversed, so no earlier position can occur again and one entry is
        // enough.
        EXPECT_EQ(BI::zorbistDepth(b), 1);  // an irreversible game move restarts the list
    }
}

TEST_F(MoveTextTest, CastlingAndEnPassantAsFourCharacterTokens) {
    b.acceptFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // Castling is written as the king's two-file step, and the rook has to follow: h1 to f1 for
    // White, a8 to d8 for Black.
    HistoryWriter::acceptMoves("e1g1 e8c8");
    EXPECT_EQ(at("g1"), Global::wKing);
    EXPECT_EQ(at("f1"), Global::wRook);
    EXPECT_EQ(at("h1"), Global::EMPTY);
    EXPECT_EQ(at("c8"), Global::bKing);
    EXPECT_EQ(at("d8"), Global::bRook);
    EXPECT_EQ(at("a8"), Global::EMPTY);
    // CASTLED takes the place of the castling rights, so the state also tells that the king did
    // castle, not just that its rights are gone.
    EXPECT_EQ(b.wCastle, Global::CASTLED);
    EXPECT_EQ(b.bCastle, Global::CASTLED);
    EXPECT_EQ(w.getHistory(), (Texts{"O-O ", "O-O-O \n"}));
    expectKeysAgree();

    b.acceptFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // The same position with the sides exchanged, so that each colour has castled both ways: the
    // rooks now go a1 to d1 and h8 to f8.
    HistoryWriter::acceptMoves("e1c1 e8g8");
    EXPECT_EQ(at("c1"), Global::wKing);
    EXPECT_EQ(at("d1"), Global::wRook);
    EXPECT_EQ(at("g8"), Global::bKing);
    EXPECT_EQ(at("f8"), Global::bRook);
    expectKeysAgree();

    b.newGame();
    // The push d7d5 passes over d6, so e5d6 captures en passant. The taken pawn stands on d5,
    // beside the capturing pawn and not on its target, and has to be removed from there; Black
    // keeps 15 pieces.
    HistoryWriter::acceptMoves("e2e4 a7a6 e4e5 d7d5 e5d6");
    EXPECT_EQ(at("d6"), Global::wPawn);
    EXPECT_EQ(at("d5"), Global::EMPTY);
    EXPECT_EQ(at("e5"), Global::EMPTY);
    EXPECT_EQ(b.bPieceNo, 15);
    // The target square is empty, so the text carries no capture mark.
    EXPECT_EQ(w.getHistory().back(), "d6 ");
    expectKeysAgree();

    b.newGame();
    // White's knight goes out and back to give Black two moves for the pawn to reach d4. Then e2e4
    // passes over e3, and d4e3 removes the pawn on e4.
    HistoryWriter::acceptMoves("g1f3 d7d5 f3g1 d5d4 e2e4 d4e3");
    EXPECT_EQ(at("e3"), Global::bPawn);
    EXPECT_EQ(at("e4"), Global::EMPTY);
    EXPECT_EQ(b.wPieceNo, 15);
    expectKeysAgree();
}

TEST_F(MoveTextTest, ShortAlgebraicHints) {
    struct Case {
        const char* fen;
        const char* move;
        const char* text;
    };
    // A hint appears when a second piece of the same kind can reach the target. Rooks on a1 and h1
    // stand on different files, so the file letter is used, "Rad1"; on a1 and a5 they share the
    // file, so the rank digit is used, "R1a3". A capturing pawn gives its file, "exd5". The lone
    // knight on b1 gets no hint.
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "a1d1", "Rad1 "},
        {"4k3/8/8/R7/8/8/4K3/R7 w - - 0 1", "a1a3", "R1a3 "},
        {"4k3/8/8/8/8/5N2/4K3/1N6 w - - 0 1", "b1d2", "Nbd2 "},
        {"4k3/8/8/8/8/8/4K3/1N6 w - - 0 1", "b1d2", "Nd2 "},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5 "},
        {"4k3/8/8/3p4/8/5Q2/3Q4/4K3 w - - 0 1", "d2d5", "Qdxd5 "},
        {"4k3/8/8/8/8/8/8/B3KB2 w - - 0 1", "a1c3", "Bc3 "},  // bishops get no hint
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 8", "e8d7", "Kd7 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.move);
        b.newGame();
        b.acceptFen(c.fen);
        HistoryWriter::acceptMoves(c.move);
        ASSERT_EQ(w.getHistory().size(), 1u);
        EXPECT_EQ(w.getHistory()[0], c.text);
        // getLastMove returns the stored text unchanged, with its closing blank and any line feed.
        EXPECT_EQ(HistoryWriter::getLastMove(), c.text);
    }
}

TEST_F(MoveTextTest, UnreadableTokenStopsTheReplayThere) {
    // In each text the first token is good, the second unreadable and the third good again. The
    // second has a wrong length, a square off the board, or a fifth character other than
    // lower-case q, r, b or n.
    for (const char* text : {"e2e4 e7e5x6 g1f3", "e2e4 e7e g1f3", "e2e4 e7z9 g1f3", "e2e4 z7e5 g1f3",
                             "e2e4 e7e5k g1f3", "e2e4 e7e5Q g1f3"}) {
        SCOPED_TRACE(text);
        b.newGame();
        ASSERT_NO_THROW(HistoryWriter::acceptMoves(text));
        EXPECT_EQ(b.getCount(), 1);
        EXPECT_EQ(at("e4"), Global::wPawn);
        EXPECT_EQ(at("e7"), Global::bPawn);
        // The knight still on g1 shows that the replay stopped at the bad token and didn't skip it
        // to go on with g1f3.
        EXPECT_EQ(at("g1"), Global::wKnight);
        EXPECT_EQ(w.getHistory().size(), 1u);
        expectKeysAgree();
    }
    // A bad promotion letter on a real promotion plays nothing.
    b.acceptFen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    // The size is noted first and compared later, so the check doesn't depend on whether acceptFen
    // clears the history.
    const std::size_t texts = w.getHistory().size();
    HistoryWriter::acceptMoves("a7a8x");
    EXPECT_EQ(at("a7"), Global::wPawn);
    EXPECT_EQ(at("a8"), Global::EMPTY);
    EXPECT_EQ(w.getHistory().size(), texts);
}

TEST_F(MoveTextTest, TokenFromAnEmptySquareThrowsBeforeAnythingIsStored) {
    HistoryWriter::acceptMoves("e2e4");
    const State before = state();
    // After one move, slot 1 is the next free one. A marker there reveals a write made before the
    // exception, which the count alone would not show.
    const Move sentinel = 0xABCDu;
    b.boardMoves[1] = sentinel;
    // e3 is empty after e2e4. Unlike an unreadable token, which ends the replay quietly, a
    // readable one with no piece on its origin throws.
    EXPECT_THROW(HistoryWriter::acceptMoves("e3e4 e7e5"), std::exception);
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(b.boardMoves[1], sentinel);
    // The first token applied before the failing one stays.
    b.newGame();
    EXPECT_THROW(HistoryWriter::acceptMoves("e2e4 e7e5 d4d5"), std::exception);
    EXPECT_EQ(b.getCount(), 2);
    EXPECT_EQ(w.getHistory().size(), 2u);
    // The two moves played before the exception must be complete game moves, so that undoAll can
    // still take them back.
    b.undoAll();
    EXPECT_EQ(b.getCount(), 0);
    expectKeysAgree();
}

TEST_F(MoveTextTest, TokenThatWouldBreakTheBoardStopsTheReplay) {
    struct Case {
        const char* fen;
        const char* text;
    };
    // Each first token is readable and starts from an occupied square, so it is refused for what
    // it would do to the board. The second token, where there is one, moves a piece that is
    // present; going on after the refusal would change the state and fail the comparison.
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1g1 e8e7"},          // short castle without its rook
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1c1 e8e7"},          // long castle without its rook
        {"4k3/8/8/8/8/8/8/4K2N w - - 0 1", "e1g1 e8e7"},         // a knight in the rook's place
        {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "e8g8 e1e2"},         // black, no h8 rook
        {"4k2r/8/8/8/8/8/8/4K3 b - - 0 1", "e8c8 e1e2"},         // black, no a8 rook
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e4 e8e7"},      // double push onto a piece
        {"4k3/4p3/8/4N3/8/8/8/4K3 b - - 0 1", "e7e5 e1e2"},      // black double push onto a piece
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e2 e8e7"},        // from == to
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1e1"},
        {"4k3/8/8/8/8/4N3/4P3/4K3 w - - 0 1", "e2e4 e8e7"},      // double push over a piece
        {"4k3/4p3/4n3/8/8/8/8/4K3 b - - 0 1", "e7e5 e1e2"},      // black double push over a piece
        {"2b1k3/1p6/8/8/8/8/8/4K3 b - - 0 1", "b7c8 e1e2"},      // a pawn sent back to its first rank
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", "b2a1q e8e7"},       // a white pawn "promoting" on rank 1
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4f4 e8e7"},        // a pawn moving sideways
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
        b.newGame();
        b.acceptFen(c.fen);
        const State before = state();
        ASSERT_NO_THROW(HistoryWriter::acceptMoves(c.text));
        // State includes the hash, the castling and en passant values and the number of texts, so
        // a move half applied and then dropped is noticed as well.
        EXPECT_TRUE(state() == before);
        expectKeysAgree();
    }
}

TEST_F(MoveTextTest, AMoveThatLeavesItsKingInCheckEndsTheReplay) {
    struct Case {
        const char* fen;
        const char* text;
        int played;
    };
    const std::vector<Case> cases = {
        // The bishop checks the king on e2; d2d3 does not answer it.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4 d7d6 e1e2 c8g4 d2d3 e7e5", 4},
        // A pinned knight moves; a king steps next to the other king.
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3 e8d8", 0},
        {"8/8/8/3k4/8/3K4/8/8 w - - 0 1", "d3d4", 0},
        // Black's king walks into a pawn's attack.
        {"4k3/8/3P4/8/8/8/8/4K3 b - - 0 1", "e8d8 e1e2 d8e7", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
        b.newGame();
        b.acceptFen(c.fen);
        const int base = b.getCount();
        HistoryWriter::acceptMoves(c.text);
        EXPECT_EQ(b.getCount() - base, c.played);
        EXPECT_EQ(w.getHistory().size(), static_cast<std::size_t>(c.played));
        expectKeysAgree();
    }
}

TEST_F(MoveTextTest, FiveCharacterTokenOfAnOrdinaryMovePlaysItsFirstFour) {
    HistoryWriter::acceptMoves("g1f3q g8f6n");
    // The full state is kept to compare with the four-character replay: a spare letter must leave
    // no trace in the hash, the count or the castling and en passant values.
    const State viaFive = state();
    EXPECT_EQ(at("f3"), Global::wKnight);
    EXPECT_EQ(at("f6"), Global::bKnight);
    b.newGame();
    HistoryWriter::acceptMoves("g1f3 g8f6");
    EXPECT_TRUE(state() == viaFive);

    b.newGame();
    HistoryWriter::acceptMoves("e2e4r e7e5b");
    EXPECT_EQ(at("e4"), Global::wPawn);
    EXPECT_EQ(at("e5"), Global::bPawn);
    // The spare b must not turn the double push into some other move type, or the en passant
    // square e6 behind Black's pawn would be missing.
    EXPECT_EQ(b.getPassantB(), sq("e6"));
    expectKeysAgree();
    // A pawn capturing en passant with a letter is still the en passant capture.
    HistoryWriter::acceptMoves("d2d4 e5d4 c2c4 d4c3q");
    EXPECT_EQ(at("c3"), Global::bPawn);
    // c2c4 passed over c3, so the pawn taken by d4c3 stood on c4; the added q changes nothing.
    EXPECT_EQ(at("c4"), Global::EMPTY);
    expectKeysAgree();
}

}  // namespace
}  // namespace vexilo
