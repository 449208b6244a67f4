// Development and castle states, pawn attacks, trapped bishops and rooks, and the four
// piece terms. Every term is from Black's point of view; the White and Black routines
// share one body over the colour, so both walk their pieces and attack squares in
// ascending square order and fill the attack bytes in the same order.
#include <bit>
#include <cstdlib>

#include "eval/Evaluation2.h"

namespace vexilo {

namespace {

constexpr int fileOf(int s) { return s & 7; }
constexpr int rankOf(int s) { return s >> 3; }

}  // namespace

void Evaluation2::setDevelopmentBonus() {
    const Board& board = *chessBoard;
    // 1. A queen at home earns its side 20 while both sides can still castle.
    if (board.wCastle > 1 && board.bCastle > 1) {
        if (board.piece_in_square[3] == Global::wQueen) develop -= 20;
        if (board.piece_in_square[59] == Global::bQueen) develop += 20;
    }
    // 2. Castle states: having castled is worth most, keeping both rights more than one.
    castle -= castleStateValue(board.wCastle);
    castle += castleStateValue(board.bCastle);
}

int Evaluation2::castleStateValue(int state) {
    switch (state) {
        case Global::CASTLED: return 40;
        case Global::SHORT_CASTLE:
        case Global::LONG_CASTLE: return 10;
        case Global::BOTH_CASTLE: return 20;
        default: return 0;
    }
}

void Evaluation2::setPawnAttack() {
    const Board& board = *chessBoard;
    const Bitboard empty = ~board.bitboard;
    // 1. White pawns attack up-left (p + 7) and up-right (p + 9). The bytes are fresh:
    //    a square attacked once reads 1 and the pawn bit, twice 2 and the pawn bit.
    const Bitboard wLeft = (board.whitepawns & ~FILE_A) << 7, wRight = (board.whitepawns & ~FILE_H) << 9;
    noWhitePawns = std::popcount(board.whitepawns);
    centre -= centreControl(wLeft) + centreControl(wRight);
    WB.setPawns(wLeft, wRight);
    whitePawnAttacks = wLeft | wRight;
    // 2. White pawn mobility: the empty squares right in front of them.
    mobility -= PAWN_MOBILITY * std::popcount((board.whitepawns << 8) & empty);
    // 3. Black pawns attack down-left (p - 9) and down-right (p - 7).
    const Bitboard bLeft = (board.blackpawns & ~FILE_A) >> 9, bRight = (board.blackpawns & ~FILE_H) >> 7;
    noBlackPawns = std::popcount(board.blackpawns);
    centre += centreControl(bLeft) + centreControl(bRight);
    BB.setPawns(bLeft, bRight);
    blackPawnAttacks = bLeft | bRight;
    // 4. Black pawn mobility.
    mobility += PAWN_MOBILITY * std::popcount((board.blackpawns >> 8) & empty);
}

void Evaluation2::setTrapPenalties() {
    const Board& board = *chessBoard;
    const auto& at = board.piece_in_square;
    // 1. A bishop that took the rook pawn and is shut in by two pawns.
    if (at[48] == Global::wBishop && at[41] == Global::bPawn && at[50] == Global::bPawn) trapped += 150;
    if (at[55] == Global::wBishop && at[46] == Global::bPawn && at[53] == Global::bPawn) trapped += 150;
    if (at[15] == Global::bBishop && at[22] == Global::wPawn && at[13] == Global::wPawn) trapped -= 150;
    if (at[8] == Global::bBishop && at[17] == Global::wPawn && at[10] == Global::wPawn) trapped -= 150;
    // 2. A corner rook shut in by its own uncastled king; each corner counts once.
    if (board.wCastle == Global::NO_CASTLE) {
        if ((board.whiterooks & Global::wRookTrap[0]) != 0 && wKingPos >= 1 && wKingPos <= 3) trapped += 50;
        if ((board.whiterooks & Global::wRookTrap[1]) != 0 && (wKingPos == 5 || wKingPos == 6)) trapped += 50;
    }
    // 3. The same for Black.
    if (board.bCastle == Global::NO_CASTLE) {
        if ((board.blackrooks & Global::bRookTrap[0]) != 0 && bKingPos >= 57 && bKingPos <= 59) trapped -= 50;
        if ((board.blackrooks & Global::bRookTrap[1]) != 0 && (bKingPos == 61 || bKingPos == 62)) trapped -= 50;
    }
}

template <bool White, bool Knight>
int Evaluation2::walkAttacks(Bitboard attacks, int kindBit) {
    const Board& board = *chessBoard;
    AttackBytes& own = White ? WB : BB;
    Bitboard counted = attacks & ~(White ? board.whitepieces : board.blackpieces);
    // A knight does not count a square whose enemy byte has the pawn bit.
    if constexpr (Knight) counted &= ~(White ? BB : WB).plane(PAWN_PLANE);
    const int control = centreControl(attacks);
    centre += White ? -control : control;
    own.add(attacks, kindBit);
    return std::popcount(counted);
}

template <bool White>
int Evaluation2::knightTerm() {
    const Board& board = *chessBoard;
    constexpr int sign = White ? -1 : 1;
    const int enemyKing = White ? bKingPos : wKingPos;
    const auto& squareVals = White ? wKnightVals : bKnightVals;
    int result = 0;
    for (Bitboard pieces = White ? board.whiteknights : board.blackknights; pieces != 0; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        // 1. An undeveloped knight.
        if (rankOf(sq) == (White ? 0 : 7)) develop -= sign * BACKRANK_MINOR;
        // 2. Centre control, mobility and attacks.
        mobility += sign * KNIGHT_MOBILITY * walkAttacks<White, true>(board.getKnightMoves(sq), MINOR_BIT);
        // 3. Square table and nearness to the enemy king.
        result += sign * (squareVals[static_cast<std::size_t>(sq)] - board.getDistance(sq, enemyKing));
    }
    return result;
}

template <bool White>
int Evaluation2::queenTerm() {
    const Board& board = *chessBoard;
    constexpr int sign = White ? -1 : 1;
    const int enemyKing = White ? bKingPos : wKingPos;
    int result = 0;
    for (Bitboard pieces = White ? board.whitequeen : board.blackqueen; pieces != 0; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        mobility += sign * QUEEN_MOBILITY * walkAttacks<White, false>(board.getQueenMoves(sq), QUEEN_BIT);
        result -= sign * 3 * board.getDistance(sq, enemyKing);
    }
    return result;
}

template <bool White>
int Evaluation2::bishopTerm() {
    const Board& board = *chessBoard;
    constexpr int sign = White ? -1 : 1;
    const int enemyKing = White ? bKingPos : wKingPos;
    int result = 0;
    for (Bitboard pieces = White ? board.whitebishops : board.blackbishops; pieces != 0; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        if (rankOf(sq) == (White ? 0 : 7)) develop -= sign * BACKRANK_MINOR;
        mobility += sign * BISHOP_MOBILITY * walkAttacks<White, false>(board.getMagicBishopMoves(sq), MINOR_BIT);
        result -= sign * board.getDistance(sq, enemyKing);
    }
    return result;
}

template <bool White>
int Evaluation2::rookTerm() {
    const Board& board = *chessBoard;
    constexpr int sign = White ? -1 : 1;
    // The rank the rook attacks from (its seventh) and the enemy king's home rank.
    constexpr int seventh = White ? 6 : 1;
    constexpr int eighth = White ? 7 : 0;
    const int enemyKing = White ? bKingPos : wKingPos;
    const Bitboard queens = White ? board.whitequeen : board.blackqueen;
    const FileVals& ownFiles = White ? wPawnFileVals : bPawnFileVals;
    const FileVals& enemyFiles = White ? bPawnFileVals : wPawnFileVals;
    constexpr int ownEmpty = White ? 7 : 0;
    constexpr int enemyEmpty = White ? 0 : 7;
    int previousRank = -1;
    int previousFile = -1;
    int result = 0;
    for (Bitboard pieces = White ? board.whiterooks : board.blackrooks; pieces != 0; pieces &= pieces - 1) {
        const int sq = std::countr_zero(pieces);
        const int f = fileOf(sq);
        const int r = rankOf(sq);
        int steps = 0;
        // 1. The seventh rank against a king on its back rank, more with a second rook
        //    or a queen there.
        if (rankOf(enemyKing) == eighth && r == seventh) {
            steps += sign * ROOK_7TH_RANK;
            if (previousRank == seventh) steps += sign * DOUBLED_ROOKS_7TH;
            if ((queens & Global::rankMasks[static_cast<std::size_t>(seventh)]) != 0)
                steps += sign * QUEEN_ROOK_7TH_RANK;
        }
        // 2. A file without own pawns: beside the queen, doubled, open or half open,
        //    worth twice as much next to the enemy king's file.
        if (ownFiles[static_cast<std::size_t>(f)] == ownEmpty) {
            const int nearness = std::abs(f - fileOf(enemyKing)) <= 1 ? 2 : 1;
            const Bitboard fileQueens = queens & Global::fileMasks[static_cast<std::size_t>(f)];
            if (fileQueens != 0) {
                // Both colours compare with the lowest queen square of the file.
                const int queen = std::countr_zero(fileQueens);
                const bool inFront = White ? sq > queen : sq < queen;
                steps += sign * (inFront ? ROOK_IN_FRONT_QUEEN : ROOK_BEHIND_QUEEN);
            }
            if (previousFile == f) steps += sign * ROOK_DOUBLED * nearness;
            if (enemyFiles[static_cast<std::size_t>(f)] == enemyEmpty)
                steps += sign * ROOK_OPEN * nearness;
            else
                steps += sign * ROOK_SEMI * nearness;
        }
        // 3. Centre control, mobility, attacks and nearness to the enemy king.
        mobility += sign * ROOK_MOBILITY * walkAttacks<White, false>(board.getMagicRookMoves(sq), ROOK_BIT);
        result += steps - sign * board.getDistance(sq, enemyKing);
        // 4. This rook is the one before the next.
        previousRank = r;
        previousFile = f;
    }
    return result;
}

int Evaluation2::getWKnightEval() { return knightTerm<true>(); }
int Evaluation2::getBKnightEval() { return knightTerm<false>(); }
int Evaluation2::getWQueenEval() { return queenTerm<true>(); }
int Evaluation2::getBQueenEval() { return queenTerm<false>(); }
int Evaluation2::getWBishopEval() { return bishopTerm<true>(); }
int Evaluation2::getBBishopEval() { return bishopTerm<false>(); }
int Evaluation2::getWRookEval() { return rookTerm<true>(); }
int Evaluation2::getBRookEval() { return rookTerm<false>(); }

}  // namespace vexilo
