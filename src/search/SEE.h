#pragma once
// Static exchange evaluation and the pin test on the live board. getSEE clears
// occupancy bits of the board while it works and always restores them before it
// returns; nothing else of the board is written.

namespace vexilo {

class Board;

class SEE {
public:
    SEE();

    // Material won by side (1 Black, anything else White) playing from -> to, both sides
    // then recapturing cheapest first while it pays. ep is the en passant target the
    // side may capture on, or -1.
    static int getSEE(int side, int to, int from, int ep);
    // Whether side's piece on from is pinned to its king and the move to `to` leaves the line.
    static bool isPinned(int side, int to, int from);

private:
    static inline Board* board = nullptr;
};

}  // namespace vexilo
