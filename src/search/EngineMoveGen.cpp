#include <stdexcept>

#include "search/Engine.h"

namespace vexilo {

Engine::Engine() : board(Board::getInstance()), Helper(MoveHelper::getInstance()) {}

// Side 1 is Black and -1 is White; any value other than 1 is taken as White here. It always throws
// and never returns.
void Engine::noKing(int side) {
    throw std::out_of_range(side == 1 ? "no black king on the board" : "no white king on the board");
}

bool Engine::inCheck(int side) const {
    return side == 1 ? board.isBlackAttacked(kingSquare(side)) : board.isWhiteAttacked(kingSquare(side));
}

int Engine::getCaptures(int side, std::span<Move> list) {
    return side == 1 ? generateCaptures<false>(bounded(list)) : generateCaptures<true>(bounded(list));
}

int Engine::getMoves(int side, std::span<Move> list, int start) {
    return side == 1 ? generateMoves<false>(bounded(list), start) : generateMoves<true>(bounded(list), start);
}

int Engine::getUnorderedMoves(int side, std::span<Move> list) {
    if (side == 1) return generateMoves<false, false>(bounded(list), generateCaptures<false, false>(bounded(list)));
    return generateMoves<true, false>(bounded(list), generateCaptures<true, false>(bounded(list)));
}

template <bool White, bool Ordered>
int Engine::generateCaptures(std::span<Move> list) {
    const auto& mailbox = board.piece_in_square;
    const Bitboard pawns = White ? board.whitepawns : board.blackpawns;
    const Bitboard own = White ? board.whitepieces : board.blackpieces;
    const Bitboard enemy = White ? board.blackpieces : board.whitepieces;
    const int pawn = White ? Global::wPawn : Global::bPawn;
    // With no en passant square this is d1 or d7, which no pawn of the side reaches.
    const int ep = White ? board.getPassantB() : board.getPassantW();
    const Bitboard targets = Global::set_Mask[ep] | enemy;
    const Bitboard lastRank = White ? Global::rankMasks[7] : Global::rankMasks[0];
    int n = 0;
    const auto push = [&](Move move, int key) { add<Ordered>(list, n, move, key); };

    const auto pawnCaptures = [&](Bitboard set, int offset) {
        for (; set != 0; set &= set - 1) {
            const int to = Board::getPos(set), from = to - offset;
            const int captured = mailbox[to];
            if (to == ep)
                push(MoveFunctions::makeMove(to, from, pawn, -1, Global::EN_PASSANT_CAP),
                    Global::values[Global::wPawn] + 4);
            else if (Global::set_Mask[to] & lastRank)
                push(MoveFunctions::makeMove(to, from, pawn, captured, Global::PROMO_Q),
                    Global::values[captured] + 700);
            else
                push(MoveFunctions::makeMove(to, from, pawn, captured, Global::ORDINARY_MOVE),
                    Global::values[captured] + 4);
        }
    };
    if constexpr (White) {
        pawnCaptures((pawns << 7) & ~Global::fileMasks[7] & targets, 7);
        pawnCaptures((pawns << 9) & ~Global::fileMasks[0] & targets, 9);
    } else {
        pawnCaptures((pawns >> 9) & ~Global::fileMasks[7] & targets, -9);
        pawnCaptures((pawns >> 7) & ~Global::fileMasks[0] & targets, -7);
    }

    // Pushes onto the last rank are queen promotions; they come with the captures.
    Bitboard promotions = White ? ((pawns & Global::rankMasks[6]) << 8) & ~board.bitboard
                                : ((pawns & Global::rankMasks[1]) >> 8) & ~board.bitboard;
    for (; promotions != 0; promotions &= promotions - 1) {
        const int to = Board::getPos(promotions);
        push(MoveFunctions::makeMove(to, White ? to - 8 : to + 8, pawn, -1, Global::PROMO_Q), 700);
    }

    for (Bitboard pieces = own & ~pawns; pieces != 0; pieces &= pieces - 1) {
        const int from = Board::getPos(pieces);
        const int attacker = mailbox[from];
        for (Bitboard t = board.getAttackBoard(from) & enemy; t != 0; t &= t - 1) {
            const int to = Board::getPos(t);
            const int captured = mailbox[to];
            push(MoveFunctions::makeMove(to, from, attacker, captured, Global::ORDINARY_MOVE),
                Global::values[captured] + Global::invValues[attacker]);
        }
    }
    if constexpr (Ordered) sortCaps(0, n, list);
    return n;
}

template <bool White, bool Ordered>
int Engine::generateMoves(std::span<Move> list, int start) {
    const auto& mailbox = board.piece_in_square;
    const Bitboard occ = board.bitboard;
    const Bitboard empty = ~occ;
    const int side = White ? -1 : 1;
    const int pawn = White ? Global::wPawn : Global::bPawn;
    int n = start;
    const auto push = [&](Move move, int key) { add<Ordered>(list, n, move, key); };

    // 1-2. Pawn pushes; pushes onto the last rank are promotions, generated with the captures.
    const Bitboard single = White ? (board.whitepawns << 8) & empty & ~Global::rankMasks[7]
                                  : (board.blackpawns >> 8) & empty & ~Global::rankMasks[0];
    for (Bitboard t = single; t != 0; t &= t - 1) {
        const int to = Board::getPos(t), from = White ? to - 8 : to + 8;
        push(MoveFunctions::makeMove(to, from, pawn, -1, Global::ORDINARY_MOVE), historyKey(side, from, to));
    }
    const Bitboard twice = White ? (single << 8) & empty & Global::rankMasks[3]
                                 : (single >> 8) & empty & Global::rankMasks[4];
    for (Bitboard t = twice; t != 0; t &= t - 1) {
        const int to = Board::getPos(t), from = White ? to - 16 : to + 16;
        push(MoveFunctions::makeMove(to, from, pawn, -1, White ? Global::DOUBLE_PAWN_WHITE : Global::DOUBLE_PAWN_BLACK),
            historyKey(side, from, to));
    }

    // 3. King steps and castling (White's king before its pieces, Black's after them).
    const auto kingMoves = [&] {
        const int from = kingSquare(side);
        const int castle = White ? board.wCastle : board.bCastle;
        const int home = White ? 4 : 60;
        const int longSquare = home - 2, shortSquare = home + 2;
        Bitboard targets = Helper.getKingPosition(from);
        if (castle >= Global::SHORT_CASTLE) {
            Bitboard allowed = 0;
            if (castle & Global::LONG_CASTLE) allowed |= Global::set_Mask[longSquare];
            if (castle & Global::SHORT_CASTLE) allowed |= Global::set_Mask[shortSquare];
            targets |= (White ? board.getWKingCastle(from) : board.getBKingCastle(from)) & allowed;
        }
        const int king = White ? Global::wKing : Global::bKing;
        for (Bitboard t = targets & empty; t != 0; t &= t - 1) {
            const int to = Board::getPos(t);
            int type = Global::ORDINARY_MOVE;
            if (from == home && to == longSquare) type = Global::LONG_CASTLE;
            if (from == home && to == shortSquare) type = Global::SHORT_CASTLE;
            push(MoveFunctions::makeMove(to, from, king, -1, type), historyKey(side, from, to));
        }
    };

    // 4. Pieces.
    const auto pieceMoves = [&] {
        const Bitboard pieces = White ? board.whitepieces & ~(board.whiteking | board.whitepawns)
                                      : board.blackpieces & ~(board.blackking | board.blackpawns);
        for (Bitboard p = pieces; p != 0; p &= p - 1) {
            const int from = Board::getPos(p);
            const int piece = mailbox[from];
            for (Bitboard t = board.getAttackBoard(from) & empty; t != 0; t &= t - 1) {
                const int to = Board::getPos(t);
                push(MoveFunctions::makeMove(to, from, piece, -1, Global::ORDINARY_MOVE),
                    historyKey(side, from, to));
            }
        }
    };
    if constexpr (White) {
        kingMoves();
        pieceMoves();
    } else {
        pieceMoves();
        kingMoves();
    }

    // 5. Sort the quiet stretch.
    if constexpr (Ordered) sortMoves(start, n, list);
    return n;
}

// A side in check is never stalemated, even when it is mated. Otherwise one legal move settles the
// answer, and an empty list counts as stalemate.
bool Engine::isStaleMate(int side) {
    if (inCheck(side)) return false;
    MoveList list;
    const int n = GetAllMoves(side, list);
    for (int i = 0; i < n; ++i) {
        board.MakeMove(list[i], false);
        const bool illegal = inCheck(side);
        // Unmade before the result is used, so that the early return also leaves the board as it
        // was.
        board.UnMake(list[i], false);
        if (!illegal) return false;
    }
    return true;
}

namespace {

// Insertion sort of list[start, end) by the parallel keys, moving both together.
// Stable: a move passes only keys greater than its own.
template <typename Keys>
void insertionSort(int start, int end, std::span<Move> list, Keys& keys) {
    for (int i = start + 1; i < end; ++i) {
        const int key = keys[i];
        if (keys[i - 1] <= key) continue;  // already in place
        const Move move = list[i];
        int j = i;
        for (; j > start && keys[j - 1] > key; --j) {
            list[j] = list[j - 1];
            keys[j] = keys[j - 1];
        }
        list[j] = move;
        keys[j] = key;
    }
}

}  // namespace

void Engine::sortMoves(int start, int end, std::span<Move> list) { insertionSort(start, end, list, moveOrder); }

void Engine::sortCaps(int start, int end, std::span<Move> list) { insertionSort(start, end, list, moveOrder); }

void Engine::sortMoves(int start, int end, std::span<Move> list, std::span<int> scores) {
    insertionSort(start, end, list, scores);
}

}  // namespace vexilo
