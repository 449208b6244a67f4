// Development and castle states, pawn attacks, traps and the four piece terms, on
// positions whose term values are worked out by hand.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "support/EvalTermsInspector.h"
#include "support/Squares.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

using Totals = EvalTermsInspector::Totals;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class EvalPiecesTest : public EvalTermsFixture {
protected:
    // How much one routine run again changes centre, mobility and develop.
    struct Delta {
        int centre, mobility, develop;
    };
    template <typename F>
    Delta delta(F routine) {
        const Totals before = EI::totals();
        routine();
        const Totals after = EI::totals();
        return {after.centre - before.centre, after.mobility - before.mobility, after.develop - before.develop};
    }
};

TEST_F(EvalPiecesTest, StartPositionNetsToZeroInEveryTerm) {
    evaluate(START_FEN);
    const Totals t = EI::totals();
    EXPECT_EQ(t.centre, 0);
    EXPECT_EQ(t.mobility, 0);
    EXPECT_EQ(t.develop, 0);
    EXPECT_EQ(t.castle, 0);
    EXPECT_EQ(t.trapped, 0);
    EXPECT_EQ(t.knightEval, 0);
    EXPECT_EQ(t.queenEval, 0);
    EXPECT_EQ(t.bishopEval, 0);
    EXPECT_EQ(t.rookEval, 0);
    EXPECT_EQ(t.wkingSafety, 0);
    EXPECT_EQ(t.bkingSafety, 0);
}

TEST_F(EvalPiecesTest, StartPositionPieceTermsOfEachColour) {
    evaluate(START_FEN);
    // Knights b1 and g1: 7 squares from e8 on a -2 square, each 9; rank 1 costs 20 each,
    // c3 and f3 are worth 1 each, a3, c3, f3 and h3 are 4 each.
    int knights = 0;
    const Delta d = delta([&] { knights = EI::whiteKnights(); });
    EXPECT_EQ(knights, 18);
    EXPECT_EQ(d.develop, 40);
    EXPECT_EQ(d.centre, -2);
    EXPECT_EQ(d.mobility, -16);
    EXPECT_EQ(EI::blackKnights(), -18);
    EXPECT_EQ(EI::whiteQueens(), 21);
    EXPECT_EQ(EI::blackQueens(), -21);
    EXPECT_EQ(EI::whiteBishops(), 14);
    EXPECT_EQ(EI::blackBishops(), -14);
    EXPECT_EQ(EI::whiteRooks(), 14);
    EXPECT_EQ(EI::blackRooks(), -14);
}

