#pragma once
// Access to the evaluator's class-wide state and private steps for tests. Evaluation2
// declares this struct its friend.

#include <array>
#include <cstdint>
#include <string>

#include "eval/Evaluation2.h"

namespace vexilo {

struct EvalInspector {
    using E = Evaluation2;
    using Bytes = AttackBytes;

    // Totals of the last computing evaluation.
    static int material() { return E::material; }
    static int pawnScore() { return E::pawnScore; }
    static int passScore() { return E::passScore; }
    static int hungPenalty() { return E::hungPenalty; }
    static int tempo() { return E::tempo; }
    static int finalScore() { return E::finalScore; }
    static int wkingSafety() { return E::wkingSafety; }
    static int bkingSafety() { return E::bkingSafety; }
    static int endKingSafety() { return E::endKingSafety; }
    static double coefficient() { return E::endGameCoefficient; }
    static void setCoefficient(double e) { E::endGameCoefficient = e; }
    static std::array<std::string, 20> lines() { return E::termLines(); }
    static std::string formatCoefficient(double value) { return E::formatCoefficient(value); }
    static int truncate(double value) { return E::truncate(value); }

    // Attack bytes.
    static Bytes& WB() { return E::WB; }
    // The reference is writable, so a test can fill or clear the bytes directly before running a
    // step.
    static Bytes& BB() { return E::BB; }
    static void addAttack(Bytes& bytes, int sq, int kindBit) { E::addAttack(bytes, sq, kindBit); }
    static int signedByte(std::uint8_t b) { return E::signedByte(b); }

    // Steps.
    static int whiteHungPieces() { return E::whiteHungPieces(); }
    static int blackHungPieces() { return E::blackHungPieces(); }
    static int getWhitePawnFile() { return E::getWhitePawnFile(); }
    static int getBlackPawnFile() { return E::getBlackPawnFile(); }
    // The two arguments go to separate unpacking steps, white first, each given its packed value
    // unchanged.
    static void unpackPawnFiles(int white, int black) {
        E::bitToArrayWhitePawnFile(white);
        E::bitToArrayBlackPawnFile(black);
    }
    static const std::array<std::uint8_t, 8>& wPawnFileVals() { return E::wPawnFileVals; }
    static const std::array<std::uint8_t, 8>& bPawnFileVals() { return E::bPawnFileVals; }
    static int getWPawnsScore2() { return E::getWPawnsScore2(); }
    static int getBPawnsScore2() { return E::getBPawnsScore2(); }
    static Bitboard getPassedPawnsBits() { return E::getPassedPawnsBits(); }
    static int whitePassedScore(Bitboard passed) { return E::GetWhitePassedPawnScore(passed); }
    static int blackPassedScore(Bitboard passed) { return E::GetBlackPassedPawnScore(passed); }
    // Sets only the evaluator's copies of the king squares; no board is passed in or changed.
    static void setKings(int white, int black) {
        E::wKingPos = white;
        E::bKingPos = black;
    }
    static int endGameKing() { return E::getEndGameKing(); }
    static int kingSafetyWhite() { return E::getKingSafetyWhite(); }
    static int kingSafetyBlack() { return E::getKingSafetyBlack(); }
    // Both table accessors dereference the evaluator's pointer unchecked, so the tables must exist
    // before either is called. Changes made through the reference affect later lookups.
    static TransTable& evalTable() { return *E::EvalTable; }
    static TransTable& pawnTable() { return *E::PawnTable; }
};

}  // namespace vexilo
