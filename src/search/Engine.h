#pragma once
// The searcher: root search, node search and quiescence with their move phases, the
// clock and console poll, its own move generation and ordering, check evasions, and the
// perft and divide counters. The search state (node counts, time fields, transposition
// table, principal-variation table, killers, history) is class-wide and is changed only
// by a search, a new game and the Hash option; a search leaves the board one move on.
// Move lists belong to the caller; the ordering keys of the list being generated live
// in moveOrder beside it and are sorted together with the moves.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "board/Board.h"
#include "board/MoveFunctions.h"
#include "board/MoveHelper.h"
#include "board/TransTable.h"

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

    // ---- Search: root, node search, quiescence, move phases (EngineRoot.cpp,
    //      EngineSearch.cpp, EngineQuies.cpp, EnginePhases.cpp) ----
    // Full window and the starting best score of a node.
    static constexpr std::int64_t VALUE_START = -21000, ALPHA_START = -21000, BETA_START = 21000;
    // Line terminators of the principal-variation table: both squares a1, which no real
    // move has. They say why a line ends (a table cut, a stand pat, a draw at the root
    // or in the search, a mate) and never reach the printed line, which holds moves only.
    static constexpr Move TT_PV = 0x1000, STANDPAT_PV = 0x2000, ROOTDRAW_PV = 0x3000, SEARCHDRAW_PV = 0x4000,
                          MATE_PV = 0x5000;
    // Move phases of a node, in the order they run.
    static constexpr int SEARCH_HASH = 1, MATE_KILLER = 2, GOOD_CAPTURES = 3, KILLER_MOVES = 4, NON_CAPS = 5,
                         BAD_CAPS = 6, SEARCH_END = 7;
    static constexpr bool PERFT_ENABLED = false;
    // Plies of the principal-variation table and the search line; a node this far below
    // the root stands pat instead of searching on.
    static constexpr int MAX_PLY = 64;
    static constexpr int HORIZON_PLY = MAX_PLY - 1;
    static constexpr int KILLER_ROWS = 100;

    // Searches the board's position, prints an "info depth" line per iteration, plays
    // the move found (recorded as a game move) and returns its UCI text; "0000" with
    // the board unchanged when the side to move has no legal move.
    // The pre-scoring of the root moves stops at scoringTime (the maximum time when it
    // is less).
    std::string search(int searchTime, int maximumTime, int depth, bool infinite, int scoringTime = 0);
    // A new, empty transposition table of Global::HASHSIZE indexes.
    static void resetHash();

    std::int64_t Max(int side, int depth, std::int64_t alpha, std::int64_t beta, bool noNull, bool inCheckFlag,
                     bool noPrune, bool noHashCut);
    std::int64_t Quies(int side, int qply, std::int64_t alpha, std::int64_t beta);
    // Ends the line of the current node's row with a terminator code.
    static void SavePV(Move code);
    // Whether a stored killer is playable here as a quiet move of side.
    bool verifyKiller(int side, Move move) const;

    // Text of the info line: " score cp N" or " score mate N" for a root score; and
    // whether a word is a terminator code.
    static std::string scoreText(std::int64_t score);
    static constexpr bool isTerminator(Move word) { return (word & 0xFFF) == 0; }

    // Search state kept between searches, for the command loop and tests.
    static std::int64_t getNodes() { return nodes; }
    static const TransTable& getHashTable() { return *HashTable; }
    static Move killerMove(int ply, int slot) { return killerMoves.at(ply).at(slot); }
    static Move pvEntry(int row, int column) { return PV.at(row).at(column); }
    static int pvLength(int row) { return lengthPV.at(row); }
    static int historyCount(int side, int from, int to) { return historyKey(side, from, to); }

private:
    struct MovePicker;
    friend struct SearchAccess;

    // The killer and history updates at a cut-off (and history for an exact best move).
    static void updateKillers(Move move, std::int64_t score);
    static void updateHistory(int side, Move move);
    // A move read from the table or from the last line: whether it fits the board
    // (its piece on its square, the side's colour, the capture as recorded), so that a
    // stale word or a key collision can never be made on the board.
    bool hashMoveFits(int side, Move move) const;
    // The node at the horizon: the static score, ending the line when it lies inside.
    std::int64_t standPatAtHorizon(int side, std::int64_t alpha, std::int64_t beta);
    // Row p-1 takes the move into this node and the child's row from column p on.
    static void copyLineUp();
    // The root: the moves of the side, pre-scored, with draw flags in bit 0 of keys.
    int rootMoves(int side, MoveList& list, std::array<int, MOVE_LIST_SIZE>& keys, int scoringTime);
    void replayLine();
    // "info depth D score S time T nodes N nps R pv M...": the best move and, when row 0
    // is its own line, the legal moves of that line up to its terminator.
    std::string infoLine(int depth, std::int64_t score, Move best);

    static inline std::int64_t hashnodes = 0;
    static inline int thisDepth = 0;
    static inline int ancient = 0;
    static inline std::unique_ptr<TransTable> HashTable{};
    // Triangular table: row r holds the line from ply r, its terminator at lengthPV[r].
    static inline std::array<std::array<Move, MAX_PLY>, MAX_PLY> PV{};
    static inline std::array<int, MAX_PLY> lengthPV{};
    // Per ply: slot 0 the newest killer, slot 1 the one before.
    static inline std::array<std::array<Move, 2>, KILLER_ROWS> killerMoves{};

