/*
 * Packs moves into single integer words and checks that every field reads back as it went in. The
 * five-argument makeMove is given all the fields, while the two-argument one works out piece,
 * capture and type from the board, so a position has to be loaded with acceptFen before it is
 * called. Both take the destination before the origin. Ordering values are added afterwards with
 * setValue, and expectFields does the comparison for the plain and the board-based tests. The
 * numeric constants are pinned too, because piece and promotion arithmetic depends on their exact
 * values.
 */
#include "board/MoveFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "support/BoardFixture.h"

namespace vexilo {
namespace {

using F = MoveFunctions;

// The origin comes first here, unlike in makeMove, so expected rows have to be written from, to. A
// capture of -1 means that nothing is taken.
struct Fields {
    int from, to, piece, capture, type, value;
};

Fields read(Move move) {
    return {F::getFrom(move), F::getTo(move),     F::getPiece(move),
            F::getCapture(move), F::moveType(move), F::getValue(move)};
}

// The label names the case in the failure message, as the callers in loops would otherwise report
// the same line for every row.
void expectFields(Move move, const Fields& want, const std::string& label) {
    const Fields got = read(move);
    EXPECT_EQ(got.from, want.from) << label;
    EXPECT_EQ(got.to, want.to) << label;
    EXPECT_EQ(got.piece, want.piece) << label;
    EXPECT_EQ(got.capture, want.capture) << label;
    EXPECT_EQ(got.type, want.type) << label;
    EXPECT_EQ(got.value, want.value) << label;
}

TEST(MoveWordTest, PieceCodesAndPerPieceTables) {
    struct Row {
        int code, value, inv;
        bool slides;
    };
    const std::vector<Row> white = {
        {Global::wRook, 500, 2, true},  {Global::wKnight, 325, 3, false}, {Global::wBishop, 325, 3, true},
        {Global::wQueen, 900, 1, true}, {Global::wKing, 2000, 0, false},  {Global::wPawn, 100, 4, false},
    };
    // The row index doubles as the piece code, so the order of the table is tested as well. Adding
    // 6 gives the black piece of the same kind, for example knight 1 and 7, and code % 6 leads
    // back to the kind.
    for (int kind = 0; kind < 6; ++kind) {
        const Row& r = white[kind];
        EXPECT_EQ(r.code, kind);
        for (int code : {r.code, r.code + 6}) {
            EXPECT_EQ(Global::values[code], r.value) << code;
            // These ranks run against the values: king 0, queen 1, rook 2, knight and bishop both
            // 3, pawn 4.
            EXPECT_EQ(Global::invValues[code], r.inv) << code;
            EXPECT_EQ(Global::slides[code], r.slides) << code;
            EXPECT_EQ(code % 6, kind) << code;
        }
    }
    EXPECT_EQ(Global::bRook, 6);
    EXPECT_EQ(Global::bKnight, 7);
    EXPECT_EQ(Global::bBishop, 8);
    EXPECT_EQ(Global::bQueen, 9);
    EXPECT_EQ(Global::bKing, 10);
    EXPECT_EQ(Global::bPawn, 11);
    EXPECT_EQ(Global::EMPTY, -1);

    // A promotion's piece is found from the pawn's code, for either colour.
    for (int pawn : {Global::wPawn, Global::bPawn}) {
        const int black = pawn == Global::bPawn ? 6 : 0;
        // For White 5 - 2 = 3 and for Black 11 - 2 = 9, the two queens. One subtraction serves
        // both colours because their codes lie a constant 6 apart.
        EXPECT_EQ(pawn - 2, Global::wQueen + black);
        EXPECT_EQ(pawn - 4, Global::wKnight + black);
        EXPECT_EQ(pawn - 5, Global::wRook + black);
        EXPECT_EQ(pawn - 3, Global::wBishop + black);
    }
}

TEST(MoveWordTest, CastleStatesAndMoveTypes) {
    EXPECT_EQ(Global::NO_CASTLE, 0);
    EXPECT_EQ(Global::CASTLED, 1);
    EXPECT_EQ(Global::SHORT_CASTLE, 2);
    EXPECT_EQ(Global::LONG_CASTLE, 4);
    // Short and long are separate bits, 2 | 4 = 6, so one right can be dropped while the other
    // stays.
    EXPECT_EQ(Global::BOTH_CASTLE, Global::SHORT_CASTLE | Global::LONG_CASTLE);

    // The numbers 2 and 4 are absent from this list because SHORT_CASTLE and LONG_CASTLE also
    // serve as the types of castling moves.
    EXPECT_EQ(Global::ORDINARY_MOVE, 0);
    EXPECT_EQ(Global::EN_PASSANT_CAP, 1);
    EXPECT_EQ(Global::PROMO_Q, 3);
    EXPECT_EQ(Global::PROMO_N, 5);
    EXPECT_EQ(Global::PROMO_R, 6);
    EXPECT_EQ(Global::PROMO_B, 7);
    EXPECT_EQ(Global::DOUBLE_PAWN_WHITE, 8);
    EXPECT_EQ(Global::DOUBLE_PAWN_BLACK, 9);
}

TEST(MoveWordTest, FiveFieldBuilderPacksDoublePush) {
    const Move e2e4 = F::makeMove(28, 12, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE);
    EXPECT_EQ(static_cast<std::int32_t>(e2e4), 8410892);
    // From the low end: origin 12, destination 28 * 64 = 0x700, piece 5 at bit 12 = 0x5000,
    // nothing for the capture, and type 8 at bit 20 = 0x800000. Together they make 0x80570C.
    EXPECT_EQ(e2e4, 0x80570Cu);
    expectFields(e2e4, {12, 28, 5, -1, 8, 0}, "e2e4");
}

TEST(MoveWordTest, OrderingValueSetsTopByteWithoutSignExtension) {
    const Move e2e4 = F::makeMove(28, 12, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE);
    const Move valued = F::setValue(e2e4, 200);
    // 200 sets the highest bit of the word, so it is negative as a signed number. getValue must
    // still give 200; a shift that carried the sign down would give -56.
    EXPECT_EQ(static_cast<std::int32_t>(valued), -931113204);
    EXPECT_LT(static_cast<std::int32_t>(valued), 0);
    expectFields(valued, {12, 28, 5, -1, 8, 200}, "value 200");

    // setValue ORs: a value already present is not cleared.
    EXPECT_EQ(F::getValue(F::setValue(F::setValue(e2e4, 3), 200)), 203);

    const Move top = F::setValue(e2e4, 255);
    expectFields(top, {12, 28, 5, -1, 8, 255}, "value 255");
}

TEST(MoveWordTest, WordZeroReadsAsRookA1ToA1) {
    // A capture is stored as its code plus one, so a zero field reads back as -1, nothing taken.
    // Without that shift, word 0 would claim to capture a white rook.
    expectFields(0, {0, 0, Global::wRook, -1, Global::ORDINARY_MOVE, 0}, "word 0");
}

// Every field combination in range reads back unchanged, with any ordering value on top:
// no field spills into a neighbour.
TEST(MoveWordTest, FieldsRoundTripWithoutOverlap) {
    // The lists take the ends of each range and some values between; 127 and 128 lie on either
    // side of the sign bit.
    const int squares[] = {0, 1, 7, 8, 27, 36, 56, 62, 63};
    const int values[] = {0, 1, 127, 128, 200, 255};
    for (int to : squares)
        for (int from : squares)
            for (int piece = 0; piece < 12; ++piece)
                for (int capture = -1; capture < 12; ++capture)
                    for (int type = 0; type <= 9; ++type)
                        for (int value : values) {
                            const Move m = F::setValue(F::makeMove(to, from, piece, capture, type), value);
                            const Fields got = read(m);
                            // A plain comparison keeps some 758,000 combinations from each running
                            // six assertions.
                            if (got.from != from || got.to != to || got.piece != piece || got.capture != capture ||
                                got.type != type || got.value != value) {
                                ADD_FAILURE() << "to " << to << " from " << from << " piece " << piece
                                              << " capture " << capture << " type " << type << " value " << value;
                                // Stops at the first mismatch, since one overlapping field would
                                // fail in a great many combinations.
                                return;
                            }
                        }
}

class MoveWordBoardTest : public BoardFixture {};

TEST_F(MoveWordBoardTest, BoardAwareBuilderDerivesPieceCaptureAndType) {
    struct Case {
        const char* label;
        const char* fen;
        int to, from;
        int piece, capture, type;
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // Castling is recognised from a king leaving its own home square by two files, whatever the
    // rights say; a rook, or a king on the other side's home square, gets an ordinary move. En
    // passant needs the square given in the FEN and has -1 as its capture, since the target is
    // empty. A pawn reaching the last rank becomes a queen.
    const std::vector<Case> cases = {
        {"e7xe8 promotes to a queen", "4r2k/4P3/8/8/8/8/8/K7 w - - 0 1", 60, 52, Global::wPawn, Global::bRook,
         Global::PROMO_Q},
        {"e5xd6 en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 43, 36, Global::wPawn, -1,
         Global::EN_PASSANT_CAP},
        {"Ke1-c1 without castle rights", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 2, 4, Global::wKing, -1,
         Global::LONG_CASTLE},
        {"Ke1-g1 without castle rights", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 6, 4, Global::wKing, -1,
         Global::SHORT_CASTLE},
        {"Ke1-f1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 5, 4, Global::wKing, -1, Global::ORDINARY_MOVE},
        {"rook e1-c1", "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", 2, 4, Global::wRook, -1, Global::ORDINARY_MOVE},
        {"white king off e1 moving two files", "4k3/8/8/8/8/8/8/3K4 w - - 0 1", 5, 3, Global::wKing, -1,
         Global::ORDINARY_MOVE},
        {"black king on e1 to c1", "8/8/8/8/8/8/8/K3k3 b - - 0 1", 2, 4, Global::bKing, -1,
         Global::ORDINARY_MOVE},
        {"Ke8-c8", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", 58, 60, Global::bKing, -1, Global::LONG_CASTLE},
        {"Ke8-g8", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", 62, 60, Global::bKing, -1, Global::SHORT_CASTLE},
        {"white king on e8 to g8", "4K3/8/8/8/8/8/8/k7 w - - 0 1", 62, 60, Global::wKing, -1,
         Global::ORDINARY_MOVE},
        {"e2-e4", start, 28, 12, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE},
        {"e2-e3", start, 20, 12, Global::wPawn, -1, Global::ORDINARY_MOVE},
        {"e7-e5", start, 36, 52, Global::bPawn, -1, Global::DOUBLE_PAWN_BLACK},
        {"e7-e6", start, 44, 52, Global::bPawn, -1, Global::ORDINARY_MOVE},
        {"knight g1-f3", start, 21, 6, Global::wKnight, -1, Global::ORDINARY_MOVE},
        {"e4xd5 captures a knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", 35, 28, Global::wPawn, Global::bKnight,
         Global::ORDINARY_MOVE},
        {"e2-e1 promotes", "4k3/8/8/8/8/8/4p3/K7 b - - 0 1", 4, 12, Global::bPawn, -1, Global::PROMO_Q},
        {"e2xd1 promotes with capture", "4k3/8/8/8/8/8/4p3/K2R4 b - - 0 1", 3, 12, Global::bPawn,
         Global::wRook, Global::PROMO_Q},
        {"e4xd3 en passant", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 19, 28, Global::bPawn, -1,
         Global::EN_PASSANT_CAP},
        {"e5xd6 with no en passant square", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", 43, 36, Global::wPawn, -1,
         Global::ORDINARY_MOVE},
    };
    for (const Case& c : cases) {
        b.acceptFen(c.fen);
        const Move move = F::makeMove(c.to, c.from);
        expectFields(move, {c.from, c.to, c.piece, c.capture, c.type, 0}, c.label);
        // Both builders must give the same word bit for bit, or comparing moves from the two
        // sources would fail.
        EXPECT_EQ(move, F::makeMove(c.to, c.from, c.piece, c.capture, c.type)) << c.label;
    }
}

TEST_F(MoveWordBoardTest, BoardAwareBuilderWordsFromWorkedExamples) {
    b.acceptFen("4r2k/4P3/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(static_cast<std::int32_t>(F::makeMove(60, 52)), 3628852);
    // Origin 52 = 0x34, destination 60 * 64 = 0xF00, pawn 0x5000, black rook stored as 6 + 1 = 7
    // at bit 16, and type 3 at bit 20.
    EXPECT_EQ(F::makeMove(60, 52), 0x375F34u);

    b.acceptFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    // Asserted first because the type of the next word depends on this square being set.
    ASSERT_EQ(b.getPassantB(), 43);
    EXPECT_EQ(static_cast<std::int32_t>(F::makeMove(43, 36)), 1071844);
    EXPECT_EQ(F::makeMove(43, 36), 0x105AE4u);

    b.acceptFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // With no rights left, type 4 in the word below must come from the king's step e1 to c1 alone.
    ASSERT_EQ(b.wCastle, Global::NO_CASTLE);
    EXPECT_EQ(static_cast<std::int32_t>(F::makeMove(2, 4)), 4210820);
    EXPECT_EQ(F::makeMove(2, 4), 0x404084u);
}

TEST_F(MoveWordBoardTest, BoardAwareBuilderRejectsSquaresOffTheBoard) {
    // A square has six bits, so 64 would spill into the next field: as a destination, 64 * 64 =
    // 4096 is the lowest bit of the piece.
    EXPECT_THROW(F::makeMove(64, 12), std::out_of_range);
    EXPECT_THROW(F::makeMove(28, -1), std::out_of_range);
    EXPECT_THROW(F::makeMove(28, 64), std::out_of_range);
}

}  // namespace
}  // namespace vexilo
