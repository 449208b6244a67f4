#pragma once
// The move phases of one node of the search: hash moves (with internal iterative
// deepening when there are none), mate killers or all evasions in check, good
// captures, killers, quiet moves, deferred losing captures. Owns the node's move list
// and its tried list; lives for one node. The board is as the node found it whenever
// next() is called.
//
// Regions of the move list: the hash moves and mate killers at 0 and 1; the captures
// at 0 .. captures-1, the losing ones gathered above deferred; the quiet moves from
// captures on; the killers at the top.

#include <array>
#include <cstdint>

#include "search/Engine.h"

namespace vexilo {

struct Engine::MovePicker {
    MovePicker(Engine& engine, int side, int depth, std::int64_t alpha, std::int64_t beta, bool inCheckFlag,
               int index)
        : engine(engine), side(side), depth(depth), alpha(alpha), beta(beta), inCheckFlag(inCheckFlag),
          index(index) {}

    // The next move to search and the phase it comes from; 0 once every phase has run.
    Move next(int& fromPhase);

    // The move of the first probe that hit, or the one internal iterative deepening
    // left; 0 when there is none. Known once the first move has been asked for.
    Move hashMove = 0;

private:
    bool isTried(Move move) const {
        for (int t = 0; t < triedCount; ++t)
            if (tried[t] == move) return true;
        return false;
    }
    void addTried(Move move) { tried[triedCount++] = move; }
    void enterHashPhase();
    void enterMateKillerPhase();
    void enterKillerPhase();
    bool goodCapture(Move move) const;

    Engine& engine;
    const int side;
    const int depth;
    const std::int64_t alpha, beta;
    const bool inCheckFlag;
    const int index;

    int phase = SEARCH_HASH;
    bool entered = false;
    int cursor = 0;      // next index to walk, walking down
    int low = 0;         // lowest index of the phase's region
    int captures = 0;    // captures at 0 .. captures-1
    int deferred = 0;    // losing captures at deferred+1 .. captures-1
    std::array<Move, 8> tried;
    int triedCount = 0;
    MoveList list;
};

}  // namespace vexilo
