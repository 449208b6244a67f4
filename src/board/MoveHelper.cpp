#include "board/MoveHelper.h"

namespace vexilo {

MoveHelper& MoveHelper::getInstance() {
    if (INSTANCE == nullptr) INSTANCE = new MoveHelper();
    return *INSTANCE;
}

MoveHelper::MoveHelper() {
    initKingBoard(KingMoveBoard);
    for (int o = 0; o < 256; ++o) setKingCastle(o);
}

void MoveHelper::initKingBoard(std::array<Bitboard, 64>& table) {
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = s >> 3;
        Bitboard b = 0;
        if (rank > 0) {
            b |= Global::set_Mask[s - 8];
            if (file != 0) b |= Global::set_Mask[s - 9];
            if (file != 7) b |= Global::set_Mask[s - 7];
        }
        if (rank < 7) {
            b |= Global::set_Mask[s + 8];
            if (file != 0) b |= Global::set_Mask[s + 7];
            if (file != 7) b |= Global::set_Mask[s + 9];
        }
        if (file != 0) b |= Global::set_Mask[s - 1];
        if (file != 7) b |= Global::set_Mask[s + 1];
        table[s] = b;
    }
}

void MoveHelper::setKingCastle(int occupancy) {
    Bitboard b = 0;
    if ((occupancy & 0xF0) == 0x90) b |= 0x40;
    if ((occupancy & 0x1F) == 0x11) b |= 0x04;
    kingCastleBoard.at(occupancy) = b;
}

// Each routine walks away from the square in both directions of its line, adding every
// square passed and stopping right after a square whose pattern bit is set.

Bitboard MoveHelper::getRooksRank2(int square, int pattern) const {
    const int file = square & 7, base = square - file;
    Bitboard b = 0;
    for (int f = file + 1; f < 8; ++f) {
        b |= Global::set_Mask[base + f];
        if (pattern & (1 << f)) break;
    }
    for (int f = file - 1; f >= 0; --f) {
        b |= Global::set_Mask[base + f];
        if (pattern & (1 << f)) break;
    }
    return b;
}

Bitboard MoveHelper::getRooksFile2(int square, int pattern) const {
    const int file = square & 7, rank = square >> 3;
    Bitboard b = 0;
    for (int r = rank + 1; r < 8; ++r) {
        b |= Global::set_Mask[8 * r + file];
        if (pattern & (1 << r)) break;
    }
    for (int r = rank - 1; r >= 0; --r) {
        b |= Global::set_Mask[8 * r + file];
        if (pattern & (1 << r)) break;
    }
    return b;
}

Bitboard MoveHelper::getDiag1Attack(int square, int pattern) const {
    // Squares of the anti-diagonal are numbered from the end on the a-file or rank 8;
    // moving up-left (+7) lowers the number, moving down-right (-7) raises it.
    const int file = square & 7, rank = square >> 3;
    const int length = Global::Diag1Length[square];
    const int self = file < 7 - rank ? file : 7 - rank;
    pattern &= (1 << length) - 1;
    Bitboard b = 0;
    for (int j = self - 1, s = square + 7; j >= 0; --j, s += 7) {
        b |= Global::set_Mask[s];
        if (pattern & (1 << j)) break;
    }
    for (int j = self + 1, s = square - 7; j < length; ++j, s -= 7) {
        b |= Global::set_Mask[s];
        if (pattern & (1 << j)) break;
    }
    return b;
}

Bitboard MoveHelper::getDiag2Attack(int square, int pattern) const {
    // Squares of the diagonal are numbered from the end on the a-file or rank 1;
    // moving down-left (-9) lowers the number, moving up-right (+9) raises it.
    const int file = square & 7, rank = square >> 3;
    const int length = Global::Diag2Length[square];
    const int self = file < rank ? file : rank;
    pattern &= (1 << length) - 1;
    Bitboard b = 0;
    for (int j = self - 1, s = square - 9; j >= 0; --j, s -= 9) {
        b |= Global::set_Mask[s];
        if (pattern & (1 << j)) break;
    }
    for (int j = self + 1, s = square + 9; j < length; ++j, s += 9) {
        b |= Global::set_Mask[s];
        if (pattern & (1 << j)) break;
    }
    return b;
}

}  // namespace vexilo
