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
    (White ? WB : BB).add(Helper->getKingPosition(k), KING_BIT);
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
    const double e = endGameCoefficient;
    const AttackBytes& enemy = White ? BB : WB;
    const AttackBytes& own = White ? WB : BB;
    const Bitboard enemyPieces = White ? board.blackpieces : board.whitepieces;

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
        // 3.1 The king's square with its neighbours on its rank; the squares beside,
        //     behind and in front of the king; the three squares two ranks ahead. A rank
        //     beyond the board drops out of the shifts.
        const Bitboard kingBit = Bitboard{1} << k;
        const Bitboard row = kingBit | ((kingBit & ~FILE_A) >> 1) | ((kingBit & ~FILE_H) << 1);
        const Bitboard front = White ? row << 8 : row >> 8;
        const Bitboard twoAhead = White ? row << 16 : row >> 16;
        const Bitboard near = (row & ~kingBit) | front | (White ? row >> 8 : row << 8);
        // 3.2 A square next to the king counts when the enemy attacks it, and not with its
        //     king; twice when the own king alone defends it (byte 0x81), once more in
        //     front of the king when an enemy piece stands there.
        const Bitboard counted = near & enemy.positive();
        const Bitboard kingAlone = own.plane(0) & own.plane(KING_PLANE) &
                                   ~(own.plane(1) | own.plane(2) | own.plane(PAWN_PLANE) | own.plane(MINOR_PLANE) |
                                     own.plane(ROOK_PLANE) | own.plane(QUEEN_PLANE));
        const int count =
            std::popcount(counted) + std::popcount(counted & kingAlone) + std::popcount(counted & front & enemyPieces);
        // 3.3 The kinds of attacker, on the counted squares and the squares two ahead:
        //     bit 0 pawn, 1 minor, 2 rook, 3 queen, 4 king.
        const Bitboard seen = counted | twoAhead;
        unsigned pattern = 0;
        for (std::size_t kind = PAWN_PLANE; kind <= KING_PLANE; ++kind)
            pattern |= static_cast<unsigned>((enemy.plane(kind) & seen) != 0) << (kind - PAWN_PLANE);
        // 3.4 The index: squares, the king's own square, the kinds of attacker.
        const int index = count + (White ? wKingAttackVal : bKingAttackVal)[static_cast<std::size_t>(k)] +
                          TABLE[static_cast<std::size_t>(pattern)];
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
