/*
 * Exposes the board's keys, counters and lookup tables through static functions that take the
 * board as an argument, so no inspector object is needed. Table accessors index with at(), so a
 * bad index from a test raises an exception instead of reading stray memory. Values are returned
 * as copies, and a test has to ask again after a move to see the new state.
 */
#pragma once
// Read access to the board's private state for tests. Board declares this struct its
// friend; every accessor is a plain read.

#include <array>
#include <cstdint>

#include "board/Board.h"

namespace vexilo {

struct BoardInspector {
    // Zobrist keys and repetition list.
    static std::uint64_t pHash(const Board& b, int square, int piece) { return b.pHash.at(square).at(piece); }
    // fullKey mixes this in only when getTurn() is 1, so the same placement has different keys for
    // the two sides to move.
    static std::uint64_t bHashMove(const Board& b) { return b.bHashMove; }
    static int zorbistDepth(const Board& b) { return b.zorbistDepth; }
    static std::uint64_t pawnHash(const Board& b) { return b.pawnHash; }

    // En passant squares.
    static int passantW(const Board& b) { return b.passantW; }
    static int passantB(const Board& b) { return b.passantB; }
    // Being constexpr and tied to no board, these two can also be used in constant expressions.
    static constexpr int noPassantWhite() { return Board::NO_PASSANT_WHITE; }
    static constexpr int noPassantBlack() { return Board::NO_PASSANT_BLACK; }

    // Material corrections.
    static int materialAdjust(const Board& b) { return b.materialAdjust; }
    // The white count selects the row and the black count the column: two white queens against one
    // black reads row 2, entry 1. Swapping the arguments reads a different entry.
    static int queenAdjust(const Board& b, int white, int black) {
        return b.QueenMaterialAdjustArray.at(white).at(black);
    }
    static int whiteQueens(const Board& b) { return b.numberWhiteQueens; }
    static int blackQueens(const Board& b) { return b.numberBlackQueens; }

    // Magic tables.
    static Bitboard rookMask(const Board& b, int square) { return b.rMask.at(square); }
    static Bitboard bishopMask(const Board& b, int square) { return b.bMask.at(square); }
    static Bitboard rookMagic(const Board& b, int square) { return b.rMagics.at(square); }
    static Bitboard bishopMagic(const Board& b, int square) { return b.bMagics.at(square); }
    static int rookWidth(const Board& b, int square) { return b.rookShift.at(square); }
    static int bishopWidth(const Board& b, int square) { return b.bishopShift.at(square); }
    // The size is the element count of the whole table, not of one square's share.
    static std::size_t rookRowsSize(const Board& b) { return b.rookRows.size(); }
    static std::size_t bishopRowsSize(const Board& b) { return b.bishopRows.size(); }

    // Rotation maps.
    static int convert(const Board& b, int square) { return b.Convert.at(square); }
    static int r90Update(const Board& b, int square) { return b.R90Update.at(square); }

    // Pawn push tables.
    static Bitboard whitePawnMoveBoard(const Board& b, int square) { return b.WhitePawnMoveBoard.at(square); }
    static Bitboard blackPawnMoveBoard(const Board& b, int square) { return b.BlackPawnMoveBoard.at(square); }

    // Castle and en passant keys, repetition list and search line.
    static std::uint64_t wCastleHash(const Board& b, int state) { return b.wCastleHash.at(state); }
    // The state is the board's bCastle value used directly as an index, as fullKey does.
    static std::uint64_t bCastleHash(const Board& b, int state) { return b.bCastleHash.at(state); }
    // The slot is not a square: fullKey passes the en passant value modulo 9, and a caller must
    // reduce it the same way.
    static std::uint64_t passantHashW(const Board& b, int slot) { return b.passantHashW.at(slot); }
    static std::uint64_t passantHashB(const Board& b, int slot) { return b.passantHashB.at(slot); }
    static std::uint64_t zorbistHistory(const Board& b, int entry) { return b.zorbistHistory.at(entry); }
    static int lastReversableMove(const Board& b, int entry) { return b.lastReversableMove.at(entry); }
    static int currentMovesDepth(const Board& b) { return b.iCurrentMovesDepth; }
    static bool reversable(const Board& b) { return b.reversable; }
};

}  // namespace vexilo
