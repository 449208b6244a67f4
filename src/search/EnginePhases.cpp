// The move phases of a node, the killer test and the killer and history updates.

#include <limits>

#include "search/Engine.h"
#include "search/MovePicker.h"
#include "search/SEE.h"

namespace vexilo {

namespace {

// Killers are stored from the top of the list downwards, because the bottom still holds the
// deferred captures for the last phase.
constexpr int LIST_TOP = Engine::MOVE_LIST_SIZE - 1;
// Keeps the low 24 bits and drops the value above them, so that a killer marked as mating equals
// the same move without the mark.
constexpr Move WITHOUT_VALUE = 0xFFFFFF;

}  // namespace

// Hands out one move per call and prepares a phase only when it is reached, so a cutoff saves the
// generation of later moves. Returns 0 when no phase is left, and then leaves fromPhase unset.
Move Engine::MovePicker::next(int& fromPhase) {
    for (;;) {
        if (!entered) {
            entered = true;
            switch (phase) {
                case SEARCH_HASH:
                    enterHashPhase();
                    break;
                case MATE_KILLER:
                    if (inCheckFlag) {
                        // In check every other phase gives way to the evasions.
                        cursor = engine.getCheckEscapes(side, list) - 1;
                        low = 0;
                    } else {
                        enterMateKillerPhase();
                    }
                    break;
                case GOOD_CAPTURES:
                    captures = engine.getCaptures(side, list);
                    // Bad captures are gathered at the top of the capture stretch. Of five
                    // captures, if those at 3 and 2 are bad, they move to 4 and 3 and deferred
                    // ends at 2; the bad-capture phase then walks 4 and 3, still best first.
                    deferred = captures - 1;
                    cursor = captures - 1;
                    low = 0;
                    break;
                case KILLER_MOVES:
                    enterKillerPhase();
                    break;
                case NON_CAPS:
                    // Relies on captures from the good-capture phase: quiet moves start there and
                    // leave the deferred captures below untouched.
                    cursor = engine.getMoves(side, list, captures) - 1;
                    low = captures;
                    break;
                case BAD_CAPS:
                    cursor = captures - 1;
                    low = deferred + 1;
                    break;
                default:
                    return 0;
            }
        }
        while (cursor >= low) {
            const Move move = list[cursor--];
            switch (phase) {
                case SEARCH_HASH:
                // Both phases checked and recorded their moves on entry, so testing isTried here
                // would reject every one of them.
                case KILLER_MOVES:
                    fromPhase = phase;
                    return move;
                case MATE_KILLER:
                    if (!inCheckFlag) {
                        fromPhase = MATE_KILLER;
                        return move;
                    }
                    if (isTried(move)) continue;
                    // Evasions are never reduced and never become killers.
                    fromPhase = BAD_CAPS;
                    return move;
                case GOOD_CAPTURES:
                    if (isTried(move)) continue;
                    if (goodCapture(move)) {
                        fromPhase = GOOD_CAPTURES;
                        return move;
                    }
                    // Deferred above the walk, which has already passed that place.
                    list[deferred--] = move;
                    continue;
                default:
                    if (isTried(move)) continue;
                    fromPhase = phase;
                    return move;
            }
        }
        // The evasions are a complete list, so in check nothing else may follow them.
        phase = phase == MATE_KILLER && inCheckFlag ? SEARCH_END : phase + 1;
        entered = false;
    }
}

void Engine::MovePicker::enterHashPhase() {
    const TransTable& table = *HashTable;
    const std::uint64_t key = engine.board.hashValue;
    // 1. The moves of both slots, the depth-preferred slot's being the hash move.
    const std::uint64_t* entry = table.entry(index);
    int slot = TransTable::slotOf(entry, key);
    if (slot != TransTable::MISS) {
        const Move first = TransTable::moveOf(entry[slot + 1]);
        if (first != 0 && engine.hashMoveFits(side, first)) {
            addTried(first);
            hashMove = first;
        }
        if (slot == TransTable::DEPTH_SLOT && entry[2] == key) {
            const Move second = TransTable::moveOf(entry[3]);
            if (second != 0 && !isTried(second) && engine.hashMoveFits(side, second)) addTried(second);
        }
    }
    // 2. No move known in a wide window: a shallower search at the same ply finds one.
    if (triedCount == 0 && beta - alpha > 1 && depth >= 4 && !inCheckFlag) {
        --thisDepth;
        engine.Max(side, depth - 2, alpha, beta, true, false, false, true);
        const std::uint64_t* after = HashTable->entry(index);
        slot = TransTable::slotOf(after, key);
        if (slot != TransTable::MISS) {
            Move move = TransTable::moveOf(after[slot + 1]);
            if (move == 0 && slot == TransTable::DEPTH_SLOT && after[2] == key) move = TransTable::moveOf(after[3]);
            if (move != 0 && engine.hashMoveFits(side, move)) {
                addTried(move);
                hashMove = move;
            }
        }
    }
    // 3. Walked from the last: the always-replace slot's move comes first.
    for (int t = 0; t < triedCount; ++t) list[t] = tried[t];
    cursor = triedCount - 1;
    low = 0;
}

// Takes only killers that updateKillers marked with the value 200. Slot 1 is stored first, so the
// walk from the end begins with slot 0, the newest. Recording them as tried keeps the later phases
// from repeating them.
void Engine::MovePicker::enterMateKillerPhase() {
    const auto& row = killerMoves[thisDepth];
    int count = 0;
    for (int slot = 1; slot >= 0; --slot) {
        const Move killer = row[slot];
        if (MoveFunctions::getValue(killer) < 200 || !engine.verifyKiller(side, killer)) continue;
        const Move move = killer & WITHOUT_VALUE;
        if (isTried(move)) continue;
        list[count++] = move;
        addTried(move);
    }
    cursor = count - 1;
    low = 0;
}

void Engine::MovePicker::enterKillerPhase() {
    const auto& row = killerMoves[thisDepth];
    int count = 0;
    for (int slot = 1; slot >= 0; --slot) {
        const Move killer = row[slot];
        if (!engine.verifyKiller(side, killer)) continue;
        const Move move = killer & WITHOUT_VALUE;
        if (isTried(move)) continue;
        list[LIST_TOP - count++] = move;
        addTried(move);
    }
    cursor = LIST_TOP;
    // Two killers give LIST_TOP - 1. With none, low lies above the cursor and the phase ends at
    // once.
    low = LIST_TOP - count + 1;
}

bool Engine::MovePicker::goodCapture(Move move) const {
    const Board& board = engine.board;
    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    const int target = board.piece_in_square[to];
    const int ep = side == -1 ? board.getPassantB() : board.getPassantW();
    // A cheaper piece taking a dearer one wins material whatever follows.
    if (target != Global::EMPTY && Global::values[board.piece_in_square[from]] < Global::values[target]) return true;
    // Equal trades and moves onto an empty square, such as promotions and en passant, are decided
    // by the exchange value; breaking even counts as good.
    return SEE::getSEE(side, to, from, ep) >= 0;
}

// A killer comes from another position at the same ply, so it is checked against the current board
// before use. The own king's safety is not part of the test, as with generated moves.
bool Engine::verifyKiller(int side, Move move) const {
    // 1-3. A move of the side's piece that still stands on its square.
    if (move == 0) return false;
    const int piece = MoveFunctions::getPiece(move);
    if (side == -1 && piece > Global::wPawn) return false;
    if (side == 1 && piece < Global::bRook) return false;
    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    if (board.piece_in_square[from] != piece) return false;
    // 4-5. Its target is empty and in the piece's move set under this occupancy.
    const Bitboard reach = piece == Global::wPawn   ? board.getWPawnMoves(from)
                           : piece == Global::bPawn ? board.getBPawnMoves(from)
                                                    : board.getAttackBoard(from);
    const Bitboard target = Global::set_Mask[to];
    // Pawns push to squares they do not attack, hence their separate move sets above. The empty
    // target keeps captures out, which have phases of their own.
    return (board.bitboard & target) == 0 && (reach & target) != 0;
}

bool Engine::hashMoveFits(int side, Move move) const {
    const int piece = MoveFunctions::getPiece(move);
    if (piece > Global::bPawn || (side == -1) != (piece < Global::bRook)) return false;
    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    const auto& mailbox = board.piece_in_square;
    if (from == to || mailbox[from] != piece) return false;
    const bool white = piece < Global::bRook;
    const int capture = MoveFunctions::getCapture(move);
    const int kind = piece % 6;
    const bool lastRank = to >> 3 == (white ? 7 : 0);
    const int type = MoveFunctions::moveType(move);
    const Bitboard target = Global::set_Mask[to];
    // A pawn steps one square forward onto an empty square or takes diagonally.
    const auto pawnTakes = [&] { return ((white ? board.getWPawnAttack(from) : board.getBPawnAttack(from)) & target) != 0; };
    const auto pawnReaches = [&] { return capture >= 0 ? pawnTakes() : to == (white ? from + 8 : from - 8); };
    if (type == Global::EN_PASSANT_CAP)
        return kind == Global::wPawn && capture == -1 && mailbox[to] == Global::EMPTY &&
               to == (side == -1 ? board.getPassantB() : board.getPassantW()) && pawnTakes();
    // The capture as recorded, never a king nor a piece of the mover's own colour.
    if (mailbox[to] != capture) return false;
    if (capture >= 0 && (capture % 6 == Global::wKing || (capture < Global::bRook) == white)) return false;
    // Beyond its shape, the move must be one the generators make here: the piece reaches
    // the square under this occupancy, a pawn never moves onto its last rank but by a
    // queen promotion, and castling needs its right and a free, unattacked path.
    switch (type) {
        case Global::ORDINARY_MOVE:
            if (kind == Global::wPawn) return !lastRank && pawnReaches();
            return (board.getAttackBoard(from) & target) != 0;
        case Global::SHORT_CASTLE:
        case Global::LONG_CASTLE: {
            const int home = white ? 4 : 60;
            const bool shortSide = type == Global::SHORT_CASTLE;
            const int corner = shortSide ? home + 3 : home - 4;
            const int rook = white ? Global::wRook : Global::bRook;
            const int rights = white ? board.wCastle : board.bCastle;
            if (kind != Global::wKing || from != home || to != (shortSide ? home + 2 : home - 2) ||
                mailbox[corner] != rook || mailbox[shortSide ? home + 1 : home - 1] != Global::EMPTY ||
                rights < Global::SHORT_CASTLE || (rights & (shortSide ? Global::SHORT_CASTLE : Global::LONG_CASTLE)) == 0)
                return false;
            return ((white ? board.getWKingCastle(from) : board.getBKingCastle(from)) & target) != 0;
        }
        case Global::PROMO_Q:
            return kind == Global::wPawn && lastRank && pawnReaches();
        case Global::DOUBLE_PAWN_WHITE:
            return piece == Global::wPawn && capture == -1 && from >> 3 == 1 && to == from + 16 &&
                   mailbox[from + 8] == Global::EMPTY;
        case Global::DOUBLE_PAWN_BLACK:
            return piece == Global::bPawn && capture == -1 && from >> 3 == 6 && to == from - 16 &&
                   mailbox[from - 8] == Global::EMPTY;
        default:
            // Under-promotions come only from move text, never from the search.
            return false;
    }
}

// Mate scores are 20000 less the ply, so a score above 18999 means a forced mate and earns the
// mark that the mate-killer phase looks for.
void Engine::updateKillers(Move move, std::int64_t score) {
    const Move killer = score > 18999 ? MoveFunctions::setValue(move, 200) : move;
    auto& row = killerMoves[thisDepth];
    // The mark takes part in this comparison, so one move may fill both slots, with and without
    // it; the picker's tried list then drops the second.
    if (killer == row[0]) return;
    row[1] = row[0];
    row[0] = killer;
}

void Engine::updateHistory(int side, Move move) {
    int& count = (side == 1 ? Hist : Hist2)[MoveFunctions::getFrom(move)][MoveFunctions::getTo(move)];
    // Stops at the largest int, since a signed overflow would be undefined.
    if (count < std::numeric_limits<int>::max()) ++count;
}

}  // namespace vexilo
