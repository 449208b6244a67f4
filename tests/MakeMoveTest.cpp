// Board state, placement, make and unmake with their Zobrist keys, the repetition list
// and the game move list.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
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
#include "support/Squares.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

using BI = BoardInspector;

// The view covers a whole string literal, so its data() ends in a null and moveCases can pass it
// on as a plain const char*. A view of part of a string would not allow that.
constexpr std::string_view START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Everything a move may touch and must give back.
struct Snapshot {
    std::array<int, 64> mailbox{};
    // The order matches the piece codes in the mailbox: rook 0, knight 1, bishop 2, queen 3, king
    // 4, pawn 5, with the black pieces 6 higher. A failure on "piece set 9" is therefore the black
    // queen.
    std::array<Bitboard, 12> sets{};
    Bitboard bitboard = 0, white = 0, black = 0, pawnsKings = 0;
    int wPieceNo = 0, bPieceNo = 0, totalValue = 0, materialKey = 0, materialAdjust = 0;
    int whiteQueens = 0, blackQueens = 0;
    int turn = 0, count = 0, draw = 0, wCastle = 0, bCastle = 0, passantW = 0, passantB = 0;
    std::uint64_t hash = 0, pawnHash = 0;
    // zorbistDepth is the index of the newest entry in the repetition list, which is 1 in a new
    // game. lineDepth is the number of moves in the current search line.
    int zorbistDepth = 0, lineDepth = 0;
};

Snapshot snapshot(const Board& b) {
    Snapshot s;
    s.mailbox = b.piece_in_square;
    s.sets = {b.whiterooks, b.whiteknights, b.whitebishops, b.whitequeen, b.whiteking, b.whitepawns,
              b.blackrooks, b.blackknights, b.blackbishops, b.blackqueen, b.blackking, b.blackpawns};
    s.bitboard = b.bitboard;
    s.white = b.whitepieces;
    s.black = b.blackpieces;
    s.pawnsKings = b.pawnsKings();
    s.wPieceNo = b.wPieceNo;
    s.bPieceNo = b.bPieceNo;
    s.totalValue = b.totalValue;
    s.materialKey = b.materialKey;
    s.materialAdjust = BI::materialAdjust(b);
    s.whiteQueens = BI::whiteQueens(b);
    s.blackQueens = BI::blackQueens(b);
    s.turn = b.getTurn();
    s.count = b.getCount();
    s.draw = b.getDraw();
    s.wCastle = b.wCastle;
    s.bCastle = b.bCastle;
    s.passantW = b.getPassantW();
    s.passantB = b.getPassantB();
    s.hash = b.hashValue;
    s.pawnHash = b.getPawnHash();
    s.zorbistDepth = BI::zorbistDepth(b);
    s.lineDepth = BI::currentMovesDepth(b);
    return s;
}

// Uses EXPECT throughout, so one broken unmake reports every field that differs and not just the
// first. The trace adds the caller's label to each of those failures.
void expectSame(const Snapshot& want, const Snapshot& got, const std::string& where) {
    SCOPED_TRACE(where);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(want.mailbox[s], got.mailbox[s]) << "square " << s;
    for (int p = 0; p < 12; ++p) EXPECT_EQ(want.sets[p], got.sets[p]) << "piece set " << p;
// The macro turns the field name into text, so a failure names the field as well as the two
// values.
#define SAME(field) EXPECT_EQ(want.field, got.field) << #field
    SAME(bitboard);
    SAME(white);
    SAME(black);
    SAME(pawnsKings);
    SAME(wPieceNo);
    SAME(bPieceNo);
    SAME(totalValue);
    SAME(materialKey);
    SAME(materialAdjust);
    SAME(whiteQueens);
    SAME(blackQueens);
    SAME(turn);
    SAME(count);
    SAME(draw);
    SAME(wCastle);
    SAME(bCastle);
    SAME(passantW);
    SAME(passantB);
    SAME(hash);
    SAME(pawnHash);
    SAME(zorbistDepth);
    SAME(lineDepth);
#undef SAME
}

// Runs the shared consistency check under the caller's label, since the check itself is not told
// which move led to the position.
void expectConsistent(const Board& b, const std::string& where) {
    SCOPED_TRACE(where);
    expectBoardConsistent(b);
}

class MakeMoveTest : public BoardFixture {
protected:
    // The move the board derives from its squares, as the move text does.
    static Move mv(std::string_view uci) { return MoveFunctions::makeMove(sq(uci.substr(2, 2)), sq(uci.substr(0, 2))); }

    // Plays a move as a game move: recorded, made, and entered into the repetition list.
    void gameMove(std::string_view uci) {
        // The move word is built before anything is made, because it is read from the squares and
        // the piece must still stand on its from square. The repetition entry comes last, so that
        // it holds the key of the position after the move.
        const Move m = mv(uci);
        b.AddMove(m);
        b.MakeMove(m, false);
        b.AddRepetitionRoot();
    }

    // Filters the generated moves by trial: each is made, kept if the mover's own king is not
    // attacked, and taken back. The board ends as it began, provided UnMake works, which the tests
    // here check separately.
    std::vector<Move> legalMoves() {
        // Read once before the loop, since MakeMove flips the turn and the question after it is
        // still about the side that moved.
        const int side = b.getTurn();
        const bool check = e.inCheck(side);
        Engine::MoveList list{};
        const int n = e.GetAllMoves(side, list);
        std::vector<Move> legal;
        for (int i = 0; i < n; ++i) {
            const int type = MoveFunctions::moveType(list[i]);
            // Castling out of check has to be refused before the trial. Once the move is made the
            // king stands on its new square, and testing that square would not show that it was in
            // check before.
            if (check && (type == Global::SHORT_CASTLE || type == Global::LONG_CASTLE)) continue;
            b.MakeMove(list[i], false);
            if (!e.inCheck(side)) legal.push_back(list[i]);
            b.UnMake(list[i], false);
        }
        return legal;
    }

