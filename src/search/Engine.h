#pragma once
// The searcher: its own move generation and ordering, check evasions, and the perft
// and divide counters. Move lists belong to the caller; the ordering keys of the list
// being generated live in moveOrder beside it and are sorted together with the moves.
// The history tables give quiet moves their keys.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "board/Board.h"
#include "board/MoveFunctions.h"
#include "board/MoveHelper.h"

namespace vexilo {

class Engine {
public:
    // Room for every move a position can yield, even one set up with extra promoted
    // pieces; generators still refuse to write past the end of the list they are given.
    static constexpr int MOVE_LIST_SIZE = 256;
    using MoveList = std::array<Move, MOVE_LIST_SIZE>;

    Engine();

    bool inCheck(int side) const;
    // The square of the side's king (the lowest, should a set-up hold more); fails when
    // the side has none.
    int kingSquare(int side) const {
        const Bitboard king = side == 1 ? board.blackking : board.whiteking;
        if (king == 0) [[unlikely]]
            noKing(side);
        return Board::getPos(king);
    }
    int getCaptures(int side, std::span<Move> list);
    int getMoves(int side, std::span<Move> list, int start);
    int GetAllMoves(int side, std::span<Move> list) { return getMoves(side, list, getCaptures(side, list)); }
    bool isStaleMate(int side);
    int getCheckEscapes(int side, std::span<Move> list);

    // Stable sorts of list[start, end) into ascending key order.
    static void sortMoves(int start, int end, std::span<Move> list);
    static void sortCaps(int start, int end, std::span<Move> list);
    static void sortMoves(int start, int end, std::span<Move> list, std::span<int> scores);

    void PerftTest(int depth);
    void Divide(int depth);
    std::uint64_t getPerft() const { return perft; }

private:
    template <bool White> int generateCaptures(std::span<Move> list);
    template <bool White> int generateMoves(std::span<Move> list, int start);
    void Perft(int side, int depth);
    [[noreturn]] static void noKing(int side);
    // The side's pieces that alone stand between its king and an enemy slider.
    Bitboard pinnedPieces(int side) const;
    // The squares strictly between a king and a slider on a shared line.
    static Bitboard squaresBetween(int king, int checker);

    // Generators write at most MOVE_LIST_SIZE moves, the size of the key array.
    static std::span<Move> bounded(std::span<Move> list) {
        return list.size() > MOVE_LIST_SIZE ? list.first(MOVE_LIST_SIZE) : list;
    }
    static void add(std::span<Move> list, int& count, Move move, int key) {
        if (static_cast<std::size_t>(count) >= list.size()) throw std::out_of_range("move list full");
        list[count] = move;
        moveOrder[count] = key;
        ++count;
    }
    static int historyKey(int side, int from, int to) { return side == 1 ? Hist[from][to] : Hist2[from][to]; }

    Board& board;
    MoveHelper& Helper;
    std::uint64_t perft = 0;

    static inline std::array<int, MOVE_LIST_SIZE> moveOrder{};
    // History counts [from][to]: Hist for Black, Hist2 for White.
    static inline std::array<std::array<int, 64>, 64> Hist{};
    static inline std::array<std::array<int, 64>, 64> Hist2{};
};

}  // namespace vexilo
