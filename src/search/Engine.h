#pragma once
// The searcher: its own move generation and ordering, check evasions, and the perft
// and divide counters. Move lists belong to the caller; the ordering keys of the list
// being generated live in moveOrder beside it and are sorted together with the moves.
// The history tables give quiet moves their keys.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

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

    // ---- Time control and console poll (EngineTime.cpp) ----
    // The deadline of a running search moves between these states.
    static constexpr int TIME_STATE_HAVE_1ST_MOVE = 0;
    static constexpr int TIME_STATE_FAIL_LOW = 1;
    static constexpr int TIME_STATE_FAIL_HIGH = 2;
    static constexpr int TIME_STATE_ITERATION_START = 3;
    // The longest stretch of search between two looks at the console and the clock.
    static constexpr std::int64_t POLL_MILLIS = 2;

    // Milliseconds of the monotonic clock (or of the clock a test installed).
    static std::int64_t now();
    // Replaces the clock; nullptr restores the monotonic one.
    static void setClock(std::int64_t (*clock)());

    // The budget set-up at the start of a search: allowances, deadline, the first poll,
    // the node rate guess and the infinite flag; clears stop and the console's stop.
    static void setTimeBudget(int time, int maxTime, bool infinite);
    static void GotoTimeState(int state);
    // Reads what the console holds and tests the deadline: false to stop searching.
    // "stop", a line starting with "quit" and the end of input stop the search; "isready"
    // is answered at once; every other line (and the "quit") is kept, in order, in the
    // console's queue of pending lines for the command loop.
    static bool timeLeft();
    // The poll as the searching nodes use it, quiescence and root pre-scoring included:
    // polls when the node count has reached nextTimeCheck; true once the search must end.
    static bool checkTime() {
        if (!stop && nodes >= nextTimeCheck && !timeLeft()) stop = true;
        return stop;
    }
    // After a "go infinite" whose search ended by itself: blocks until "stop", "quit"
    // or the end of input, handling other lines as the poll does. Returns at once when
    // the search already ended on one of them.
    static void waitForStop();
    // The console ended the last search ("stop", "quit" or the end of input).
    static bool stopRequested() { return consoleStop; }

private:
    friend struct EngineTimeAccess;
    // One console line read during a search; false when it ends the search.
    static bool consoleLine(const std::optional<std::string>& line);
    // Nodes until the next poll: about half the time left, at least a hundredth of a
    // second's worth of nodes, at most POLL_MILLIS worth.
    static std::int64_t pollSpacing(std::int64_t now);

    // Times in milliseconds of now(); the node counts of the running search.
    static inline std::int64_t startTime = 0;
    static inline std::int64_t searchTime = 0;
    static inline std::int64_t maximumTime = 0;
    static inline std::int64_t maximumRootGetAScoreTime = 0;
    static inline std::int64_t endTime = 0;
    static inline std::int64_t nodes = 0;
    static inline std::int64_t nps = 15;
    static inline std::int64_t nextTimeCheck = 0;
    static inline bool infiniteTimeControl = false;
    static inline bool stop = false;
    static inline bool consoleStop = false;
    static inline std::int64_t (*clockSource)() = nullptr;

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
