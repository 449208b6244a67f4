// The alpha-beta node search: a fail-soft principal-variation search with the
// transposition table, razoring, futility pruning, null move, extensions and
// late-move reductions. Moves arrive from the node's move phases (MovePicker).

#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "search/MovePicker.h"

namespace vexilo {

std::int64_t Engine::Max(int side, int depth, std::int64_t alpha, std::int64_t beta, bool noNull, bool inCheckFlag,
                         bool noPrune, bool noHashCut) {
    Board& b = board;
    TransTable& table = *HashTable;

    // 1. Count the node and poll the clock and console when due; a stopped search
    //    returns 0 everywhere.
    ++nodes;
    ++thisDepth;
    if (checkTime()) return 0;
    if (thisDepth >= HORIZON_PLY) [[unlikely]]
        return standPatAtHorizon(side, alpha, beta);

    // 2. Table index and material balance. The probe is asked for first: it reads
    //    memory far away, and nothing before its use below depends on it.
    const std::uint64_t key = b.hashValue;
    const int index = table.index(key);
    const std::uint64_t* entry = table.entry(index);
    const int slot = TransTable::slotOf(entry, key);
    const int material = b.GetMaterialScore(side);

    // 3. Razoring: far below alpha at depth 3 against four or more units.
    bool razored = false;
    if (!noPrune && !inCheckFlag && depth == 3 && material + 900 <= alpha && b.getNumberOfPieces(-side) > 3) {
        razored = true;
        depth = 2;
    }

    // 4. Table probe. A checkmate or stalemate entry answers whatever the depth.
    bool nullFail = false;
    if (slot != TransTable::MISS) {
        table.setNew(index, slot, ancient);
        const std::uint64_t word = entry[slot + 1];
        const std::int64_t value = TransTable::valueOf(word);
        const int storedDepth = TransTable::depthOf(word);
        switch (TransTable::typeOf(word)) {
            case TransTable::HASH_ALPHA:
                if (!noHashCut && storedDepth >= depth && value <= alpha) {
                    ++nodes;
                    return value;
                }
                break;
            case TransTable::HASH_EXACT:
                if (!noHashCut && storedDepth >= depth && alpha < value && value < beta) {
                    SavePV(TT_PV);
                    ++nodes;
                    ++hashnodes;
                    return value;
                }
                break;
            case TransTable::HASH_BETA:
                if (!noHashCut && storedDepth >= depth && value >= beta) {
                    ++nodes;
                    return value;
                }
                break;
            case TransTable::HASH_TERMINAL: {
                // Mate is stored as -20000 and scored at this ply; a stalemate is a draw.
                const std::int64_t score = value == -20000 ? thisDepth - 20000 : 0;
                if (score <= alpha) return score;
                if (score < beta) SavePV(TT_PV);
                return score;
            }
            default:
                break;
        }
        nullFail = TransTable::nullFailOf(word);
    }

    // 5. Futility: hopeless material at the last two plies.
    bool futile = false;
    int margin = 0;
    if (!noPrune && !inCheckFlag) {
        if (depth == 2 && alpha >= material + 500) {
            futile = true;
            margin = 500;
        } else if (depth == 1 && alpha >= material + 200) {
            futile = true;
            margin = 200;
        }
    }

    // 6. Null move, where pieces besides pawns and kings stand and both sides have two
    //    units or more.
    if (!razored && !futile && !inCheckFlag && !noNull && !nullFail && b.pawnsKings() != b.bitboard &&
        b.getMinNumberOfPieces() >= 2) {
        b.switchTurn();
        const int reduction = depth >= 7 && b.getMaxNumberOfPieces() > 3 ? 3 : 2;
        const int d = depth - 1 - reduction;
        const std::int64_t score = d > 0 ? -Max(-side, d, -beta, -beta + 1, true, false, false, false)
                                         : -Quies(-side, 0, -beta, -beta + 1);
        --thisDepth;
        b.switchTurn();
        if (score >= beta) {
            if (stop) return score;
            table.addHash(index, key, 0, static_cast<int>(score), depth, TransTable::HASH_BETA, false, ancient);
            return score;
        }
        if (score <= -19000) nullFail = true;
    }

    // 7. The moves, phase by phase.
    MovePicker picker(*this, side, depth, alpha, beta, inCheckFlag, index);
    std::int64_t best = VALUE_START, current = alpha;
    Move bestMove = 0;
    bool hashMoveTaken = false, anyMove = false, raised = false, drawLine = false;
    int searched = 0, pruned = 0, phase = 0;
    for (Move move; (move = picker.next(phase)) != 0;) {
        if (!hashMoveTaken) {
            bestMove = picker.hashMove;
            hashMoveTaken = true;
        }
        std::int64_t score;
        // 1. A move back into a position of the repetition list, or onto the fifty-move
        //    limit, is a draw without a search.
        const bool drawn = b.MakeMove(move, true) >= 2;
        // The child probes the table, or evaluates in quiescence, first thing: its entries
        // start loading now, while the legality and extension tests run.
        if (!drawn) {
            table.prefetch(table.index(b.hashValue));
            Evaluation2::prefetch();
        }
        // 2. Legality; in check the evasions are legal as generated, and a move from the
        //    table is legal unless a key collision brought it. An illegal move is skipped
        //    before it can count as a draw: on the fifty-move limit it would otherwise
        //    score 0 and reach the table and the printed line.
        if ((!inCheckFlag || phase == SEARCH_HASH) && inCheck(side)) {
            b.UnMake(move, true);
            continue;
        }
        if (drawn) {
            b.UnMake(move, true);
            score = 0;
        } else {
            // 3-5. Check extension, a pawn reaching its seventh rank late in the game,
            //      a passed pawn moving.
            const bool gives = inCheck(-side);
            int ext = gives ? 1 : 0;
            const int to = MoveFunctions::getTo(move);
            const bool pawn = MoveFunctions::getPiece(move) % 6 == Global::wPawn;
            bool pawn7 = false;
            if (b.getTotalValue() <= 4999 && !gives && !inCheckFlag && pawn && (to >> 3 == 6 || to >> 3 == 1)) {
                ext = 1;
                pawn7 = true;
            }
            const bool passed = pawn && Evaluation2::isPassedPawn(side, to);
            // 6. Futility pruning of quiet, hopeless moves.
            if (futile && ext == 0 && !gives && !passed && b.GetMaterialScore(side) + margin <= current) {
                ++pruned;
                b.UnMake(move, true);
                anyMove = true;
                continue;
            }
            // 7. Late quiet moves are reduced; a white double push and castling never.
            const int type = MoveFunctions::moveType(move);
            const bool reduced = phase == NON_CAPS && ((current == beta - 1 && searched >= 4) || searched >= 15) &&
                                 depth >= 2 && !passed && !inCheckFlag && !gives &&
                                 (type == Global::ORDINARY_MOVE || type > Global::DOUBLE_PAWN_WHITE);
            const int newDepth = reduced ? depth - 2 : depth - 1 + ext;
            // 8. Search: the first move with the window, the others with a null window
            //    and again where that fails high.
            const bool childNoPrune = pawn7 || inCheckFlag;
            const auto child = [&](int d, std::int64_t a, std::int64_t w, bool check, bool np) {
                const std::int64_t v = d > 0 ? -Max(-side, d, -w, -a, false, check, np, false) : -Quies(-side, 0, -w, -a);
                --thisDepth;
                return v;
            };
            if (searched == 0) {
                score = child(newDepth, current, beta, gives, childNoPrune);
            } else {
                score = child(newDepth, current, current + 1, gives, childNoPrune);
                if (score > current) {
                    if (score >= beta) {
                        if (reduced) score = child(depth - 1, current, beta, false, false);
                    } else {
                        // At depth 1 the re-search goes to quiescence, extension or not.
                        const int d = depth - 1 <= 0 ? 0 : (reduced ? depth - 1 : depth - 1 + ext);
                        score = child(d, current, beta, gives, childNoPrune);
                    }
                }
            }
            // 9. Take the move back.
            b.UnMake(move, true);
        }
        if (stop) return 0;

        // 10. Cut-off, raise, or a better score below alpha.
        if (score > current) {
            if (score >= beta) {
                table.addHash(index, key, move, static_cast<int>(score), depth, TransTable::HASH_BETA, nullFail,
                              ancient);
                updateHistory(side, move);
                if (phase == NON_CAPS) updateKillers(move, score);
                return score;
            }
            best = score;
            bestMove = move;
            current = score;
            raised = true;
            drawLine = drawn;
            if (drawn) {
                // The line ends with this drawing move.
                const int p = thisDepth;
                auto& row = PV[p - 1];
                row[p - 1] = b.GetMoveAtDepth(p - 1);
                row[p] = move;
                row[p + 1] = SEARCHDRAW_PV;
                lengthPV[p - 1] = p + 1;
            }
        } else if (score > best) {
            best = score;
        }
        ++searched;
        anyMove = true;
    }
    if (!hashMoveTaken) bestMove = picker.hashMove;

    // Node end. 1-2. No move at all: checkmate or stalemate.
    if (!anyMove) {
        if (inCheckFlag) {
            const std::int64_t mated = thisDepth - 20000;
            if (current < mated && mated < beta) SavePV(MATE_PV);
            table.addHash(index, key, bestMove, -20000, depth, TransTable::HASH_TERMINAL, nullFail, ancient);
            return mated;
        }
        if (current < 0 && 0 < beta) SavePV(SEARCHDRAW_PV);
        table.addHash(index, key, bestMove, 0, depth, TransTable::HASH_TERMINAL, nullFail, ancient);
        return 0;
    }
    // 3. Store the result; a node that pruned stores a raise as a lower bound only, and
    //    returns alpha when nothing raised it.
    int type = raised ? TransTable::HASH_EXACT : TransTable::HASH_ALPHA;
    std::int64_t result = best;
    if (pruned > 0) {
        if (raised) {
            type = TransTable::HASH_BETA;
        } else {
            result = alpha;
        }
    }
    table.addHash(index, key, bestMove, static_cast<int>(result), depth, type, nullFail, ancient);
    if (type == TransTable::HASH_EXACT) updateHistory(side, bestMove);
    if (raised && !drawLine) copyLineUp();
    return result;
}

}  // namespace vexilo
