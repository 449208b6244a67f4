#pragma once
// Access for tests to the evaluator's term totals, king squares and zones and attack
// bytes, and to its piece and king routines one at a time. Evaluation2 declares this
// struct its friend; the accessors read, and the routines run exactly as getEval runs
// them (on the state the last evaluation left).

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "board/Board.h"
#include "eval/Evaluation2.h"
#include "search/SEE.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

struct EvalTermsInspector {
    using E = Evaluation2;

    // The totals the piece and king terms write, from Black's point of view.
    struct Totals {
        int centre, mobility, develop, castle, trapped, wkingSafety, bkingSafety, endKingSafety;
        int knightEval, queenEval, bishopEval, rookEval, finalScore;
    };
    static Totals totals() {
        return {E::centre,        E::mobility,   E::develop,   E::castle,     E::trapped,
                E::wkingSafety,   E::bkingSafety, E::endKingSafety, E::knightEval, E::queenEval,
                E::bishopEval,    E::rookEval,   E::finalScore};
    }

    static int material() { return E::material; }
    static int pawnScore() { return E::pawnScore; }
    static int passScore() { return E::passScore; }
    static int wKingPos() { return E::wKingPos; }
    static int bKingPos() { return E::bKingPos; }
    static Bitboard whiteKingZone() { return E::whiteKingZone; }
    static Bitboard blackKingZone() { return E::blackKingZone; }
    static std::uint8_t whiteByte(int sq) { return E::WB.at(static_cast<std::size_t>(sq)); }
    static std::uint8_t blackByte(int sq) { return E::BB.at(static_cast<std::size_t>(sq)); }
    static double coefficient() { return E::endGameCoefficient; }

    // One routine again, on the state the last evaluation left.
    static void setPawnAttack() { E::setPawnAttack(); }
    static int whiteKnights() { return E::getWKnightEval(); }
    static int blackKnights() { return E::getBKnightEval(); }
    static int whiteQueens() { return E::getWQueenEval(); }
    static int blackQueens() { return E::getBQueenEval(); }
    static int whiteBishops() { return E::getWBishopEval(); }
    static int blackBishops() { return E::getBBishopEval(); }
    static int whiteRooks() { return E::getWRookEval(); }
    static int blackRooks() { return E::getBRookEval(); }
    static int kingSafetyWhite() { return E::getKingSafetyWhite(); }
    static int kingSafetyBlack() { return E::getKingSafetyBlack(); }
};

// The engine objects start-up makes, with both caches emptied before each evaluation.
class EvalTermsFixture : public ::testing::Test {
protected:
    using EI = EvalTermsInspector;

    static void SetUpTestSuite() { Evaluation2::setUp(); }
    void SetUp() override { b.newGame(); }

    // Sets up fen and evaluates it afresh for side.
    int evaluate(std::string_view fen, int side = 1) {
        b.acceptFen(fen);
        return evaluateHere(side);
    }
    // Evaluates the board as it stands, afresh. A drawn material set is not evaluated
    // and would leave the totals of the evaluation before, so it fails the test.
    int evaluateHere(int side = 1) {
        if (b.GetRawMaterialScore() > 100000) ADD_FAILURE() << "drawn material set: nothing is evaluated";
        Evaluation2::clearEvalHash();
        Evaluation2::clearPawnHash();
        return Evaluation2::getEval(side);
    }

    Board& b = Board::getInstance();
    SEE s;
    Evaluation2 e;
    HistoryWriter w;
};

}  // namespace vexilo
