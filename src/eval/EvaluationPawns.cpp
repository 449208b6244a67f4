// Pawn-file words, pawn structure and passed pawns.
#include <bit>

#include "eval/Evaluation2.h"

namespace vexilo {

namespace {

constexpr std::size_t at(int sq) { return static_cast<std::size_t>(sq); }

}  // namespace

int Evaluation2::getWhitePawnFile() {
    const Bitboard pawns = chessBoard->whitepawns;
    int word = 0;
    for (int f = 0; f < 8; ++f) {
        const Bitboard onFile = pawns & Global::fileMasks[at(f)];
        const int rank = onFile != 0 ? std::countr_zero(onFile) >> 3 : 7;
        word |= rank << (3 * f);
    }
    return word;
}

int Evaluation2::getBlackPawnFile() {
    const Bitboard pawns = chessBoard->blackpawns;
    int word = 0;
    for (int f = 0; f < 8; ++f) {
        const Bitboard onFile = pawns & Global::fileMasks[at(f)];
        const int rank = onFile != 0 ? (63 - std::countl_zero(onFile)) >> 3 : 0;
        word |= rank << (3 * f);
    }
    return word;
}

void Evaluation2::bitToArrayWhitePawnFile(int word) {
    for (int f = 0; f < 8; ++f) wPawnFileVals[at(f)] = static_cast<std::uint8_t>((word >> (3 * f)) & 7);
}

void Evaluation2::bitToArrayBlackPawnFile(int word) {
    for (int f = 0; f < 8; ++f) bPawnFileVals[at(f)] = static_cast<std::uint8_t>((word >> (3 * f)) & 7);
}

void Evaluation2::setPawnStructure() {
    const Board& board = *chessBoard;
    const std::uint64_t key = board.getPawnHash();
    // A pawnless position has key 0, the mark of an empty entry: it never uses the cache.
    const bool cached = key != 0;
    const int index = cached ? cacheIndex(key, *PawnTable) : 0;
    if (cached && PawnTable->hasPawnHash(index, key)) {
        const int white = PawnTable->getWPawnFile(index);
        const int black = PawnTable->getBPawnFile(index);
        bitToArrayWhitePawnFile(white);
        bitToArrayBlackPawnFile(black);
        pawnScore = PawnTable->getPawnValue(index);
        passedPawns = PawnTable->getPawnPassed(index);
        return;
    }
    const int white = getWhitePawnFile();
    const int black = getBlackPawnFile();
    bitToArrayWhitePawnFile(white);
    bitToArrayBlackPawnFile(black);
    pawnScore = getWPawnsScore2();
    pawnScore += getBPawnsScore2();
    passedPawns = getPassedPawnsBits();
    if (cached) PawnTable->addPawnHash(index, key, pawnScore, white, black, passedPawns);
}

int Evaluation2::getWPawnsScore2() {
    const Board& board = *chessBoard;
    const auto& piece = board.piece_in_square;
    int squares = 0, doubled = 0, isolated = 0, weak = 0;
    for (int f = 0; f < 8; ++f) {
        // 1. Isolated: no white pawn on a neighbouring file.
        const bool isolatedFile = (f == 0 || wPawnFileVals[at(f - 1)] == 7) && (f == 7 || wPawnFileVals[at(f + 1)] == 7);
        int j = 0;
        for (Bitboard pawns = board.whitepawns & Global::fileMasks[at(f)]; pawns != 0; pawns &= pawns - 1, ++j) {
            const int p = std::countr_zero(pawns);
            // 2.1-2.2 Square value, doubled and tripled pawns.
            squares -= wPawnVals[at(p)];
            if (j == 1) doubled += DOUBLED_PAWN;
            else if (j >= 2) doubled += TRIPLE_PAWN;
            // 2.3 An isolated pawn is never also weak.
            if (isolatedFile) {
                isolated += ISOLATED_PAWN;
                continue;
            }
            // 2.4 Defended by a pawn or attacked by one.
            if (WB[at(p)] != 0 || BB[at(p)] != 0) continue;
            // 2.5 The square ahead is free of own pawns and not held by Black's pawns.
            const int ahead = p + 8;
            if (piece.at(at(ahead)) != Global::wPawn && signedByte(BB.at(at(ahead))) <= signedByte(WB.at(at(ahead))))
                continue;
            // 2.6 From rank 4 up, a pawn two ranks back on a neighbouring file can come up.
            if ((p >> 3) >= 3) {
                if (f > 0 && piece.at(at(p - 17)) == Global::wPawn && piece.at(at(p - 9)) != Global::bPawn &&
                    signedByte(BB.at(at(p - 9))) <= signedByte(WB.at(at(p - 9))))
                    continue;
                if (f < 7 && piece.at(at(p - 15)) == Global::wPawn && piece.at(at(p - 7)) != Global::bPawn &&
                    signedByte(BB.at(at(p - 7))) <= signedByte(WB.at(at(p - 7))))
                    continue;
            }
            // 2.7 Weak, and more so on a file without black pawns.
            weak += WEAK_PAWN;
            if (bPawnFileVals[at(f)] == 0) weak += WEAK_OPEN_PAWN;
        }
    }
    return isolated + weak + doubled + squares;
}

int Evaluation2::getBPawnsScore2() {
    const Board& board = *chessBoard;
    const auto& piece = board.piece_in_square;
    int squares = 0, doubled = 0, isolated = 0, weak = 0;
    for (int f = 0; f < 8; ++f) {
        const bool isolatedFile = (f == 0 || bPawnFileVals[at(f - 1)] == 0) && (f == 7 || bPawnFileVals[at(f + 1)] == 0);
        int j = 0;
        for (Bitboard pawns = board.blackpawns & Global::fileMasks[at(f)]; pawns != 0; pawns &= pawns - 1, ++j) {
            const int p = std::countr_zero(pawns);
            squares += bPawnVals[at(p)];
            if (j == 1) doubled -= DOUBLED_PAWN;
            else if (j >= 2) doubled -= TRIPLE_PAWN;
            if (isolatedFile) {
                isolated -= ISOLATED_PAWN;
                continue;
            }
            if (BB[at(p)] != 0 || WB[at(p)] != 0) continue;
            const int ahead = p - 8;
            if (piece.at(at(ahead)) != Global::bPawn && signedByte(WB.at(at(ahead))) <= signedByte(BB.at(at(ahead))))
                continue;
            // From rank 5 down, a pawn two ranks behind on a neighbouring file can come up.
            if ((p >> 3) <= 4) {
                if (f > 0 && piece.at(at(p + 15)) == Global::bPawn && piece.at(at(p + 7)) != Global::wPawn &&
                    signedByte(WB.at(at(p + 7))) <= signedByte(BB.at(at(p + 7))))
                    continue;
                if (f < 7 && piece.at(at(p + 17)) == Global::bPawn && piece.at(at(p + 9)) != Global::wPawn &&
                    signedByte(WB.at(at(p + 9))) <= signedByte(BB.at(at(p + 9))))
                    continue;
            }
            weak -= WEAK_PAWN;
            if (wPawnFileVals[at(f)] == 7) weak -= WEAK_OPEN_PAWN;
        }
    }
    return isolated + weak + doubled + squares;
}

bool Evaluation2::isPassedPawn(int side, int square) {
    const Board& board = *chessBoard;
    if (side == -1) return (Global::whitePassedPawnMasks.at(at(square)) & board.blackpawns) == 0;
    return (Global::blackPassedPawnMasks.at(at(square)) & board.whitepawns) == 0;
}

Bitboard Evaluation2::getPassedPawnsBits() {
    const Board& board = *chessBoard;
    Bitboard passed = 0;
    for (Bitboard pawns = board.whitepawns; pawns != 0; pawns &= pawns - 1) {
        const int p = std::countr_zero(pawns);
        if (isPassedPawn(-1, p)) passed |= Global::set_Mask[at(p)];
    }
    for (Bitboard pawns = board.blackpawns; pawns != 0; pawns &= pawns - 1) {
        const int p = std::countr_zero(pawns);
        if (isPassedPawn(1, p)) passed |= Global::set_Mask[at(p)];
    }
    return passed;
}

int Evaluation2::GetWhitePassedPawnScore(Bitboard passed) {
    const Board& board = *chessBoard;
    const auto& piece = board.piece_in_square;
    const double e = endGameCoefficient;
    const Bitboard mine = passed & board.whitepawns;
    int result = 0;
    for (Bitboard pawns = mine; pawns != 0; pawns &= pawns - 1) {
        const int p = std::countr_zero(pawns);
        const int r = p >> 3, f = p & 7;
        // 1. Middle-game and end-game bonus blended by the coefficient.
        int s = truncate(-wPassedPawnBonus[at(r)] * (1 - e));
        s -= truncate(e * wPassedPawnBonusEndGame[at(r)]);
        // 2-3. Connected with a passed pawn on a neighbouring file, else protected or side by side.
        if (f > 0) {
            if ((mine & Global::fileMasks[at(f - 1)]) != 0)
                s = truncate(s - (CONNECTED_PASSED_BONUS * e + 10));
            else if (piece.at(at(p - 9)) == Global::wPawn || piece.at(at(p - 1)) == Global::wPawn)
                s = truncate(s - (PROTECTED_PASSED_BONUS * e + 5));
        }
        if (f < 7) {
            if ((mine & Global::fileMasks[at(f + 1)]) != 0)
                s = truncate(s - (CONNECTED_PASSED_BONUS * e + 10));
            else if (piece.at(at(p - 7)) == Global::wPawn || piece.at(at(p + 1)) == Global::wPawn)
                s = truncate(s - (PROTECTED_PASSED_BONUS * e + 5));
        }
        // 4. A rook of its own colour behind it.
        if ((Global::minus8[at(p)] & board.whiterooks & board.getMagicRookMoves(p)) != 0)
            s = truncate(s + 0.2 * s * e - 5);
        // 5-8. The square ahead: blocked, attacked, supported; the king close in the end game.
        const int a = p + 8;
        const int blocker = piece.at(at(a));
        if (blocker != Global::EMPTY) s = truncate(s * (blocker < 6 ? 0.8 : 0.6));
        if (BB.at(at(a)) != 0) s = truncate(s * 0.85);
        if (signedByte(WB.at(at(a))) > 15) s = truncate(s * 1.15);
        if (e >= 0.99 && (signedByte(WB[at(p)]) < 0 || signedByte(WB.at(at(a))) < 0)) s = truncate(s * 1.15);
        // 9. Far from the enemy king when little material is left.
        if (board.totalValue < 1200) s -= board.getDistance(bKingPos, p) * wPawnEnemyKingTropism[at(p)];
        // 10. A pawn of its own in front takes most of the bonus.
        if ((Global::plus8[at(p)] & board.whitepawns) != 0) s /= 3;
        result += s;
    }
    return result;
}

int Evaluation2::GetBlackPassedPawnScore(Bitboard passed) {
    const Board& board = *chessBoard;
    const auto& piece = board.piece_in_square;
    const double e = endGameCoefficient;
    const Bitboard mine = passed & board.blackpawns;
    int result = 0;
    for (Bitboard pawns = mine; pawns != 0; pawns &= pawns - 1) {
        const int p = std::countr_zero(pawns);
        const int r = p >> 3, f = p & 7;
        int s = truncate(bPassedPawnBonus[at(r)] * (1 - e));
        s += truncate(e * bPassedPawnBonusEndGame[at(r)]);
        if (f > 0) {
            if ((mine & Global::fileMasks[at(f - 1)]) != 0)
                s = truncate(s + (CONNECTED_PASSED_BONUS * e + 10));
            else if (piece.at(at(p + 7)) == Global::bPawn || piece.at(at(p - 1)) == Global::bPawn)
                s = truncate(s + (PROTECTED_PASSED_BONUS * e + 5));
        }
        if (f < 7) {
            if ((mine & Global::fileMasks[at(f + 1)]) != 0)
                s = truncate(s + (CONNECTED_PASSED_BONUS * e + 10));
            else if (piece.at(at(p + 9)) == Global::bPawn || piece.at(at(p + 1)) == Global::bPawn)
                s = truncate(s + (PROTECTED_PASSED_BONUS * e + 5));
        }
        if ((Global::plus8[at(p)] & board.blackrooks & board.getMagicRookMoves(p)) != 0)
            s = truncate(s + 0.2 * s * e + 5);
        const int a = p - 8;
        const int blocker = piece.at(at(a));
        if (blocker != Global::EMPTY) s = truncate(s * (blocker >= 6 ? 0.8 : 0.6));
        if (WB.at(at(a)) != 0) s = truncate(s * 0.85);
        if (signedByte(BB.at(at(a))) > 15) s = truncate(s * 1.15);
        if (e >= 0.99 && (signedByte(BB[at(p)]) < 0 || signedByte(BB.at(at(a))) < 0)) s = truncate(s * 1.15);
        if (board.totalValue < 1200) s += board.getDistance(wKingPos, p) * bPawnEnemyKingTropism[at(p)];
        if ((Global::minus8[at(p)] & board.blackpawns) != 0) s /= 3;
        result += s;
    }
    return result;
}

}  // namespace vexilo