    // inCheck and GetAllMoves are not handed a board, so legalMoves relies on the engine seeing
    // the position held in b.
    Engine e;
};

// ---------------------------------------------------------------------------
// Keys

TEST_F(MakeMoveTest, KeysComeFromTheSeededGeneratorInTheirDrawOrder) {
    // Two literal keys pin the table on their own, so a mistake shared by the board's generator
    // and the copy of it below would still show.
    EXPECT_EQ(BI::pHash(b, 0, 0), 0x467711E96DEE5018ULL);
    EXPECT_EQ(BI::bHashMove(b), 0x5048EC4EEF59F2A8ULL);

    // The 48-bit generator, drawn in the documented order.
    constexpr std::uint64_t mult = 0x5DEECE66DULL, mask48 = (std::uint64_t{1} << 48) - 1;
    // The seed is mixed with the multiplier and cut to 48 bits before the first draw. Without this
    // step the whole sequence would differ.
    std::uint64_t state = (80392848ULL ^ mult) & mask48;
    auto next32 = [&] {
        // The product may wrap at 64 bits without harm: the mask keeps the low 48 bits, and these
        // do not depend on what is lost above.
        state = (state * mult + 11) & mask48;
        // The result is the upper 32 of the 48 state bits, read as a signed number. The sign
        // matters in draw.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(state >> 16));
    };
    // Joins two 32-bit draws, the high half first. The low half is sign-extended, so a negative
    // one takes 1 from the high half: high 5 and low -1 give 0x4FFFFFFFF, not 0x5FFFFFFFF. The
    // last mask clears the top bit, which leaves 63-bit keys. The two draws are separate
    // statements because their order inside a single expression would not be fixed.
    auto draw = [&] {
        const std::uint64_t high = static_cast<std::uint64_t>(static_cast<std::int64_t>(next32()));
        const std::uint64_t low = static_cast<std::uint64_t>(static_cast<std::int64_t>(next32()));
        return ((high << 32) + low) & 0x7FFFFFFFFFFFFFFFULL;
    };
    // Squares run in the outer loop and pieces in the inner one. Swapping the loops would pair the
    // same numbers with other table entries.
    for (int s = 0; s < 64; ++s)
        for (int p = 0; p < 12; ++p) ASSERT_EQ(BI::pHash(b, s, p), draw()) << s << "/" << p;
    // There are nine keys a side because the en passant square is reduced modulo 9. White and
    // Black alternate within each index.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(BI::passantHashW(b, i), draw()) << i;
        EXPECT_EQ(BI::passantHashB(b, i), draw()) << i;
    }
    EXPECT_EQ(BI::bHashMove(b), draw());
    // Here Black's key is drawn before White's, the reverse of the en passant loop above.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(BI::bCastleHash(b, i), draw()) << i;
        EXPECT_EQ(BI::wCastleHash(b, i), draw()) << i;
    }
}

// ---------------------------------------------------------------------------
// New game and placement

TEST_F(MakeMoveTest, NewGameSetsTheStartPosition) {
    EXPECT_EQ(b.bitboard, 0xFFFF00000000FFFFULL);
    EXPECT_EQ(b.pawnsKings(), 0x00FF00000000FF00ULL | Global::set_Mask[4] | Global::set_Mask[60]);
    EXPECT_EQ(b.wPieceNo, 16);
    EXPECT_EQ(b.bPieceNo, 16);
    EXPECT_EQ(b.totalValue, 8000);
    EXPECT_EQ(b.materialKey, 236195);
    EXPECT_EQ(b.getTurn(), -1);
    EXPECT_EQ(b.getPassantW(), 51);
    EXPECT_EQ(b.getPassantB(), 3);
    EXPECT_EQ(b.wCastle, Global::BOTH_CASTLE);
    EXPECT_EQ(b.bCastle, Global::BOTH_CASTLE);
    EXPECT_EQ(b.getCount(), 0);
    EXPECT_EQ(b.getDraw(), 0);
    EXPECT_EQ(BI::whiteQueens(b), 1);
    EXPECT_EQ(BI::blackQueens(b), 1);
    EXPECT_EQ(BI::zorbistDepth(b), 1);
    EXPECT_EQ(BI::zorbistHistory(b, 1), b.hashValue);
    EXPECT_EQ(BI::currentMovesDepth(b), 0);
    EXPECT_TRUE(w.getHistory().empty());
    const std::array<int, 8> back{0, 1, 2, 3, 4, 2, 1, 0};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(b.piece_in_square[f], back[f]);
        EXPECT_EQ(b.piece_in_square[8 + f], Global::wPawn);
        EXPECT_EQ(b.piece_in_square[48 + f], Global::bPawn);
        EXPECT_EQ(b.piece_in_square[56 + f], back[f] + 6);
        for (int r = 2; r < 6; ++r) EXPECT_EQ(b.piece_in_square[8 * r + f], Global::EMPTY);
    }
    expectConsistent(b, "new game");
}

