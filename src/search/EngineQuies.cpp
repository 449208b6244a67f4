// Quiescence search and the principal-variation table.

#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "search/SEE.h"

namespace vexilo {

void Engine::SavePV(Move code) {
    const int p = thisDepth;
    auto& row = PV[p - 1];
    row[p - 1] = Board::getInstance().GetMoveAtDepth(p - 1);
    row[p] = code;
    lengthPV[p - 1] = p;
}

void Engine::copyLineUp() {
    const int p = thisDepth;
    auto& row = PV[p - 1];
    const auto& child = PV[p];
    row[p - 1] = Board::getInstance().GetMoveAtDepth(p - 1);
    const int end = lengthPV[p];
    lengthPV[p - 1] = end;
    // The child's terminator comes along.
    for (int j = p; j <= end; ++j) row[j] = child[j];
}

std::int64_t Engine::standPatAtHorizon(int side, std::int64_t alpha, std::int64_t beta) {
    const std::int64_t score = Evaluation2::getEval(side);
    if (score > alpha && score < beta) SavePV(STANDPAT_PV);
    return score;
}

std::int64_t Engine::Quies(int side, int qply, std::int64_t alpha, std::int64_t beta) {
    // 1. Count the node. No table, no repetition test. The clock and the console are
    //    polled as often as in the node search, so that a deadline is never overrun
    //    here, the root's pre-scoring included.
    ++thisDepth;
    ++nodes;
    if (checkTime()) return 0;
    if (thisDepth >= HORIZON_PLY) [[unlikely]]
        return standPatAtHorizon(side, alpha, beta);

    MoveList list;
    std::int64_t best, standPat = 0;
    int n;
    const bool evasions = qply > 0 && inCheck(side);
    if (evasions) {
        // 2. In check below the first ply: every evasion, or mate.
        n = getCheckEscapes(side, list);
        if (n == 0) {
            const std::int64_t mated = thisDepth - 20000;
            if (alpha < mated && mated < beta) SavePV(MATE_PV);
            return mated;
        }
        best = thisDepth - 20000;
    } else {
        // 3. Stand pat on the evaluation, then the captures and promotions.
        standPat = Evaluation2::getEval(side);
        if (standPat > alpha) {
            if (standPat >= beta) return standPat;
            SavePV(STANDPAT_PV);
            alpha = standPat;
        }
        n = getCaptures(side, list);
        if (n == 0) return standPat;
        best = standPat;
    }
    std::int64_t current = alpha;

    // 4. Walk from the best-ordered move down.
    Board& b = board;
    const auto& mailbox = b.piece_in_square;
    for (int i = n - 1; i >= 0; --i) {
        const Move move = list[i];
        if (!evasions) {
            // 4.1 A capture that cannot bring the score up to the current alpha, neither
            //     by what it takes nor by the whole exchange, is skipped.
            const int to = MoveFunctions::getTo(move), from = MoveFunctions::getFrom(move);
            if (mailbox[to] != Global::EMPTY) {
                const std::int64_t margin = current - standPat > 0 ? current - standPat : 0;
                if (Global::values[mailbox[to]] - Global::values[mailbox[from]] < margin &&
                    SEE::getSEE(side, to, from, -1) < margin) {
                    best = current;
                    continue;
                }
            }
        }
        // 4.2 Make it; a capture that leaves the own king attacked is illegal.
        b.MakeMove(move, false);
        // The child evaluates first thing: its cache entries start loading now.
        Evaluation2::prefetch();
        if (!evasions && inCheck(side)) {
            b.UnMake(move, false);
            continue;
        }
        // 4.3-4.4 Search it.
        const std::int64_t score = -Quies(-side, qply + 1, -beta, -current);
        --thisDepth;
        b.UnMake(move, false);
        if (score > best) {
            if (score >= beta) return score;
            if (score > current) current = score;
            best = score;
        }
    }
    // 5. A capture raised alpha: its line becomes this node's.
    if (current != alpha) copyLineUp();
    return best;
}

}  // namespace vexilo
