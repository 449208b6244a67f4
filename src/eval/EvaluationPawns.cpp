// Pawn-file words, pawn structure and passed pawns.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "eval/Evaluation2.h"

namespace vexilo {

namespace {

constexpr std::size_t at(int sq) { return static_cast<std::size_t>(sq); }

// The eight 3-bit fields of a pawn-file word, field f into byte f: the fields are moved
// apart in halves, then in pairs, then one by one.
void unpackFiles(int word, std::array<std::uint8_t, 8>& files) {
    std::uint64_t t = static_cast<std::uint32_t>(word) & 0xFFFFFFU;
    t = (t & 0xFFFU) | (t & 0xFFF000U) << 20;
    t = (t & 0x0000003F0000003FULL) | (t & 0x00000FC000000FC0ULL) << 10;
    t = (t & 0x0007000700070007ULL) | (t & 0x0038003800380038ULL) << 5;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(files.data(), &t, sizeof t);
    } else {
        for (std::size_t f = 0; f < 8; ++f) files[f] = static_cast<std::uint8_t>(t >> (8 * f));
    }
}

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

void Evaluation2::bitToArrayWhitePawnFile(int word) { unpackFiles(word, wPawnFileVals); }

void Evaluation2::bitToArrayBlackPawnFile(int word) { unpackFiles(word, bPawnFileVals); }

void Evaluation2::setPawnStructure() {
    const Board& board = *chessBoard;
    const std::uint64_t key = board.getPawnHash();
    // A pawnless position has key 0, the mark of an empty entry: it never uses the cache.
    const bool cached = key != 0;
    const int index = cached ? PawnTable->index(key) : 0;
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

template <bool White>
int Evaluation2::pawnStructure() {
    const Board& board = *chessBoard;
    const auto& piece = board.piece_in_square;
    const AttackBytes& ours = White ? WB : BB;
    const AttackBytes& theirs = White ? BB : WB;
    const FileVals& ownFiles = White ? wPawnFileVals : bPawnFileVals;
    const FileVals& enemyFiles = White ? bPawnFileVals : wPawnFileVals;
    const auto& squareVals = White ? wPawnVals : bPawnVals;
    const Bitboard own = White ? board.whitepawns : board.blackpawns;
    // The file values that mark a file without pawns of the colour.
    const int ownNone = White ? 7 : 0, enemyNone = White ? 0 : 7;
    const int ownPawn = White ? Global::wPawn : Global::bPawn, enemyPawn = White ? Global::bPawn : Global::wPawn;
    const int up = White ? 8 : -8;
    // Squares with an attack byte of either side, and the squares the enemy holds: its
    // byte, read as signed, above the own one.
    const Bitboard attacked = ours.nonZero() | theirs.nonZero();
    const Bitboard held = theirs.greaterSigned(ours);
    const auto isHeld = [held](int sq) { return ((held >> sq) & 1) != 0; };
    // Penalties of the colour, counted positive; the sign comes at the end.
    int squares = 0, doubled = 0, isolated = 0, weak = 0;
    for (int f = 0; f < 8; ++f) {
        // 1. Isolated: no pawn of the colour on a neighbouring file.
        const bool isolatedFile =
            (f == 0 || ownFiles[at(f - 1)] == ownNone) && (f == 7 || ownFiles[at(f + 1)] == ownNone);
        int j = 0;
        for (Bitboard pawns = own & Global::fileMasks[at(f)]; pawns != 0; pawns &= pawns - 1, ++j) {
            const int p = std::countr_zero(pawns);
            // 2.1-2.2 Square value, doubled and tripled pawns.
            squares += squareVals[at(p)];
            if (j == 1) doubled += DOUBLED_PAWN;
            else if (j >= 2) doubled += TRIPLE_PAWN;
            // 2.3 An isolated pawn is never also weak.
            if (isolatedFile) {
                isolated += ISOLATED_PAWN;
                continue;
            }
            // 2.4 Defended by a pawn or attacked by one.
            if (((attacked >> p) & 1) != 0) continue;
            // 2.5 The square ahead is free of own pawns and not held by the enemy's pawns.
            //     (The board's square read throws for a square off the board.)
            const int ahead = p + up;
            if (piece.at(at(ahead)) != ownPawn && !isHeld(ahead)) continue;
            // 2.6 From the fourth rank on, a pawn two ranks back on a neighbouring file can
            //     come up beside it over a square the enemy's pawns do not hold.
            const auto canComeUp = [&](int back, int beside) {
                return piece.at(at(back)) == ownPawn && piece.at(at(beside)) != enemyPawn && !isHeld(beside);
            };
            if ((White ? p >> 3 : 7 - (p >> 3)) >= 3) {
                if (f > 0 && canComeUp(p - 2 * up - 1, p - up - 1)) continue;
                if (f < 7 && canComeUp(p - 2 * up + 1, p - up + 1)) continue;
            }
            // 2.7 Weak, and more so on a file without enemy pawns.
            weak += WEAK_PAWN;
            if (enemyFiles[at(f)] == enemyNone) weak += WEAK_OPEN_PAWN;
        }
    }
    // 3. Isolated + weak + doubled + square values, for Black's point of view.
    const int penalty = isolated + weak + doubled - squares;
    return White ? penalty : -penalty;
}

int Evaluation2::getWPawnsScore2() { return pawnStructure<true>(); }

int Evaluation2::getBPawnsScore2() { return pawnStructure<false>(); }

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

template <bool White>
int Evaluation2::passedPawnScore(Bitboard passed) {
    const Board& board = *chessBoard;
    const auto& piece = board.piece_in_square;
    const AttackBytes& ours = White ? WB : BB;
    const AttackBytes& theirs = White ? BB : WB;
    const auto& bonus = White ? wPassedPawnBonus : bPassedPawnBonus;
    const auto& bonusEndGame = White ? wPassedPawnBonusEndGame : bPassedPawnBonusEndGame;
    const auto& tropism = White ? wPawnEnemyKingTropism : bPawnEnemyKingTropism;
    const auto& behind = White ? Global::minus8 : Global::plus8;
    const auto& inFront = White ? Global::plus8 : Global::minus8;
    const Bitboard own = White ? board.whitepawns : board.blackpawns;
    const Bitboard rooks = White ? board.whiterooks : board.blackrooks;
    const int ownPawn = White ? Global::wPawn : Global::bPawn;
    const int enemyKing = White ? bKingPos : wKingPos;
    const int up = White ? 8 : -8;
    // Bonuses of the colour count against it from Black's point of view.
    const int sign = White ? -1 : 1;
    const double e = endGameCoefficient;
    // Bits of pawns no longer on the board are ignored.
    const Bitboard mine = passed & own;
    // Squares the enemy attacks; own bytes that read above 15 (a piece attacks, no king)
    // and below 0 (the king attacks).
    const Bitboard theirsAttacked = theirs.nonZero();
    const Bitboard oursKing = ours.plane(KING_PLANE);
    const Bitboard oursAbove15 =
        (ours.plane(MINOR_PLANE) | ours.plane(ROOK_PLANE) | ours.plane(QUEEN_PLANE)) & ~oursKing;
    int result = 0;
    for (Bitboard pawns = mine; pawns != 0; pawns &= pawns - 1) {
        const int p = std::countr_zero(pawns);
        const int r = p >> 3, f = p & 7;
        // 1. Middle-game and end-game bonus blended by the coefficient, truncated apart.
        int s = sign * truncate(bonus[at(r)] * (1 - e));
        s += sign * truncate(e * bonusEndGame[at(r)]);
        // 2-3. Connected with a passed pawn on a neighbouring file, else protected from
        //      behind or standing beside a pawn of its own.
        if (f > 0) {
            if ((mine & Global::fileMasks[at(f - 1)]) != 0)
                s = truncate(s + sign * (CONNECTED_PASSED_BONUS * e + 10));
            else if (piece.at(at(p - up - 1)) == ownPawn || piece.at(at(p - 1)) == ownPawn)
                s = truncate(s + sign * (PROTECTED_PASSED_BONUS * e + 5));
        }
        if (f < 7) {
            if ((mine & Global::fileMasks[at(f + 1)]) != 0)
                s = truncate(s + sign * (CONNECTED_PASSED_BONUS * e + 10));
            else if (piece.at(at(p - up + 1)) == ownPawn || piece.at(at(p + 1)) == ownPawn)
                s = truncate(s + sign * (PROTECTED_PASSED_BONUS * e + 5));
        }
        // 4. A rook of its own colour behind it: a fifth more times e, and 5.
        const Bitboard rooksBehind = behind[at(p)] & rooks;
        if (rooksBehind != 0 && (rooksBehind & board.getMagicRookMoves(p)) != 0)
            s = truncate(s + 0.2 * s * e + sign * 5);
        // 5-8. The square ahead: blocked, attacked, supported; the king close in the end game.
        //      (The board's square read throws for a square off the board.)
        const int a = p + up;
        const int blocker = piece.at(at(a));
        const auto has = [](Bitboard set, int sq) { return ((set >> sq) & 1) != 0; };
        if (blocker != Global::EMPTY) s = truncate(s * ((blocker < 6) == White ? 0.8 : 0.6));
        if (has(theirsAttacked, a)) s = truncate(s * 0.85);
        if (has(oursAbove15, a)) s = truncate(s * 1.15);
        if (e >= 0.99 && (has(oursKing, p) || has(oursKing, a))) s = truncate(s * 1.15);
        // 9. Far from the enemy king when little material is left.
        if (board.totalValue < 1200) s += sign * board.getDistance(enemyKing, p) * tropism[at(p)];
        // 10. A pawn of its own in front takes most of the bonus.
        if ((inFront[at(p)] & own) != 0) s /= 3;
        result += s;
    }
    return result;
}

int Evaluation2::GetWhitePassedPawnScore(Bitboard passed) { return passedPawnScore<true>(passed); }

int Evaluation2::GetBlackPassedPawnScore(Bitboard passed) { return passedPawnScore<false>(passed); }

}  // namespace vexilo