TEST_F(MakeMoveTest, SecondNewGameAfterMovesGivesTheSameState) {
    const Snapshot first = snapshot(b);
    // These moves leave changes behind for newGame to clear: two double pushes, a capture, and a
    // game move list with six entries. None of them is taken back.
    for (const char* uci : {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6"}) gameMove(uci);
    b.newGame();
    expectSame(first, snapshot(b), "second new game");
    EXPECT_TRUE(w.getHistory().empty());
}

TEST_F(MakeMoveTest, ClearAndSetOfEverySquareRestoresEveryField) {
    const Snapshot start = snapshot(b);
    for (int s = 0; s < 64; ++s) {
        // The piece is remembered before clearing, as it is needed both for the expected
        // differences and to put it back.
        const int p = b.piece_in_square[s];
        if (p == Global::EMPTY) continue;
        b.clearBoard(s);
        EXPECT_EQ(b.piece_in_square[s], Global::EMPTY);
        // Taking the code modulo 6 covers both colours. The pawn key must change for pawns alone;
        // it ignores kings, although pawnsKings holds both kinds.
        if (p % 6 == Global::wPawn)
            EXPECT_NE(b.getPawnHash(), start.pawnHash) << s;
        else
            EXPECT_EQ(b.getPawnHash(), start.pawnHash) << s;
        // Kings carry no material, so taking one off leaves the material key and the total
        // unchanged.
        if (p % 6 == Global::wKing) {
            EXPECT_EQ(b.materialKey, start.materialKey);
            EXPECT_EQ(b.totalValue, start.totalValue);
        } else {
            EXPECT_EQ(b.materialKey, start.materialKey - Global::materialOffset[p]);
            EXPECT_EQ(b.totalValue, start.totalValue - Global::values[p]);
        }
        // Placement never touches the position key.
        EXPECT_EQ(b.hashValue, start.hash);
        // Putting the piece back must undo the clear completely, so every round of the loop starts
        // from the same position.
        b.setBoard(s, p);
        expectSame(start, snapshot(b), "square " + std::to_string(s));
    }
}

TEST_F(MakeMoveTest, QueenCountsDriveTheQueenCorrection) {
    const int before = BI::materialAdjust(b);
    // queenAdjust takes White's queen count first, then Black's. The test goes from 1-1 to 2-1 and
    // 2-0, then returns to 1-1, and the correction must follow the counts at each change.
    b.setBoard(sq("d4"), Global::wQueen);
    EXPECT_EQ(BI::whiteQueens(b), 2);
    EXPECT_EQ(BI::materialAdjust(b), BI::queenAdjust(b, 2, 1));
    b.clearBoard(sq("d8"));
    EXPECT_EQ(BI::blackQueens(b), 0);
    EXPECT_EQ(BI::materialAdjust(b), BI::queenAdjust(b, 2, 0));
    b.setBoard(sq("d8"), Global::bQueen);
    b.clearBoard(sq("d4"));
    EXPECT_EQ(BI::whiteQueens(b), 1);
    EXPECT_EQ(BI::materialAdjust(b), before);
    EXPECT_EQ(before, BI::queenAdjust(b, 1, 1));
}

TEST_F(MakeMoveTest, PlacementOffTheBoardIsAnIndexFailure) {
    // 64 is the first index past h8 and -1 the last one before a1, so both ends of the range are
    // covered.
    EXPECT_THROW(b.setBoard(64, Global::wPawn), std::out_of_range);
    EXPECT_THROW(b.setBoard(-1, Global::wPawn), std::out_of_range);
    EXPECT_THROW(b.clearBoard(64), std::out_of_range);
}

TEST_F(MakeMoveTest, PieceCountsBySide) {
    b.acceptFen("4k3/pppp4/8/8/8/8/8/4K3 w - - 0 1");
    // The king is counted: White has a lone king, and Black has a king and four pawns. The
    // arguments 0 and 7 name no side and still give 5.
    EXPECT_EQ(b.getNumberOfPieces(-1), 1);
    EXPECT_EQ(b.getNumberOfPieces(1), 5);
    EXPECT_EQ(b.getNumberOfPieces(0), 5);
    EXPECT_EQ(b.getNumberOfPieces(7), 5);
    EXPECT_EQ(b.getMaxNumberOfPieces(), 5);
    EXPECT_EQ(b.getMinNumberOfPieces(), 1);
}

// ---------------------------------------------------------------------------
// Make and unmake

struct MoveCase {
    // Owns its text because the promotion names are put together at run time. The pointers below
    // refer to string literals, which outlive the returned vector.
    std::string name;
    const char* fen;
    const char* from;
    const char* to;
    int type;    // the move type the word must carry
    int promo;   // promotion type to pack explicitly, or -1 to let the board derive the word
    std::vector<std::pair<const char*, int>> after;  // squares and what stands on them after the move
};

// Builds one case for each kind of move. The square lists also name the squares that must become
// empty, such as the rook's corner after castling or the captured pawn's square after en passant.
std::vector<MoveCase> moveCases() {
    constexpr int E = Global::EMPTY;
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* castlesB = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    std::vector<MoveCase> cases = {
        {"quiet knight", START_FEN.data(), "g1", "f3", Global::ORDINARY_MOVE, -1, {{"f3", Global::wKnight}, {"g1", E}}},
        {"quiet black knight", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "b8", "c6",
         Global::ORDINARY_MOVE, -1, {{"c6", Global::bKnight}, {"b8", E}}},
        {"single push", START_FEN.data(), "d2", "d3", Global::ORDINARY_MOVE, -1, {{"d3", Global::wPawn}}},
        {"white capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", Global::ORDINARY_MOVE, -1,
         {{"d5", Global::wPawn}, {"e4", E}}},
        {"black capture", "4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "d5", "e4", Global::ORDINARY_MOVE, -1,
         {{"e4", Global::bPawn}, {"d5", E}}},
        {"queen takes queen", "4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", "d1", "d5", Global::ORDINARY_MOVE, -1,
         {{"d5", Global::wQueen}, {"d1", E}}},
        {"king capture", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1", "e2", Global::ORDINARY_MOVE, -1,
         {{"e2", Global::wKing}, {"e1", E}}},
        {"white double push", START_FEN.data(), "e2", "e4", Global::DOUBLE_PAWN_WHITE, -1, {{"e4", Global::wPawn}, {"e2", E}}},
        {"black double push", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "c7", "c5",
         Global::DOUBLE_PAWN_BLACK, -1, {{"c5", Global::bPawn}, {"c7", E}}},
        {"white en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", Global::EN_PASSANT_CAP, -1,
         {{"d6", Global::wPawn}, {"d5", E}, {"e5", E}}},
        {"black en passant", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4", "d3", Global::EN_PASSANT_CAP, -1,
         {{"d3", Global::bPawn}, {"d4", E}, {"e4", E}}},
        {"white short castle", castles, "e1", "g1", Global::SHORT_CASTLE, -1,
         {{"g1", Global::wKing}, {"f1", Global::wRook}, {"h1", E}, {"e1", E}}},
        {"white long castle", castles, "e1", "c1", Global::LONG_CASTLE, -1,
         {{"c1", Global::wKing}, {"d1", Global::wRook}, {"a1", E}, {"e1", E}}},
        {"black short castle", castlesB, "e8", "g8", Global::SHORT_CASTLE, -1,
         {{"g8", Global::bKing}, {"f8", Global::bRook}, {"h8", E}, {"e8", E}}},
        {"black long castle", castlesB, "e8", "c8", Global::LONG_CASTLE, -1,
         {{"c8", Global::bKing}, {"d8", Global::bRook}, {"a8", E}, {"e8", E}}},
    };
    // Every promotion, quiet and capturing, for both colours.
    const std::array<std::pair<int, int>, 4> promos{std::pair{Global::PROMO_Q, 2}, std::pair{Global::PROMO_N, 4},
                                                    std::pair{Global::PROMO_R, 5}, std::pair{Global::PROMO_B, 3}};
    // The offset counts down from the pawn's code to the new piece. For White, 5 - 2 = 3 is the
    // queen, 5 - 4 = 1 the knight, 5 - 5 = 0 the rook and 5 - 3 = 2 the bishop. Black counts from
    // 11 in the same way.
    for (auto [type, offset] : promos) {
        const std::string t = std::to_string(type);
        // One placement serves all four promotion cases, with a pawn ready on a7 and on h2. On a
        // quiet promotion the piece beside it, the rook on b8 or the knight on g1, must still be
        // there afterwards.
        cases.push_back({"white promotion " + t, "1r2k3/P7/8/8/8/8/7p/4K1N1 w - - 0 1", "a7", "a8", type, type,
                         {{"a8", Global::wPawn - offset}, {"a7", E}, {"b8", Global::bRook}}});
        cases.push_back({"white capture-promotion " + t, "1r2k3/P7/8/8/8/8/7p/4K1N1 w - - 0 1", "a7", "b8", type, type,
                         {{"b8", Global::wPawn - offset}, {"a7", E}}});
        cases.push_back({"black promotion " + t, "1r2k3/P7/8/8/8/8/7p/4K1N1 b - - 0 1", "h2", "h1", type, type,
                         {{"h1", Global::bPawn - offset}, {"h2", E}, {"g1", Global::wKnight}}});
        cases.push_back({"black capture-promotion " + t, "1r2k3/P7/8/8/8/8/7p/4K1N1 b - - 0 1", "h2", "g1", type, type,
                         {{"g1", Global::bPawn - offset}, {"h2", E}}});
    }
    return cases;
}

TEST_F(MakeMoveTest, MakeThenUnmakeRestoresEveryFieldForEveryMoveType) {
    for (const MoveCase& c : moveCases()) {
        // Each case runs with and without recording, as the flag decides whether the repetition
        // list grows.
        for (const bool record : {false, true}) {
            SCOPED_TRACE(c.name + (record ? " (recorded)" : ""));
            b.acceptFen(c.fen);
            const Snapshot before = snapshot(b);
            const int from = sq(c.from), to = sq(c.to);
            const Move move = c.promo < 0 ? MoveFunctions::makeMove(to, from)
                                          : MoveFunctions::makeMove(to, from, b.piece_in_square[from],
                                                                    b.piece_in_square[to], c.promo);
            // Stops the test if the word has the wrong type, since the checks after it would then
            // be exercising some other kind of move.
            ASSERT_EQ(MoveFunctions::moveType(move), c.type);
            const int result = b.MakeMove(move, record);
            // A single move from a freshly set position cannot repeat anything, so even the
            // recorded run reports one occurrence.
            EXPECT_EQ(result, 1);
            for (auto [name, piece] : c.after) EXPECT_EQ(b.piece_in_square[sq(name)], piece) << name;
            EXPECT_EQ(b.getTurn(), -before.turn);
            EXPECT_EQ(b.getCount(), before.count + 1);
            // The move is in the search line in both runs. Only the repetition list, checked next,
            // depends on the flag.
            EXPECT_EQ(b.GetMoveAtDepth(0), move);
            EXPECT_EQ(BI::zorbistDepth(b), before.zorbistDepth + (record ? 1 : 0));
            expectConsistent(b, "after make");
            // UnMake needs the flag MakeMove was given, so that the repetition list shrinks
            // exactly when it grew.
            b.UnMake(move, record);
            expectSame(before, snapshot(b), "after unmake");
        }
    }
}

TEST_F(MakeMoveTest, DoublePushSetsItsSquareAndTheNextMoveClearsIt) {
    // No black pawn can take on e3: the square is set all the same.
    const std::uint64_t start = b.hashValue;
    b.MakeMove(mv("e2e4"), false);
    EXPECT_EQ(b.getPassantW(), sq("e3"));
    EXPECT_EQ(b.getPassantB(), 3);
    expectConsistent(b, "after e2e4");
    b.MakeMove(mv("g8f6"), false);
    // Black's reply puts White's square back to its idle value, so an en passant square lasts for
    // one ply.
    EXPECT_EQ(b.getPassantW(), 51);
    expectConsistent(b, "after g8f6");
    b.MakeMove(mv("b1c3"), false);
    b.MakeMove(mv("d7d5"), false);
    EXPECT_EQ(b.getPassantB(), sq("d6"));
    EXPECT_EQ(b.getPassantW(), 51);
    expectConsistent(b, "after d7d5");
    // The words are packed by hand because mv reads the squares as they stand now, and each piece
    // has already left its from square. The -1 in the captured slot means that nothing was taken.
    // The moves go back in reverse order, the last one first.
    b.UnMake(MoveFunctions::makeMove(sq("d5"), sq("d7"), Global::bPawn, -1, Global::DOUBLE_PAWN_BLACK), false);
    b.UnMake(MoveFunctions::makeMove(sq("c3"), sq("b1"), Global::wKnight, -1, Global::ORDINARY_MOVE), false);
    b.UnMake(MoveFunctions::makeMove(sq("f6"), sq("g8"), Global::bKnight, -1, Global::ORDINARY_MOVE), false);
    b.UnMake(MoveFunctions::makeMove(sq("e4"), sq("e2"), Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE), false);
    EXPECT_EQ(b.hashValue, start);
    expectConsistent(b, "after take-backs");
}

TEST_F(MakeMoveTest, TranspositionsReachTheSameKey) {
    // White's two knight moves swap places around the same black reply. The squares, the side to
    // move and the castle rights all match, so the keys must too.
    for (const char* uci : {"g1f3", "g8f6", "b1c3"}) b.MakeMove(mv(uci), false);
    const std::uint64_t first = b.hashValue;
    b.newGame();
    for (const char* uci : {"b1c3", "g8f6", "g1f3"}) b.MakeMove(mv(uci), false);
    EXPECT_EQ(b.hashValue, first);
    // A double push leaves its square in the key: the same pieces reached by single steps differ.
    b.newGame();
    // In this order e7e6 comes after the double push and clears e3. In the second order e2e4 is
    // the last move, so e3 is still in the key.
    for (const char* uci : {"e2e4", "e7e6", "g1f3"}) b.MakeMove(mv(uci), false);
    const std::uint64_t viaDouble = b.hashValue;
    b.newGame();
    for (const char* uci : {"g1f3", "e7e6", "e2e4"}) b.MakeMove(mv(uci), false);
    EXPECT_NE(b.hashValue, viaDouble);
    // The XOR cancels all that the two positions share and leaves the two en passant keys: e3 is
    // square 20, index 2, and the idle 51 has index 6.
    EXPECT_EQ(b.hashValue ^ viaDouble,
              BI::passantHashW(b, sq("e3") % 9) ^ BI::passantHashW(b, 51 % 9));
}

TEST_F(MakeMoveTest, NullMoveTwiceLeavesBoardAndKey) {
    b.acceptFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Snapshot before = snapshot(b);
    // switchTurn serves as the null move: it flips the side to move and the one key that goes with
    // it. Since XOR undoes itself, a second call restores the key.
    b.switchTurn();
    EXPECT_EQ(b.getTurn(), 1);
    EXPECT_EQ(b.hashValue, before.hash ^ BI::bHashMove(b));
    expectConsistent(b, "after one null move");
    b.switchTurn();
    expectSame(before, snapshot(b), "after two null moves");
}

// Random legal walks from several positions: the keys kept move by move must equal the
// keys computed from scratch after every make, unmake and null move.
TEST_F(MakeMoveTest, KeysMatchAFullRecomputationAlongRandomLegalWalks) {
    // Between them these positions bring castling, en passant and promotion within reach of the
    // walks, which a short random walk from the start position would seldom do.
    const std::vector<std::string> fens = {
        std::string(START_FEN),
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
    };
    // A fixed seed makes the walks repeatable. The standard fixes the output of mt19937, and
    // taking it modulo the size avoids the library distributions, whose results may differ between
    // platforms.
    std::mt19937 rng(20240611);
    int plies = 0;
    for (const std::string& fen : fens) {
        b.acceptFen(fen);
        const Snapshot root = snapshot(b);
        for (int walk = 0; walk < 25; ++walk) {
            // The record flag is stored with each move because UnMake has to be given the same
            // one.
            std::vector<std::pair<Move, bool>> played;
            for (int ply = 0; ply < 40; ++ply) {
                const std::vector<Move> legal = legalMoves();
                // With no legal move the game is over by mate or stalemate, so the walk ends
                // early.
                if (legal.empty()) break;
                const Move move = legal[rng() % legal.size()];
                const bool record = rng() % 2 == 0;
                b.MakeMove(move, record);
                played.emplace_back(move, record);
                // Counts moves made and is not lowered by a take-back, so it measures the work
                // done and not the length of the line.
                ++plies;
                const std::string where = fen + " walk " + std::to_string(walk) + " ply " + std::to_string(ply) +
                                          " move " + HistoryWriter::getUCIMove(move);
                // The running key is compared with the board's own recomputation and then with the
                // test helper's. The second comparison can catch an error that the board's two
                // ways of computing it have in common.
                ASSERT_EQ(b.hashValue, b.generateHash()) << where;
                ASSERT_EQ(b.hashValue, fullKey(b)) << where;
                ASSERT_EQ(b.getPawnHash(), pawnKey(b)) << where;
                if (rng() % 6 == 0) {
                    b.switchTurn();
                    ASSERT_EQ(b.hashValue, b.generateHash()) << where << " (null move)";
                    b.switchTurn();
                }
                // About one move in five is taken back at once, so the walk goes on from a board
                // that has been through UnMake. An error left there would spread into the later
                // keys.
                if (rng() % 5 == 0) {
                    b.UnMake(played.back().first, played.back().second);
                    played.pop_back();
                    ASSERT_EQ(b.hashValue, b.generateHash()) << where << " (taken back)";
                    ASSERT_EQ(b.getPawnHash(), pawnKey(b)) << where << " (taken back)";
                }
            }
            expectConsistent(b, fen + " end of walk " + std::to_string(walk));
            // Unmaking runs from the newest move to the oldest, as each UnMake expects the
            // position its own move produced.
            for (auto it = played.rbegin(); it != played.rend(); ++it) b.UnMake(it->first, it->second);
            expectSame(root, snapshot(b), fen + " walk " + std::to_string(walk) + " taken back");
            // The EXPECT checks just above do not end the test, and later walks would start from a
            // damaged board and bury the first failure.
            if (testing::Test::HasFailure()) return;
        }
    }
    // Guards against an empty success: if the move generator returned too little, the loops would
    // pass with hardly a check made. The upper limit is 6 * 25 * 40 = 6000.
    EXPECT_GT(plies, 1000);
}

// ---------------------------------------------------------------------------
// Castle rights

struct CornerCase {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    // The rights each side must hold after the move, not before it.
    int wCastle, bCastle;
    // False for captures. A quiet king or rook move stays reversible here even when it gives up a
    // castle right.
    bool reversible;
};

TEST_F(MakeMoveTest, CastleRightsFollowTheKingAndCornerRules) {
    const char* both = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    // A right goes when its king moves, when its rook leaves the corner, or when something
    // captures on that corner. So h1 takes h8 costs both sides the short right and leaves each
    // with LONG_CASTLE. Arriving on a corner restores nothing: a rook going from a2 to a1 leaves
    // White with the short right alone. Two rows send a rook from one corner to capture on the
    // other, and the single right held goes with the corner it left.
    const std::vector<CornerCase> cases = {
        {"rook takes rook on h8", both, "h1", "h8", Global::LONG_CASTLE, Global::LONG_CASTLE, false},
        {"rook takes rook on a8", both, "a1", "a8", Global::SHORT_CASTLE, Global::SHORT_CASTLE, false},
        {"black rook takes on h1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h1", Global::LONG_CASTLE,
         Global::LONG_CASTLE, false},
        {"bishop takes rook on a1", "r3k2r/8/8/8/8/8/1b6/R3K2R b KQkq - 0 1", "b2", "a1", Global::SHORT_CASTLE,
         Global::BOTH_CASTLE, false},
        {"quiet rook leaves h1", both, "h1", "g1", Global::LONG_CASTLE, Global::BOTH_CASTLE, true},
        {"quiet rook leaves a1", both, "a1", "b1", Global::SHORT_CASTLE, Global::BOTH_CASTLE, true},
        {"quiet rook leaves a1 holding the short right only", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "a1", "b1",
         Global::SHORT_CASTLE, Global::BOTH_CASTLE, true},
        {"quiet rook leaves h8", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h5", Global::BOTH_CASTLE,
         Global::LONG_CASTLE, true},
        {"quiet rook leaves a8", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8", "a2", Global::BOTH_CASTLE,
         Global::SHORT_CASTLE, true},
        {"quiet king step", both, "e1", "f1", Global::NO_CASTLE, Global::BOTH_CASTLE, true},
        {"black king step", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "d7", Global::BOTH_CASTLE,
         Global::NO_CASTLE, true},
        {"king capture", "r3k2r/8/8/8/8/8/8/R3Kn1R w KQkq - 0 1", "e1", "f1", Global::NO_CASTLE,
         Global::BOTH_CASTLE, false},
        {"king takes the rook on its corner", "4k2r/6K1/8/8/8/8/8/8 w k - 0 1", "g7", "h8", Global::NO_CASTLE,
         Global::NO_CASTLE, false},
        {"capture-promotion on h8", "r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 0 1", "g7", "h8", Global::BOTH_CASTLE,
         Global::LONG_CASTLE, false},
        {"rook on another square", "r3k2r/8/8/8/8/8/R7/4K2R w Kkq - 0 1", "a2", "a1", Global::SHORT_CASTLE,
         Global::BOTH_CASTLE, true},
        {"rook sent from a1 to h1 takes there", "r3k2r/8/8/8/8/8/8/R3K2n w Qkq - 0 1", "a1", "h1",
         Global::NO_CASTLE, Global::BOTH_CASTLE, false},
        {"rook sent from h8 to a8 takes there", "B3k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", "h8", "a8",
         Global::BOTH_CASTLE, Global::NO_CASTLE, false},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.acceptFen(c.fen);
        const Snapshot before = snapshot(b);
        const Move move = mv(std::string(c.from) + c.to);
        b.MakeMove(move, true);
        EXPECT_EQ(b.wCastle, c.wCastle);
        EXPECT_EQ(b.bCastle, c.bCastle);
        EXPECT_EQ(BI::reversable(b), c.reversible);
        expectConsistent(b, "after the move");
        b.UnMake(move, true);
        expectSame(before, snapshot(b), "after unmake");
    }
}

TEST_F(MakeMoveTest, KingOfACastledSideStaysCastled) {
    b.acceptFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    b.MakeMove(mv("e1g1"), false);
    EXPECT_EQ(b.wCastle, Global::CASTLED);
    // Castling ends the reversible run although nothing is captured.
    EXPECT_FALSE(BI::reversable(b));
    b.MakeMove(mv("e8c8"), false);
    EXPECT_EQ(b.bCastle, Global::CASTLED);
    // CASTLED must survive later king and rook moves. An ordinary king move sets NO_CASTLE, and
    // here that would wipe out the record that the side has castled.
    b.MakeMove(mv("g1h1"), false);
    EXPECT_EQ(b.wCastle, Global::CASTLED);
    b.MakeMove(mv("d8d1"), false);
    EXPECT_EQ(b.wCastle, Global::CASTLED);
    EXPECT_EQ(b.bCastle, Global::CASTLED);
    expectConsistent(b, "castled sides");
}

// ---------------------------------------------------------------------------
// Repetition list and game move list

TEST_F(MakeMoveTest, KnightShufflesCountRepetitions) {
    // The number is how often the position has now occurred, the present time included. Ply 4
    // brings back the start position, already held in entry 1, and gives 2; ply 8 gives 3.
    const std::vector<std::pair<const char*, int>> moves = {
        {"g1f3", 1}, {"g8f6", 1}, {"f3g1", 1}, {"f6g8", 2}, {"g1f3", 2}, {"g8f6", 2}, {"f3g1", 2}, {"f6g8", 3},
    };
    for (auto [uci, want] : moves) EXPECT_EQ(b.MakeMove(mv(uci), true), want) << uci;
}

TEST_F(MakeMoveTest, UnrecordedMovesAlwaysReturnOne) {
    // Two rounds bring the start position back twice, which recorded moves would report as 2 and
    // then 3.
    for (int round = 0; round < 2; ++round)
        for (const char* uci : {"g1f3", "g8f6", "f3g1", "f6g8"}) EXPECT_EQ(b.MakeMove(mv(uci), false), 1) << uci;
    EXPECT_EQ(BI::zorbistDepth(b), 1);
}

TEST_F(MakeMoveTest, IrreversibleMoveReturnsOneAndStartsANewRun) {
    for (const char* uci : {"g1f3", "g8f6", "f3g1"}) b.MakeMove(mv(uci), true);
    EXPECT_EQ(b.MakeMove(mv("f6g8"), true), 2);
    EXPECT_EQ(b.MakeMove(mv("e2e3"), true), 1);
    EXPECT_FALSE(BI::reversable(b));
    // The pawn move's own entry marks the start of the new run, so counting back from a later ply
    // stops there.
    EXPECT_EQ(BI::lastReversableMove(b, BI::zorbistDepth(b)), BI::zorbistDepth(b));
    // The run restarts after e2e3: the shuffle counts from there.
    EXPECT_EQ(b.MakeMove(mv("g8f6"), true), 1);
    EXPECT_EQ(b.MakeMove(mv("g1f3"), true), 1);
    EXPECT_EQ(b.MakeMove(mv("f6g8"), true), 1);
    // This is the position after e2e3 again, with the same side to move. The entry that started
    // the run therefore counts as its first occurrence.
    EXPECT_EQ(b.MakeMove(mv("f3g1"), true), 2);
}

TEST_F(MakeMoveTest, SamePlacementWithTheOtherSideToMoveIsNotARepetition) {
    b.acceptFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    std::vector<std::uint64_t> keys;
    std::vector<int> results;
    // The rook goes a1-a3 in one move, the black king takes three to come back: the
    // placement after the first move recurs with White to move.
    for (const char* uci : {"a1a3", "e8d8", "a3a2", "d8d7", "a2a3", "d7e8"}) {
        results.push_back(b.MakeMove(mv(uci), true));
        keys.push_back(b.hashValue);
    }
    // The two keys differ by the side-to-move key alone, which shows that the placement really did
    // recur and that only the turn keeps it from counting.
    EXPECT_EQ(keys[5], keys[0] ^ BI::bHashMove(b));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1, 1, 1}));
}