TEST_F(EvalPiecesTest, WhitePawnsAttackUpAndScoreCentreAndMobility) {
    // Without Black's pawns: c3 to f3 are attacked twice each (8), every pawn can
    // advance (16).
    evaluate("rnbqkbnr/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const Delta d = delta([] { EI::setPawnAttack(); });
    EXPECT_EQ(d.centre, -8);
    EXPECT_EQ(d.mobility, -16);
    // Two pawns attack b3, one a3.
    evaluate("4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
    EXPECT_EQ(EI::whiteByte(sq("b3")), 2 | Evaluation2::PAWN_BIT);
    EXPECT_EQ(EI::whiteByte(sq("a3")), 1 | Evaluation2::PAWN_BIT);
}

// Every byte the pawn step writes is the byte the pawns' attacks one by one make from
// zero: pawns on the edge files, pawns sharing a target, both colours, none.
TEST_F(EvalPiecesTest, PawnStepWritesEveryByteAsTheAttacksOneByOne) {
    const char* fens[] = {
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
        "4k3/p1p4p/1p6/P6P/1P4p1/2p5/P1P2P1P/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/3QK2N w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        evaluate(fen);
        std::array<std::uint8_t, 64> white{}, black{};
        const auto attack = [](std::array<std::uint8_t, 64>& bytes, int s) {
            bytes[static_cast<std::size_t>(s)] =
                static_cast<std::uint8_t>((bytes[static_cast<std::size_t>(s)] + 1) | Evaluation2::PAWN_BIT);
        };
        for (int s = 0; s < 64; ++s) {
            const int piece = b.piece_in_square[static_cast<std::size_t>(s)];
            if (piece == Global::wPawn && s % 8 != 0) attack(white, s + 7);
            if (piece == Global::wPawn && s % 8 != 7) attack(white, s + 9);
            if (piece == Global::bPawn && s % 8 != 0) attack(black, s - 9);
            if (piece == Global::bPawn && s % 8 != 7) attack(black, s - 7);
        }
        EI::setPawnAttack();
        for (int s = 0; s < 64; ++s) {
            EXPECT_EQ(EI::whiteByte(s), white[static_cast<std::size_t>(s)]) << s;
            EXPECT_EQ(EI::blackByte(s), black[static_cast<std::size_t>(s)]) << s;
        }
    }
}

TEST_F(EvalPiecesTest, CastleStatesAndQueenAtHome) {
    struct Case {
        const char* moves;
        int develop, castle;
    };
    // The first line: White has castled (-40) against Black's two rights (+20); the
    // queen-at-home term is off, so develop is only the minors still at home (White's
    // b1 and c1 +40, Black's c8, f8 and g8 -60). The second: both keep their rights, the
    // white queen at home earns -20, Black's queen has left d8.
    const Case cases[] = {
        {"e2e4 e7e5 g1f3 d8e7 f1c4 b8c6 e1g1", -20, -20},
        {"e2e4 e7e5 g1f3 d8e7 f1c4 b8c6 h2h3", -40, 0},
        // The h1 rook has moved: White keeps the long right alone (-10) against Black's two
        // (+20), and both can still castle, so the white queen at home counts.
        {"e2e4 e7e5 g1f3 d8e7 f1c4 b8c6 h1g1", -40, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        b.newGame();
        HistoryWriter::acceptMoves(c.moves);
        evaluateHere();
        EXPECT_EQ(EI::totals().develop, c.develop);
        EXPECT_EQ(EI::totals().castle, c.castle);
    }
}

TEST_F(EvalPiecesTest, KnightSkipsSquaresAnEnemyPawnGuardsBishopDoesNot) {
    struct Case {
        const char* fen;
        int result, centre, mobility;
        bool knight;
    };
    // Knight c3 reaches b1 d1 a2 e2 a4 e4 b5 d5; the pawn on e6 guards d5. Bishop b3
    // reaches a2 c2 d1 a4 c4 d5 e6 and counts d5 all the same. (The h2 pawns keep the
    // material from the drawn sets, which are not evaluated.)
    const Case cases[] = {
        {"4k3/8/4p3/8/8/2N5/7P/4K3 w - - 0 1", 1, -10, -28, true},
        {"4k3/8/8/8/8/2N5/7P/4K3 w - - 0 1", 1, -10, -32, true},
        {"4k3/8/4p3/8/8/1B6/7P/4K3 w - - 0 1", 5, -7, -28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        evaluate(c.fen);
        int result = 0;
        const Delta d = delta([&] { result = c.knight ? EI::whiteKnights() : EI::whiteBishops(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(d.centre, c.centre);
        EXPECT_EQ(d.mobility, c.mobility);
    }
    // The guarded square still carries the knight's attack.
    evaluate("4k3/8/4p3/8/8/2N5/7P/4K3 w - - 0 1");
    EXPECT_EQ(EI::whiteByte(sq("d5")), 1 | Evaluation2::MINOR_BIT);
}

// A square with eight white attacks carries into its pawn bit: the knight on e7 then
// reads d5 by that bit, not by whether a pawn guards it. Knights b4 b6 c3 e3 f4 f6 and
// the king d4 attack d5, with the pawn c4 (the carry clears the pawn bit) or with a
// seventh knight on c7 (the carry sets it).
TEST_F(EvalPiecesTest, KnightReadsThePawnBitAfterACarry) {
    struct Case {
        const char* fen;
        bool pawnBit;
        int mobility;
    };
    const Case cases[] = {
        {"4k3/4n3/1N3N2/8/1NPK1N2/2N1N3/7P/8 b - - 0 1", false, 6 * Evaluation2::KNIGHT_MOBILITY},
        {"4k3/2N1n3/1N3N2/8/1N1K1N2/2N1N3/7P/8 b - - 0 1", true, 5 * Evaluation2::KNIGHT_MOBILITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        evaluate(c.fen);
        EXPECT_EQ((EI::whiteByte(sq("d5")) & Evaluation2::PAWN_BIT) != 0, c.pawnBit);
        const Delta d = delta([] { EI::blackKnights(); });
        EXPECT_EQ(d.mobility, c.mobility);
    }
}

TEST_F(EvalPiecesTest, TrappedBishopsAndRooks) {
    struct Case {
        const char* fen;
        int trapped;
    };
    const Case cases[] = {
        {"4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", 150},   // a7 shut in by b6 and c7
        {"4k3/B7/1p6/8/8/8/7P/4K3 w - - 0 1", 0},      // no pawn on c7
        {"4k3/5p1B/6p1/8/8/8/8/4K3 w - - 0 1", 150},   // h7 shut in by g6 and f7
        {"4k3/8/8/8/8/1P6/b1P5/4K3 w - - 0 1", -150},  // Black's a2 bishop
        {"4k3/8/8/8/8/8/8/5K1R w - - 0 1", 50},        // king f1 shuts in the h1 rook
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0},         // from e1 it does not
        {"4k3/8/8/8/8/8/6R1/5K1R w - - 0 1", 50},      // two rooks in one corner count once
        {"4k3/8/8/8/8/8/8/R1K5 w - - 0 1", 50},        // queen side: king c1, rook a1
        {"rk6/8/8/8/8/8/8/4K3 w - - 0 1", -50},        // Black: king b8, rook a8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        evaluate(c.fen);
        EXPECT_EQ(EI::totals().trapped, c.trapped);
    }
    // A king that has castled does not shut its rook in: g1 and h1 after O-O and Rh1.
    b.acceptFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    HistoryWriter::acceptMoves("e1g1 e8e7 f1h1");
    evaluateHere();
    EXPECT_EQ(EI::totals().trapped, 0);
    evaluate("4k3/8/8/8/8/8/8/6KR w - - 0 1");
    EXPECT_EQ(EI::totals().trapped, 50);
}

TEST_F(EvalPiecesTest, RookFilesSeventhRankAndQueens) {
    struct Case {
        const char* fen;
        int rookEval;
    };
    const Case cases[] = {
        // d1 on a file without pawns next to the king's e-file: open 2 x -20, distance 7.
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", -33},
        // d1 on a file with a black pawn only: half open 2 x -10, distance 7.
        {"4k3/3p4/8/8/8/8/8/3RK3 w - - 0 1", -13},
        // d2 right after d1 on the same file: doubled -40, open -40, distance 6.
        {"4k3/8/8/8/8/8/3R4/3RK3 w - - 0 1", -33 - 74},
        // a7 with the king on h8 and a queen on d7: -35 - 100, distance 7 (a2 stops the file step).
        {"7k/R2Q4/8/8/8/8/P7/4K3 w - - 0 1", -128},
        // b7 after a7 on the seventh: -35 - 60 - 100, distance 6.
        {"7k/RR1Q4/8/8/8/8/PP6/4K3 w - - 0 1", -128 - 189},
        // d3 between queens d1 and d5: above the lower queen -25, open -40, distance 5.
        {"4k3/8/8/3Q4/8/3R4/8/3QK3 w - - 0 1", -60},
        // d1 below the queen on d3: behind it -12, open -40, distance 7.
        {"4k3/8/8/8/8/3Q4/8/3RK3 w - - 0 1", -45},
        // Black's d6 between d8 and d4: not below the lowest square d4, so +12; open +40,
        // distance 5. (White's rook between its queens scored the 25 instead.)
        {"3qk3/8/3r4/8/3q4/8/8/4K3 w - - 0 1", 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        evaluate(c.fen);
        EXPECT_EQ(EI::totals().rookEval, c.rookEval);
    }
}

// Every term of the colour mirror of a position is the negation of the original's,
// the two king safeties changing places, except where the rules themselves are not
// symmetric: a rook between two queens of its colour compares with the lower-numbered
// queen square for both colours.
class EvalMirrorTest : public EvalPiecesTest {
protected:
    // Each piece to the square of the mirrored rank, in the other colour; the castle
    // states change sides.
    void mirrorBoard() {
        const std::array<int, 64> mailbox = b.piece_in_square;
        for (int s = 0; s < 64; ++s)
            if (mailbox[static_cast<std::size_t>(s)] != Global::EMPTY) b.clearBoard(s);
        for (int s = 0; s < 64; ++s)
            if (const int piece = mailbox[static_cast<std::size_t>(s)]; piece != Global::EMPTY)
                b.setBoard(s ^ 56, (piece + 6) % 12);
        std::swap(b.wCastle, b.bCastle);
    }
    struct All {
        Totals t;
        int material, pawnScore, passScore;
    };
    All all() { return {EI::totals(), EI::material(), EI::pawnScore(), EI::passScore()}; }
};

TEST_F(EvalMirrorTest, EveryTermNegates) {
    const char* const fens[] = {
        START_FEN,
        "r5k1/5ppp/8/8/7q/8/5PPP/3Q1RK1 w - - 0 1",
        "r3k3/5ppp/8/8/7q/8/5PPP/3QK2R w K - 0 1",
        "rr4k1/2p5/8/RR6/8/7q/2P3n1/6K1 w - - 0 1",
        "rr6/2p5/n7/RR6/7q/4k3/2P5/6K1 w - - 0 1",
        "kq5r/ppp5/8/8/RR6/B3n3/2P5/6K1 w - - 0 1",
        "r5k1/5ppp/8/8/7q/6p1/5PPP/3Q1RK1 w - - 0 1",
        "rrbbnn2/8/8/4k3/RRBBNN2/8/P7/1K6 w - - 0 1",
        "8/7p/8/3k4/8/8/P7/4K3 w - - 0 1",
        "4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1",
        "4k3/5p1B/6p1/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/6R1/5K1R w - - 0 1",
        "4k3/8/8/8/8/8/8/R1K5 w - - 0 1",
        "7k/RR1Q4/8/8/8/8/PP6/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/3R4/3RK3 w - - 0 1",
        "4k3/8/4p3/8/8/2N5/7P/4K3 w - - 0 1",
        "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 1",
        "r4rk1/1b1nqppp/p3pn2/1pb5/3N4/P1N1P3/BP2QPPP/R1B2RK1 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        evaluate(fen);
        const All o = all();
        mirrorBoard();
        evaluateHere();
        const All m = all();
        EXPECT_EQ(m.t.centre, -o.t.centre);
        EXPECT_EQ(m.t.mobility, -o.t.mobility);
        EXPECT_EQ(m.t.develop, -o.t.develop);
        EXPECT_EQ(m.t.castle, -o.t.castle);
        EXPECT_EQ(m.t.trapped, -o.t.trapped);
        EXPECT_EQ(m.t.wkingSafety, -o.t.bkingSafety);
        EXPECT_EQ(m.t.bkingSafety, -o.t.wkingSafety);
        EXPECT_EQ(m.t.endKingSafety, -o.t.endKingSafety);
        EXPECT_EQ(m.t.knightEval, -o.t.knightEval);
        EXPECT_EQ(m.t.queenEval, -o.t.queenEval);
        EXPECT_EQ(m.t.bishopEval, -o.t.bishopEval);
        EXPECT_EQ(m.t.rookEval, -o.t.rookEval);
        EXPECT_EQ(m.material, -o.material);
        EXPECT_EQ(m.pawnScore, -o.pawnScore);
        EXPECT_EQ(m.passScore, -o.passScore);
    }
}

TEST_F(EvalMirrorTest, RookBetweenTwoQueensIsNotSymmetric) {
    // White's d3 rook is above d1, the lower queen: -25. Mirrored, Black's d6 rook is not
    // below d4, the lower queen: +12.
    evaluate("4k3/8/8/3Q4/8/3R4/8/3QK3 w - - 0 1");
    EXPECT_EQ(EI::totals().rookEval, -25 - 40 + 5);
    mirrorBoard();
    evaluateHere();
    EXPECT_EQ(EI::totals().rookEval, 12 + 40 - 5);
}

}  // namespace
}  // namespace vexilo
