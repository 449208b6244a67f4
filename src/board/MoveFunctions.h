#pragma once
// The packed move word and its builders and readers. Pure arithmetic on the word;
// the board-aware builder alone reads the board (piece, capture, move type).
//
//  31      24 23  20 19     16 15  12 11    6 5     0
// +----------+------+---------+------+-------+-------+
// | ordering | type | capture | piece|  to   | from  |
// |  value   | 0..9 | code+1  | 0..11| 0..63 | 0..63 |
// +----------+------+---------+------+-------+-------+
// capture 0 means none (en passant included); the word 0 means "no move".

#include <cstdint>

namespace vexilo {

using Move = std::uint32_t;

class Board;

class MoveFunctions {
public:
    MoveFunctions();

    static constexpr int getFrom(Move move) { return static_cast<int>(move & 63); }
    static constexpr int getTo(Move move) { return static_cast<int>((move >> 6) & 63); }
    static constexpr int getPiece(Move move) { return static_cast<int>((move >> 12) & 15); }
    static constexpr int getCapture(Move move) { return static_cast<int>((move >> 16) & 15) - 1; }
    static constexpr int moveType(Move move) { return static_cast<int>((move >> 20) & 15); }
    static constexpr int getValue(Move move) { return static_cast<int>(move >> 24); }

    // ORs the value in; a value already present is not cleared.
    static constexpr Move setValue(Move move, int value) { return move | (static_cast<Move>(value) << 24); }

    // The destination comes first. capture is a piece code or -1; nothing is masked.
    static constexpr Move makeMove(int to, int from, int piece, int capture, int type) {
        return static_cast<Move>(from) | static_cast<Move>(to) << 6 | static_cast<Move>(piece) << 12 |
               static_cast<Move>(capture + 1) << 16 | static_cast<Move>(type) << 20;
    }

    // Derives piece, capture and type from the board: a king moving from its home square
    // two files is a castle, a pawn reaching the last rank a queen promotion, a pawn
    // arriving on the opponent's en passant square an en passant capture.
    static Move makeMove(int to, int from);

private:
    static inline Board* chessBoard = nullptr;
};

}  // namespace vexilo