TEST_F(MakeMoveTest, HundredReversiblePliesReturnThree) {
    const std::array<const char*, 4> cycle{"g1f3", "g8f6", "f3g1", "f6g8"};
    // The unused 0 in front keeps this list's indices equal to the board's: the key after ply n is
    // entry n + 1.
    std::vector<std::uint64_t> entries{0, b.hashValue};  // entry 1 holds the start position
    // The first 60 plies are game moves, which extend the list without reporting.
    for (int ply = 1; ply <= 60; ++ply) {
        gameMove(cycle[(ply - 1) % 4]);
        entries.push_back(b.hashValue);
        ASSERT_EQ(BI::zorbistDepth(b), ply + 1);
    }
    for (int ply = 61; ply <= 101; ++ply) {
        const int result = b.MakeMove(mv(cycle[(ply - 1) % 4]), true);
        entries.push_back(b.hashValue);
        const int d = ply + 1;
        int want = 1;
        // Steps back two entries at a time, because only those have the same side to move. It can
        // run down to entry 1, as every move in the cycle is a reversible knight move.
        for (int i = d - 2; i >= 1; i -= 2)
            if (entries[i] == entries[d]) ++want;
        // From the hundredth reversible ply on, the result is 3 whatever the repetition count
        // says. The 60 game moves count towards the hundred.
        if (ply >= 100) want = 3;
        EXPECT_EQ(result, want) << "ply " << ply;
    }
    // Spot values: the 99th ply repeats the position of plies 3, 7, ..., 95.
    b.newGame();
    for (int ply = 1; ply <= 60; ++ply) gameMove(cycle[(ply - 1) % 4]);
    std::vector<int> results;
    for (int ply = 61; ply <= 100; ++ply) results.push_back(b.MakeMove(mv(cycle[(ply - 1) % 4]), true));
    // results[0] belongs to ply 61, so this is ply 99: 24 earlier occurrences plus the present
    // one.
    EXPECT_EQ(results[98 - 60], 25);
    // Ply 100 is back at the start position for its 26th occurrence, yet the fixed 3 replaces the
    // count.
    EXPECT_EQ(results[99 - 60], 3);
}