public:
    // ---- Time control and console poll (EngineTime.cpp) ----
    // The deadline of a running search moves between these states.
    static constexpr int TIME_STATE_HAVE_1ST_MOVE = 0;
    static constexpr int TIME_STATE_FAIL_LOW = 1;
    static constexpr int TIME_STATE_FAIL_HIGH = 2;
    static constexpr int TIME_STATE_ITERATION_START = 3;
    // The longest stretch of search between two looks at the console and the clock: a
    // millisecond at the rate the search has shown, and never more than POLL_NODES.
    static constexpr std::int64_t POLL_MILLIS = 1;
    static constexpr std::int64_t POLL_NODES = 1000;
    // The console is asked at most this often (real time, microseconds).
    static constexpr std::int64_t CONSOLE_MICROS = 100;

    // Milliseconds of the monotonic clock (or of the clock a test installed), and
    // microseconds of the same clock.
    static std::int64_t now();
    static std::int64_t nowMicros();
    // Replaces the clock; nullptr restores the monotonic one.
    static void setClock(std::int64_t (*clock)());

    // The budget set-up at the start of a search: allowances, deadline, the first poll,
    // the node rate guess and the infinite flag; clears stop and the console's stop.
    static void setTimeBudget(int time, int maxTime, bool infinite);
    static void GotoTimeState(int state);
    // Reads what the console holds and tests the deadline: false to stop searching.
    // "stop", a line starting with "quit" and the end of input stop the search; "isready"
    // is answered at once; every other line is kept, in order, in the console's queue of
    // pending lines for the command loop, and a "quit" goes to the head of that queue.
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
    // second's worth of nodes, at most POLL_MILLIS worth and POLL_NODES (pollCap).
    static std::int64_t pollSpacing(std::int64_t now);
    static std::int64_t pollCap(std::int64_t now);
    // Whether the console is due to be asked in a poll at these real microseconds.
    static bool consoleDue(std::int64_t micros);
    static std::int64_t realMicros();
    // now() at a reading of the real clock in microseconds (a test's clock when one is set).
    static std::int64_t millisAt(std::int64_t micros);

    // Times in milliseconds of now(); the node counts of the running search.
    static inline std::int64_t startTime = 0;
    static inline std::int64_t startMicros = 0;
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
    // Real microseconds of the last look at the console in this search.
    static inline std::int64_t consoleLook = 0;

private:
    // Unordered, the generators write the same moves without keys and leave them unsorted.
    template <bool White, bool Ordered = true> int generateCaptures(std::span<Move> list);
    template <bool White, bool Ordered = true> int generateMoves(std::span<Move> list, int start);
    // The captures and then the quiet moves of a side not in check, in the order found.
    int getUnorderedMoves(int side, std::span<Move> list);
    void Perft(int side, int depth);
    // The last ply of a perft; risky holds the squares (king and pinned pieces) whose moves
    // out of check may leave the king attacked.
    void perftLeaves(int side, std::span<const Move> list, bool check, Bitboard risky);
    template <typename Count>
    void perftMoves(int side, std::span<const Move> list, bool check, Bitboard risky, Count count);
    bool keptKingSafe(int side, Move move, bool check, Bitboard risky) const;
    [[noreturn]] static void noKing(int side);
    // The side's pieces that alone stand between its king and an enemy slider.
    Bitboard pinnedPieces(int side) const;
    // The squares strictly between a king and a slider on a shared line.
    static Bitboard squaresBetween(int king, int checker);

    // Generators write at most MOVE_LIST_SIZE moves, the size of the key array.
    static std::span<Move> bounded(std::span<Move> list) {
        return list.size() > MOVE_LIST_SIZE ? list.first(MOVE_LIST_SIZE) : list;
    }
    template <bool Ordered = true>
    static void add(std::span<Move> list, int& count, Move move, int key) {
        if (static_cast<std::size_t>(count) >= list.size()) throw std::out_of_range("move list full");
        list[count] = move;
        if constexpr (Ordered) moveOrder[count] = key;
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
