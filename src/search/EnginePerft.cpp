#include <chrono>
#include <string>

#include "search/Engine.h"
#include "uci/Console.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

namespace {

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Bitboard Engine::pinnedPieces(int side) const {
    const bool white = side == -1;
    const int king = kingSquare(side);
    const Bitboard own = white ? board.whitepieces : board.blackpieces;
    const Bitboard queens = white ? board.blackqueen : board.whitequeen;
    const Bitboard straight = (white ? board.blackrooks : board.whiterooks) | queens;
    const Bitboard diagonal = (white ? board.blackbishops : board.whitebishops) | queens;
    const Bitboard occ = board.bitboard;
    // Lift the side's first blockers off the king's lines; a slider seen then is a pinner.
    const Bitboard rookSeen = board.rookAttacks(king, occ);
    const Bitboard bishopSeen = board.bishopAttacks(king, occ);
    Bitboard pinners = (board.rookAttacks(king, occ ^ (rookSeen & own)) & ~rookSeen & straight) |
                       (board.bishopAttacks(king, occ ^ (bishopSeen & own)) & ~bishopSeen & diagonal);
    Bitboard pinned = 0;
    for (; pinners != 0; pinners &= pinners - 1) pinned |= squaresBetween(king, Board::getPos(pinners)) & own;
    return pinned;
}

// After a move of side is made: whether its king is safe. In check the evasions are all
// legal; out of check only a king move, an en passant capture or a move of a pinned piece
// (the risky squares) can leave the king attacked, so only those ask.
[[gnu::always_inline]] inline bool Engine::keptKingSafe(int side, Move move, bool check, Bitboard risky) const {
    if (check) return true;
    const bool unsafe = ((risky >> MoveFunctions::getFrom(move)) & 1) != 0 ||
                        MoveFunctions::moveType(move) == Global::EN_PASSANT_CAP;
    return !unsafe || !inCheck(side);
}

// Makes each move of the list in turn, from the last, and hands the legal ones to
// count with the move still made; a move whose result is 3 (a draw by repetition or the
// fifty-move limit) ends the node.
template <typename Count>
[[gnu::always_inline]] inline void Engine::perftMoves(int side, std::span<const Move> list, bool check, Bitboard risky,
                                                      Count count) {
    Board& b = board;
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        const Move move = list[i];
        const int result = b.MakeMove(move, true);
        if (keptKingSafe(side, move, check, risky)) {
            if (result == 3) {
                b.UnMake(move, true);
                return;
            }
            count();
        }
        b.UnMake(move, true);
    }
}

// The moves of a node one ply above the leaves; make and unmake are inlined here, where
// nearly all of the perft's moves are made.
[[gnu::flatten]] void Engine::perftLeaves(int side, std::span<const Move> list, bool check, Bitboard risky) {
    // The count is held in a local: the compiler may then keep it in a register, where
    // stores to the board's words could otherwise alias the counter.
    const Bitboard& theirKing = side == 1 ? board.whiteking : board.blackking;
    std::uint64_t leaves = 0;
    // A leaf: the count below it is the leaf itself, once the side there has a king.
    perftMoves(side, list, check, risky, [&] {
        if (theirKing == 0) [[unlikely]] {
            perft += leaves;
            noKing(-side);
        }
        ++leaves;
    });
    perft += leaves;
}

void Engine::Perft(int side, int depth) {
    const int king = kingSquare(side);  // fails on a side without a king, also at a leaf
    if (depth <= 0) {
        ++perft;
        return;
    }
    const bool check = inCheck(side);
    MoveList list;
    // The order of a node's moves changes its count only where one of them ends the node
    // early: a third occurrence or the fifty-move limit (the counts below each move do not
    // depend on its siblings). A position comes back four plies later at the earliest, so
    // a third occurrence needs eight plies in the stretch of the repetition list that a
    // move compares with: seven before this node's move. With fewer, the moves need no
    // keys and no sort.
    const bool ordered = board.repetitionWindow() >= 7;
    const int n = check     ? getCheckEscapes(side, list)
                  : ordered ? getMoves(side, list, getCaptures(side, list))
                            : getUnorderedMoves(side, list);
    // Out of check, only a king move, an en passant capture or a move of a pinned piece
    // can leave the king attacked; every other move is legal without asking.
    const Bitboard risky = check ? 0 : pinnedPieces(side) | Global::set_Mask[king];
    const auto moves = std::span<const Move>(list).first(static_cast<std::size_t>(n));
    if (depth == 1)
        perftLeaves(side, moves, check, risky);
    else
        perftMoves(side, moves, check, risky, [&] { Perft(-side, depth - 1); });
}

void Engine::PerftTest(int depth) {
    perft = 0;
    const std::int64_t start = nowMillis();
    Perft(board.getTurn(), depth);
    const std::int64_t elapsed = nowMillis() - start;
    Console::println("Perft value is " + std::to_string(perft));
    Console::println("millis seconds taken is " + std::to_string(elapsed));
}

void Engine::Divide(int depth) {
    const int side = board.getTurn();
    const bool check = inCheck(side);
    MoveList list;
    const int n = check ? getCheckEscapes(side, list) : getMoves(side, list, getCaptures(side, list));
    for (int i = n - 1; i >= 0; --i) {
        const Move move = list[i];
        perft = 0;
        board.MakeMove(move, false);
        if (!check && inCheck(side)) {
            board.UnMake(move, false);
            continue;
        }
        // A depth of 1 or less counts each root move once; the step down never overflows.
        Perft(-side, depth > 1 ? depth - 1 : 0);
        board.UnMake(move, false);
        Console::println(HistoryWriter::getUCIMove(MoveFunctions::getTo(move), MoveFunctions::getFrom(move),
                                                   MoveFunctions::getPiece(move)) +
                         " " + std::to_string(perft));
    }
}

}  // namespace vexilo
