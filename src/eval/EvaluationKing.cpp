// King squares, king zones and king attacks; king safety while material is plentiful and
// the centralisation term of the end game. Black's point of view throughout: White's
// king safety is positive when White's king is in danger. The twins share one body over
// the colour; every offset, edge test and sign is the colour's own.
#include <bit>
#include <stdexcept>

#include "eval/Evaluation2.h"

namespace vexilo {

namespace {

constexpr int fileOf(int s) { return s & 7; }
constexpr int rankOf(int s) { return s >> 3; }

}  // namespace

template <bool White>
void Evaluation2::kingStep() {
    const Board& board = *chessBoard;
    const Bitboard king = White ? board.whiteking : board.blackking;
    if (king == 0) [[unlikely]]
        throw std::out_of_range(White ? "no white king on the board" : "no black king on the board");
    // 1. The king square.
    const int k = std::countr_zero(king);
    const int f = fileOf(k);
    const int r = rankOf(k);
    // 2. File class: the zone of files a-c, c-e, d-f or f-h.
    const int c = f <= 2 ? 0 : (f >= 5 ? 7 : f);
    // 3. The zone: the king's rank and the two ranks ahead of it on three files; none
    //    for a king on its seventh or eighth rank.
    if constexpr (White) {
        wKingPos = k;
        whiteKingZone = r <= 5 ? Global::wKingMask[static_cast<std::size_t>(c)] << (8 * r) : 0;
    } else {
        bKingPos = k;
        blackKingZone = r >= 2 ? Global::bKingMask[static_cast<std::size_t>(c)] >> (8 * (7 - r)) : 0;
    }
    // 4. The king attacks the squares next to it.
    AttackBytes& own = White ? WB : BB;
    for (Bitboard near = Helper->getKingPosition(k); near != 0; near &= near - 1)
        addAttack(own, std::countr_zero(near), KING_BIT);
}

void Evaluation2::setWKingEval() { kingStep<true>(); }
void Evaluation2::setBKingEval() { kingStep<false>(); }

template <bool White>
int Evaluation2::kingSafety() {
    const Board& board = *chessBoard;
    // 1. Nothing while both sides can still castle.
    if (board.wCastle > 1 && board.bCastle > 1) return 0;
    const int k = White ? wKingPos : bKingPos;
    const int f = fileOf(k);
    const int r = rankOf(k);
    const double e = endGameCoefficient;
    const AttackBytes& enemy = White ? BB : WB;
    const AttackBytes& own = White ? WB : BB;
    const Bitboard enemyPieces = White ? board.blackpieces : board.whitepieces;
    // "Ahead" is up for White and down for Black.
    constexpr int up = White ? 8 : -8;

    // 2. Pawn shield: own pawns in the zone, by their rank.
    int shield = 0;
    for (Bitboard pawns = White ? board.whitepawns & whiteKingZone : board.blackpawns & blackKingZone; pawns != 0;
         pawns &= pawns - 1) {
        const int rank = rankOf(std::countr_zero(pawns));
        shield += White ? whitePawnProtection[static_cast<std::size_t>(rank)]
                        : blackPawnProtection[static_cast<std::size_t>(rank)];
    }

    // 3. King attack, while the enemy has a queen and enough material is left.
    int attack = 0;
    if ((White ? board.blackqueen : board.whitequeen) != 0 && e <= 0.7) {
        unsigned pattern = 0;
        int count = 0;
        const auto byteAt = [](const AttackBytes& bytes, int s) { return bytes[static_cast<std::size_t>(s)]; };
        // A square next to the king counts when the enemy attacks it, and not with its
        // king; twice when the own king alone defends it.
        const auto near = [&](int s) {
            if (signedByte(byteAt(enemy, s)) <= 0) return false;
            pattern |= byteAt(enemy, s);
            count += byteAt(own, s) == 0x81 ? 2 : 1;
            return true;
        };
        const bool twoAhead = White ? r <= 5 : r >= 2;
        const bool oneAhead = White ? r <= 6 : r >= 1;
        const bool behind = White ? r > 0 : r < 7;
        // 3.2 Two ranks ahead: the kinds of attacker only.
        if (twoAhead) {
            if (f > 0) pattern |= byteAt(enemy, k + 2 * up - 1);
            if (f < 7) pattern |= byteAt(enemy, k + 2 * up + 1);
            pattern |= byteAt(enemy, k + 2 * up);
        }
        // 3.3 Beside and behind the king.
        if (f > 0) {
            near(k - 1);
            if (behind) near(k - up - 1);
        }
        if (f < 7) {
            near(k + 1);
            if (behind) near(k - up + 1);
        }
        if (behind) near(k - up);
        // 3.4 In front of the king, once more when an enemy piece stands there.
        if (oneAhead) {
            const auto front = [&](int s) {
                if (near(s) && (enemyPieces & Global::set_Mask[static_cast<std::size_t>(s)]) != 0) ++count;
            };
            front(k + up);
            if (f > 0) front(k + up - 1);
            if (f < 7) front(k + up + 1);
        }
        // 3.5 The index: squares, the king's own square, the kinds of attacker.
        const int index = count +
                          (White ? wKingAttackVal : bKingAttackVal)[static_cast<std::size_t>(k)] +
                          TABLE[static_cast<std::size_t>(pattern >> 3 & 31)];
        attack = kingSafetyEval[static_cast<std::size_t>(index)];
    }

    // 4. Open and half-open files around the king.
    const int first = f == 0 ? 0 : (f == 7 ? 5 : f - 1);
    int open = 0;
    for (int file = first; file < first + 3; ++file) {
        const bool noWhite = wPawnFileVals[static_cast<std::size_t>(file)] == 7;
        const bool noBlack = bPawnFileVals[static_cast<std::size_t>(file)] == 0;
        const bool noOwn = White ? noWhite : noBlack;
        const bool noEnemy = White ? noBlack : noWhite;
        if (noOwn && noEnemy)
            open += KING_PAWN_OPEN_FILE + ENEMY_KING_PAWN_OPEN_FILE;
        else if (noOwn)
            open += KING_PAWN_OPEN_FILE;
        else if (noEnemy)
            open += ENEMY_KING_PAWN_SEMI_OPEN;
    }

    // 5. The shield and the open files fade as material leaves the board; the attack
    //    does not.
    if constexpr (White)
        return attack + truncate((open - shield) * (1 - e));
    else
        return -attack + truncate((shield - open) * (1 - e));
}

int Evaluation2::getKingSafetyWhite() { return kingSafety<true>(); }
int Evaluation2::getKingSafetyBlack() { return kingSafety<false>(); }

int Evaluation2::getEndGameKing() {
    return kingVals[static_cast<std::size_t>(bKingPos)] - kingVals[static_cast<std::size_t>(wKingPos)];
}

}  // namespace vexilo
