// The root search: budget and table set-up, the pre-scored root list, iterative
// deepening with the last line replayed into the table, the "info depth" line, and
// the chosen move played on the board.

#include <cmath>
#include <limits>

#include "search/Engine.h"
#include "uci/Console.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

namespace {

// The key of a root move left unscored by a stopped pre-scoring: below every score, and
// even, so it carries no draw flag.
constexpr int UNSCORED = std::numeric_limits<int>::min();

// Single-precision quotient truncated toward zero into the 32-bit range.
std::int64_t truncate32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void Engine::resetHash() {
    // The old table goes before the new one is made: only one is ever held.
    HashTable.reset();
    HashTable = std::make_unique<TransTable>(Global::HASHSIZE, TransTable::TRANSPOSITION);
}

std::string Engine::scoreText(std::int64_t score) {
    if (score > 10000) return " score mate " + std::to_string((20000 - score + 1) / 2);
    if (score < -10000) return " score mate " + std::to_string((-20000 - score) / 2);
    return " score cp " + std::to_string(score);
}

std::string Engine::infoLine(int depth, std::int64_t score, Move best) {
    const auto text = [](Move m) {
        return HistoryWriter::getUCIMove(MoveFunctions::getTo(m), MoveFunctions::getFrom(m), MoveFunctions::getPiece(m));
    };
    // Time and rate come from the microsecond clock, so that a search shorter than a
    // millisecond still shows its real rate.
    const std::int64_t micros = std::max<std::int64_t>(nowMicros() - startMicros, 1);
    const auto rate = static_cast<std::int64_t>(static_cast<double>(nodes) * 1e6 / static_cast<double>(micros));
    std::string line = "info depth " + std::to_string(depth) + scoreText(score) + " time " +
                       std::to_string(micros / 1000) + " nodes " + std::to_string(nodes) + " nps " +
                       std::to_string(rate) + " pv " + text(best);
    // Row 0 is printed only when it is the best move's own line; a row that another
    // root move (or an earlier search) wrote leaves the best move alone. The line ends
    // at its terminator, or at the first move that is not legal where it stands (a
    // line an earlier search left behind), so that only moves are printed.
    if (PV[0][0] != best) return line;
    Board& b = board;
    int side = b.getTurn();
    b.MakeMove(best, false);
    int made = 1;
    for (int l = 1; l < MAX_PLY; ++l) {
        const Move m = PV[0][l];
        side = -side;
        if (isTerminator(m) || !hashMoveFits(side, m)) break;
        b.MakeMove(m, false);
        ++made;
        if (inCheck(side)) break;
        line.append(" ").append(text(m));
    }
    while (made > 0) b.UnMake(PV[0][--made], false);
    return line;
}

void Engine::replayLine() {
    // The last line goes into the table as hash moves along the way: depth 0 and a
    // lower bound of -20000 never cut anything off.
    Board& b = board;
    int made = 0;
    for (int side = b.getTurn(); made < MAX_PLY - 1; side = -side) {
        const Move move = PV[0][made];
        if (isTerminator(move) || !hashMoveFits(side, move)) break;
        const std::uint64_t key = b.hashValue;
        HashTable->addHash(HashTable->index(key), key, move, -20000, 0, TransTable::HASH_BETA, false, ancient);
        b.MakeMove(move, false);
        ++made;
    }
    while (made > 0) b.UnMake(PV[0][--made], false);
}

int Engine::rootMoves(int side, MoveList& list, std::array<int, MOVE_LIST_SIZE>& keys, int scoringTime) {
    Board& b = board;
    int count = inCheck(side) ? getCheckEscapes(side, list) : GetAllMoves(side, list);
    thisDepth = 0;
    // Each move is scored by a quiescence search, or flagged in bit 0 as an immediate
    // draw: a third occurrence, the fifty-move limit, or stalemate. The scoring polls
    // the clock and the console like the search: once stopped, the moves not yet scored
    // (and the one whose scoring was cut) are only tested for legality and go below
    // every scored move, so the search plays the best move scored so far, or the first
    // legal one. Its deadline is its own.
    endTime = startTime + std::max<std::int64_t>(scoringTime, maximumTime);
    for (int i = count - 1; i >= 0; --i) {
        const Move move = list[i];
        const int repetition = b.MakeMove(move, true);
        if (inCheck(side)) {
            for (int j = i; j + 1 < count; ++j) {
                list[j] = list[j + 1];
                keys[j] = keys[j + 1];
            }
            --count;
        } else if (stop) {
            keys[i] = UNSCORED;
        } else if (repetition == 3 || b.getDraw() == 100 || isStaleMate(-side)) {
            keys[i] = 1;
        } else {
            const std::int64_t score = -Quies(-side, 1, -21000, 21000);
            --thisDepth;
            keys[i] = stop ? UNSCORED : static_cast<int>(score) & ~1;
        }
        b.UnMake(move, true);
    }
    endTime = startTime + searchTime;
    sortMoves(0, count, list, keys);
    return count;
}

std::string Engine::search(int time, int maxTime, int depth, bool infinite, int scoringTime) {
    Board& b = board;
    // 1. Budget, deadline and the first poll.
    setTimeBudget(time, maxTime, infinite);
    // 2. The table age follows the game: it changes every second ply.
    ancient = (b.getCount() / 2) % 8;
    // 3. History ages by a tenth each search and is forgotten every sixteen plies.
    for (auto* table : {&Hist, &Hist2})
        for (auto& row : *table)
            for (int& count : row) count = ancient == 7 ? 0 : count / 10;
    // 4. Killers of the first plies belong to the last search's positions.
    for (int ply = 0; ply < 25; ++ply) killerMoves[ply] = {0, 0};
    // 5-6. The root moves, pre-scored and sorted.
    const int side = b.getTurn();
    nodes = 0;
    hashnodes = 0;
    MoveList list;
    std::array<int, MOVE_LIST_SIZE> keys{};
    const int count = rootMoves(side, list, keys, scoringTime);
    if (count == 0) {
        Console::println(inCheck(side) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
        return "0000";
    }

    // 7. Iterative deepening from depth 2; a lower limit still runs that one iteration.
    const int limit = depth < 2 ? 2 : depth;
    Move bestMove = 0;
    bool haveBest = false;
    std::int64_t prevScore = 0;
    for (int k = 2;;) {
        // 7.1 A new iteration may take the first-move allowance.
        GotoTimeState(TIME_STATE_ITERATION_START);
        if (!timeLeft()) stop = true;
        if (stop && haveBest) break;
        // 7.2 The last line becomes the hash moves of this iteration.
        if (k > 2) replayLine();
        // 7.3 The best-known move with the full window, the rest with a null window
        //     first; a fail low buys time, a fail high the first-move allowance.
        std::int64_t alpha = ALPHA_START, best = std::numeric_limits<std::int32_t>::min();
        bool accepted = false;
        for (int i = count - 1; i >= 0; --i) {
            const Move move = list[i];
            const bool drawFlag = (keys[i] & 1) != 0;
            std::int64_t score;
            if (drawFlag) {
                score = 0;
                if (!accepted && prevScore > 30 && !stop) GotoTimeState(TIME_STATE_FAIL_LOW);
            } else if (!accepted) {
                b.MakeMove(move, true);
                score = -Max(-side, k - 1, ALPHA_START, -alpha, false, inCheck(-side), false, false);
                b.UnMake(move, true);
                --thisDepth;
                if (score < prevScore - 30 && score <= 9999 && !stop) GotoTimeState(TIME_STATE_FAIL_LOW);
            } else {
                b.MakeMove(move, true);
                score = -Max(-side, k - 1, -alpha - 1, -alpha, false, inCheck(-side), false, false);
                --thisDepth;
                if (score > alpha && !stop) {
                    GotoTimeState(TIME_STATE_FAIL_HIGH);
                    score = -Max(-side, k - 1, ALPHA_START, -alpha, false, inCheck(-side), false, false);
                    --thisDepth;
                }
                b.UnMake(move, true);
            }
            GotoTimeState(TIME_STATE_HAVE_1ST_MOVE);
            if ((score > best && !stop) || !haveBest) {
                bestMove = move;
                haveBest = true;
                accepted = true;
                if (score == 0 && drawFlag) {
                    PV[0][0] = move;
                    PV[0][1] = ROOTDRAW_PV;
                    lengthPV[0] = 1;
                    keys[i] = 2 * (10000 - i) + 1;
                    prevScore = alpha = best = 0;
                } else {
                    keys[i] = 2 * (10000 - i);
                    prevScore = alpha = best = score;
                }
            } else {
                keys[i] = 2 * (2000 + i) + (score == 0 && drawFlag ? 1 : 0);
            }
        }
        // 7.4 Report the iteration and order the next one by its results.
        const int done = stop && !accepted ? k - 1 : k;
        const std::int64_t elapsed = now() - startTime;
        nps = elapsed <= 0 ? 100000 : truncate32(static_cast<float>(nodes) / (static_cast<float>(elapsed) / 1000.0f));
        Console::println(infoLine(done, prevScore, bestMove));
        sortMoves(0, count, list, keys);
        // The next depth, unless this one was the limit (which may be the largest int).
        if (done >= limit) break;
        k = done + 1;
    }

    // 8. Play the move as a game move.
    b.AddMove(bestMove);
    b.MakeMove(bestMove, false);
    b.AddRepetitionRoot();
    return HistoryWriter::getUCIMove(bestMove);
}

}  // namespace vexilo
