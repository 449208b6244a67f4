#pragma once
// The king-move table and the castle-destination table, built once when the
// singleton is first requested and read-only afterwards. The instance is published
// only after both tables are filled.

#include <array>

#include "board/Global.h"

namespace vexilo {

class MoveHelper {
public:
    static MoveHelper& getInstance();

    Bitboard getKingPosition(int square) const { return KingMoveBoard[square]; }
    // occupancy: the 8 bits of a home rank, bit f for file f; the result holds bit 2 (c-file)
    // and/or bit 6 (g-file) where the occupancy allows castling that way.
    Bitboard getKingCastle(int occupancy) const { return kingCastleBoard.at(occupancy); }

    // Attack sets along one line of square s; pattern bit j is the occupancy of the j-th
    // square of the line (see each routine). The square itself is never in the result.
    Bitboard getRooksRank2(int square, int pattern) const;  // bit j = file j of the rank
    Bitboard getRooksFile2(int square, int pattern) const;  // bit j = rank j of the file
    Bitboard getDiag1Attack(int square, int pattern) const; // bit j from the a-file/rank-8 end
    Bitboard getDiag2Attack(int square, int pattern) const; // bit j from the a-file/rank-1 end

private:
    MoveHelper();
    void initKingBoard(std::array<Bitboard, 64>& table);
    void setKingCastle(int occupancy);

    std::array<Bitboard, 64> KingMoveBoard{};
    std::array<Bitboard, 256> kingCastleBoard{};
    static inline MoveHelper* INSTANCE = nullptr;
};

}  // namespace vexilo
