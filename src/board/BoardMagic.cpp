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

// Type 1 gives the rank moves alone and type 2 the file moves alone; other values give both.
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

// The constant keeps the inner 36 squares. A blocker on the edge cannot shorten a ray that ends
// there, so leaving edges out halves the row for each square dropped. From a1 the mask is b2 to
// g7: 6 squares, 64 entries.
void Board::setBishopMasks() {
    for (int s = 0; s < 64; ++s) bMask[s] = getConventionalBishopMoves(s, 0) & 0x007E7E7E7E7E7E00ULL;
}

void Board::setRookMasks() {
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = s >> 3;
        Bitboard m = getConventionalRookMoves(s, 0);
        // An edge is dropped only when the rook is not standing on it, since a rook on that edge
        // slides along it. From a1 this leaves b1 to g1 and a2 to a7: 12 squares, 4096 entries.
        if (file <= 6) m &= ~Global::fileMasks[7];
        if (file >= 1) m &= ~Global::fileMasks[0];
        if (rank >= 1) m &= ~Global::rankMasks[0];
        if (rank <= 6) m &= ~Global::rankMasks[7];
        rMask[s] = m;
    }
}

namespace {

// Creates one empty row of 2^width entries per square, all rows in one block.
void allocateRows(const std::array<Bitboard, 64>& masks, std::array<int, 64>& widths,
                  std::vector<Bitboard>& rows, std::array<const Bitboard*, 64>& table) {
    std::size_t size = 0;
    for (int s = 0; s < 64; ++s) {
        widths[s] = std::popcount(masks[s]);
        size += std::size_t{1} << widths[s];
    }
    // The block gets its full size before pointers into it are taken; resizing it later would
    // leave the table pointers dangling.
    rows.assign(size, 0);
    for (std::size_t s = 0, offset = 0; s < 64; ++s) {
        table[s] = rows.data() + offset;
        offset += std::size_t{1} << widths[s];
    }
}

// The squares a slider on each square reaches along each of its four directions on an
// empty board; directions 0-1 run toward higher squares, 2-3 toward lower ones.
struct Rays {
    std::array<std::array<Bitboard, 64>, 4> ray{};
    explicit Rays(const std::array<std::array<int, 2>, 4>& steps) {
        for (int d = 0; d < 4; ++d)
            for (int s = 0; s < 64; ++s)
                for (int f = (s & 7) + steps[d][0], r = (s >> 3) + steps[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
                     f += steps[d][0], r += steps[d][1])
                    ray[d][s] |= Global::set_Mask[8 * r + f];
    }
    // The attack set under an occupancy: each ray up to and including its first
    // occupied square, the lowest square of an upward ray and the highest of a downward one.
    Bitboard attacks(int s, Bitboard occupancy) const {
        Bitboard result = 0;
        for (int d = 0; d < 2; ++d) {
            const Bitboard up = ray[d][s], blockersUp = up & occupancy;
            result |= blockersUp != 0 ? up ^ ray[d][std::countr_zero(blockersUp)] : up;
            const Bitboard down = ray[d + 2][s], blockersDown = down & occupancy;
            result |= blockersDown != 0 ? down ^ ray[d + 2][63 - std::countl_zero(blockersDown)] : down;
        }
        return result;
    }
};

// Stores the attack set of every subset of each square's mask at its magic index; the
// subsets are enumerated by the carry-rippler. The sets are those of the reference
// generators, computed from rays instead of rotated occupancies.
void populate(const std::array<Bitboard, 64>& masks, const std::array<Bitboard, 64>& magics,
              const std::array<int, 64>& widths, std::vector<Bitboard>& rows,
              const std::array<const Bitboard*, 64>& table, const Rays& rays) {
    for (int s = 0; s < 64; ++s) {
        Bitboard* row = rows.data() + (table[s] - rows.data());
        Bitboard subset = 0;
        do {
            row[(subset * magics[s]) >> (64 - widths[s])] = rays.attacks(s, subset);
            subset = (subset - masks[s]) & masks[s];
        } while (subset != 0);
    }
}

}  // namespace

// bishopShift receives the mask widths, so a lookup has to shift by 64 minus that number.
void Board::setBishopMagics() {
    bMagics = BISHOP_MAGICS;
    allocateRows(bMask, bishopShift, bishopRows, bishopTable);
}

void Board::setRookMagics() {
    rMagics = ROOK_MAGICS;
    allocateRows(rMask, rookShift, rookRows, rookTable);
}

void Board::populateBishopTables() {
    static constexpr std::array<std::array<int, 2>, 4> diagonals{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
    populate(bMask, bMagics, bishopShift, bishopRows, bishopTable, Rays(diagonals));
}

void Board::populateRookTables() {
    static constexpr std::array<std::array<int, 2>, 4> lines{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    populate(rMask, rMagics, rookShift, rookRows, rookTable, Rays(lines));
}

}  // namespace vexilo