TEST_F(MakeMoveTest, HundredDistinctReversiblePliesReturnThree) {
    // Rooks and kings wander without ever repeating: only the hundredth ply reports.
    b.acceptFen("r6k/8/8/8/8/8/8/R6K w - - 0 1");
    std::vector<std::uint64_t> seen{b.hashValue};
    std::mt19937 rng(7);
    int ply = 0;
    while (ply < 100) {
        std::vector<Move> fresh;
        for (Move move : legalMoves()) {
            // With no pawns and no castle rights on the board, captures are the only irreversible
            // moves. Skipping them keeps all hundred plies in one run.
            if (MoveFunctions::getCapture(move) >= 0) continue;
            // The move is tried just to learn its key, then taken back. It is fresh only if that
            // key differs from all those seen, the start position's included.
            b.MakeMove(move, false);
            bool isNew = true;
            for (std::uint64_t k : seen) isNew = isNew && k != b.hashValue;
            b.UnMake(move, false);
            if (isNew) fresh.push_back(move);
        }
        ASSERT_FALSE(fresh.empty()) << "ply " << ply;
        const Move move = fresh[rng() % fresh.size()];
        ++ply;
        // ply has already been raised, so plies 1 to 59 are game moves and 60 to 100 are recorded
        // search moves. The hundred must be counted across both kinds.
        if (ply < 60) {
            b.AddMove(move);
            b.MakeMove(move, false);
            b.AddRepetitionRoot();
        } else {
            EXPECT_EQ(b.MakeMove(move, true), ply >= 100 ? 3 : 1) << "ply " << ply;
        }
        seen.push_back(b.hashValue);
    }
}

