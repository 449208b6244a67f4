#include <bit>

#include "board/Board.h"
#include "board/Magics.h"

namespace vexilo {

Bitboard Board::rotate90R(Bitboard occupancy) const {
    Bitboard r = 0;
    for (int s = 0; s < 64; ++s)
        if (occupancy & Global::set_Mask[s]) r |= Global::set_Mask[R90Update[s]];
    return r;
}

Bitboard Board::rotate45L(Bitboard occupancy) const {
    Bitboard r = 0;
    for (int i = 0; i < 64; ++i)
        if (occupancy & Global::set_Mask[L45Convert[i]]) r |= Global::set_Mask[i];
    return r;
}

Bitboard Board::rotate45R(Bitboard occupancy) const {
    Bitboard r = 0;
    for (int i = 0; i < 64; ++i)
        if (occupancy & Global::set_Mask[R45Convert[i]]) r |= Global::set_Mask[i];
    return r;
}

Bitboard Board::getConventionalRookMoves(int square, Bitboard occupancy) const {
    const int rank = static_cast<int>((occupancy >> ShiftRank[square]) & 0xFF);
    const int file = static_cast<int>((rotate90R(occupancy) >> ShiftFile[square]) & 0xFF);
    return Helper->getRooksRank2(square, rank) | Helper->getRooksFile2(square, file);
}

Bitboard Board::getConventionalBishopMoves(int square, Bitboard occupancy) const {
    const int diag1 = static_cast<int>((rotate45L(occupancy) >> ShiftL[square]) & 0xFF);
    const int diag2 = static_cast<int>((rotate45R(occupancy) >> ShiftR[square]) & 0xFF);
    return Helper->getDiag1Attack(square, diag1) | Helper->getDiag2Attack(square, diag2);
}

Bitboard Board::getRookMoves(int square, int type) const {
    Bitboard moves = 0;
    if (type != 2) moves |= Helper->getRooksRank2(square, static_cast<int>((bitboard >> ShiftRank[square]) & 0xFF));
    if (type != 1) moves |= Helper->getRooksFile2(square, static_cast<int>((Board90R >> ShiftFile[square]) & 0xFF));
    return moves;
}

Bitboard Board::getBishopMoves(int square, int type) const {
    const Bitboard diag1 = Helper->getDiag1Attack(square, static_cast<int>((Board45L >> ShiftL[square]) & 0xFF));
    const Bitboard diag2 = Helper->getDiag2Attack(square, static_cast<int>((Board45R >> ShiftR[square]) & 0xFF));
    if (type == 3) return diag1;
    if (type == 4) return diag2;
    return diag1 | diag2;
}

void Board::setBishopMasks() {
    for (int s = 0; s < 64; ++s) bMask[s] = getConventionalBishopMoves(s, 0) & 0x007E7E7E7E7E7E00ULL;
}

void Board::setRookMasks() {
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = s >> 3;
        Bitboard m = getConventionalRookMoves(s, 0);
        if (file <= 6) m &= ~Global::fileMasks[7];
        if (file >= 1) m &= ~Global::fileMasks[0];
        if (rank >= 1) m &= ~Global::rankMasks[0];
        if (rank <= 6) m &= ~Global::rankMasks[7];
        rMask[s] = m;
    }
}

void Board::setBishopMagics() {
    std::size_t size = 0;
    for (int s = 0; s < 64; ++s) {
        bMagics[s] = BISHOP_MAGICS[s];
        bishopShift[s] = std::popcount(bMask[s]);
        size += std::size_t{1} << bishopShift[s];
    }
    bishopRows.assign(size, 0);
    for (std::size_t s = 0, offset = 0; s < 64; ++s) {
        bishopTable[s] = bishopRows.data() + offset;
        offset += std::size_t{1} << bishopShift[s];
    }
}

void Board::setRookMagics() {
    std::size_t size = 0;
    for (int s = 0; s < 64; ++s) {
        rMagics[s] = ROOK_MAGICS[s];
        rookShift[s] = std::popcount(rMask[s]);
        size += std::size_t{1} << rookShift[s];
    }
    rookRows.assign(size, 0);
    for (std::size_t s = 0, offset = 0; s < 64; ++s) {
        rookTable[s] = rookRows.data() + offset;
        offset += std::size_t{1} << rookShift[s];
    }
}

void Board::populateBishopTables() {
    for (int s = 0; s < 64; ++s) {
        const Bitboard mask = bMask[s];
        Bitboard* row = bishopRows.data() + (bishopTable[s] - bishopRows.data());
        Bitboard subset = 0;
        do {  // every subset of the mask, by the carry-rippler
            row[(subset * bMagics[s]) >> (64 - bishopShift[s])] = getConventionalBishopMoves(s, subset);
            subset = (subset - mask) & mask;
        } while (subset != 0);
    }
}

void Board::populateRookTables() {
    for (int s = 0; s < 64; ++s) {
        const Bitboard mask = rMask[s];
        Bitboard* row = rookRows.data() + (rookTable[s] - rookRows.data());
        Bitboard subset = 0;
        do {
            row[(subset * rMagics[s]) >> (64 - rookShift[s])] = getConventionalRookMoves(s, subset);
            subset = (subset - mask) & mask;
        } while (subset != 0);
    }
}

}  // namespace vexilo