TEST_F(MakeMoveTest, SearchLineHoldsTheMovesSinceTheRoot) {
    gameMove("e2e4");
    // A game move becomes the new root, so it leaves the search line empty and the next move goes
    // in at depth 0.
    EXPECT_EQ(BI::currentMovesDepth(b), 0);
    // Both words are built before either move is made. That works because e7e5 does not touch the
    // squares g1f3 is read from.
    const Move reply = mv("e7e5"), next = mv("g1f3");
    b.MakeMove(reply, true);
    EXPECT_EQ(b.GetMoveAtDepth(0), reply);
    b.MakeMove(next, true);
    EXPECT_EQ(b.GetMoveAtDepth(1), next);
    EXPECT_EQ(BI::currentMovesDepth(b), 2);
    b.UnMake(next, true);
    b.UnMake(reply, true);
    EXPECT_EQ(BI::currentMovesDepth(b), 0);
}

TEST_F(MakeMoveTest, UndoAllReturnsToTheStartPosition) {
    const Snapshot start = snapshot(b);
    // The line includes double pushes, castling and a capture, so undoAll has more to restore than
    // plain piece moves.
    for (const char* uci : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f6e4"}) gameMove(uci);
    EXPECT_EQ(w.getHistory().size(), 8u);
    b.undoAll();
    expectSame(start, snapshot(b), "after undoAll");
    EXPECT_EQ(BI::zorbistHistory(b, 1), start.hash);
    EXPECT_TRUE(w.getHistory().empty());
    // With nothing recorded it only restarts the list and empties the line.
    b.MakeMove(mv("d2d4"), true);
    b.UnMake(mv("d2d4"), true);
    b.undoAll();
    expectSame(start, snapshot(b), "undoAll with nothing recorded");
}

TEST_F(MakeMoveTest, UndoAllTakesBackOnlyTheMovesSinceTheSetUp) {
    b.acceptFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 40");
    const Snapshot base = snapshot(b);
    // The text count is taken after the set-up and compared with itself later, so the test does
    // not assume that acceptFen leaves the list empty.
    const std::size_t texts = w.getHistory().size();
    for (const char* uci : {"f1b5", "a7a6", "b5c6", "d7c6"}) gameMove(uci);
    // Four moves bring the count to 43, so it stood at 39 after the set-up. The count is thus not
    // the number of recorded moves, and undoAll has to stop after four.
    EXPECT_EQ(b.getCount(), 43);
    ASSERT_NO_THROW(b.undoAll());
    expectSame(base, snapshot(b), "after undoAll");
    EXPECT_EQ(w.getHistory().size(), texts);
}

}  // namespace
}  // namespace vexilo
