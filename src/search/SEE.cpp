#include "search/SEE.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "board/Board.h"

namespace vexilo {

namespace {

Board& theBoard(Board* board) { return board != nullptr ? *board : Board::getInstance(); }

// Exchange entries are (value << 6) | square, so they order by value, then by square.
constexpr int entry(int value, int square) { return value << 6 | square; }
constexpr int valueOf(int e) { return e >> 6; }
constexpr int squareOf(int e) { return e & 63; }

}  // namespace

SEE::SEE() { board = &Board::getInstance(); }

void SEE::SortCaptures(int start, int end, int* list) {
    // Insertion sort: the ranges are short and all but the newest entry already in order.
    for (int i = start + 1; i < end; ++i) {
        const int e = list[i];
        int j = i;
        for (; j > start && list[j - 1] > e; --j) list[j] = list[j - 1];
        list[j] = e;
    }
}

int SEE::getSEE(int side, int to, int from, int ep) {
    Board& b = theBoard(board);
    const auto& mailbox = b.piece_in_square;
    const Bitboard own = side == 1 ? b.blackpieces : b.whitepieces;
    const Bitboard enemy = side == 1 ? b.whitepieces : b.blackpieces;

    // Every square attacks a square at most once, so 64 entries always suffice.
    std::array<int, 64> victims, capturers;
    int victimCount = 1, capturerCount = 1;
    if (to == ep)
        victims[0] = entry(Global::values[Global::wPawn], 0);
    else
        victims[0] = mailbox[to] == Global::EMPTY ? 0 : entry(Global::values[mailbox[to]], 0);
    capturers[0] = entry(Global::values.at(mailbox[from]), from);

    Bitboard known = b.getAttack2(to);
    for (Bitboard a = known; a != 0; a &= a - 1) {
        const int sq = Board::getPos(a);
        if (enemy & Global::set_Mask[sq])
            victims[victimCount++] = entry(Global::values[mailbox[sq]], sq);
        else if ((own & Global::set_Mask[sq]) && sq != from)
            capturers[capturerCount++] = entry(Global::values[mailbox[sq]], sq);
    }
    if (victimCount >= 3) SortCaptures(1, victimCount, victims.data());
    if (capturerCount >= 3) SortCaptures(1, capturerCount, capturers.data());

    Bitboard cleared = 0;
    const Bitboard queens = b.whitequeen | b.blackqueen;
    const Bitboard diagonalSliders = b.whitebishops | b.blackbishops | queens;
    const Bitboard straightSliders = b.whiterooks | b.blackrooks | queens;
    // Lifting a piece off a line through `to` may uncover one slider behind it, on that
    // line: the attacks of pawns, knights and kings stand in `known` from the start, and
    // the sliders' attacks only grow as pieces are lifted.
    const auto lift = [&](int square, int victimsFrom, int capturersFrom) {
        b.bitboard &= ~Global::set_Mask[square];
        cleared |= Global::set_Mask[square];
        const int ranks = (to >> 3) - (square >> 3), files = (to & 7) - (square & 7);
        Bitboard seen;
        if (ranks == 0 || files == 0)
            seen = b.getMagicRookMoves(to) & straightSliders;
        else if (ranks == files || ranks == -files)
            seen = b.getMagicBishopMoves(to) & diagonalSliders;
        else
            return;
        const Bitboard revealed = seen & ~known;
        if (revealed == 0) return;
        const int sq = Board::getPos(revealed);
        if (revealed & own) {
            capturers[capturerCount++] = entry(Global::values[mailbox[sq]], sq);
            SortCaptures(capturersFrom, capturerCount, capturers.data());
        } else if (revealed & enemy) {
            victims[victimCount++] = entry(Global::values[mailbox[sq]], sq);
            SortCaptures(victimsFrom, victimCount, victims.data());
        }
        known |= revealed;
    };

    int alpha = -20000, beta = 20000, gain = 0, result = 0;
    for (int k = 1;; ++k) {
        gain += valueOf(victims[k - 1]);
        beta = std::min(beta, gain);
        if (beta <= alpha) {
            result = alpha;
            break;
        }
        lift(squareOf(capturers[k - 1]), k, k);
        if (victimCount <= k) {
            result = beta;
            break;
        }
        gain -= valueOf(capturers[k - 1]);
        alpha = std::max(alpha, gain);
        if (beta <= alpha) {
            result = beta;
            break;
        }
        lift(squareOf(victims[k]), k + 1, k);
        if (capturerCount <= k) {
            result = alpha;
            break;
        }
    }
    b.bitboard ^= cleared;
    return result;
}

bool SEE::isPinned(int side, int to, int from) {
    const Board& b = theBoard(board);
    const Bitboard kingSet = side == 1 ? b.blackking : b.whiteking;
    if (kingSet == 0) throw std::out_of_range("no king on the board");
    const int king = Board::getPos(kingSet);
    if (from == king) return false;

    // 1. The line through the king and the piece, if any.
    enum Line { RANK, FILE, DIAG1, DIAG2 } line;
    if (king >> 3 == from >> 3) {
        line = RANK;
    } else {
        const int ranks = std::abs((king >> 3) - (from >> 3));
        const int diff = king - from;
        if (diff % ranks != 0) return false;
        switch (diff / ranks) {
            case 8:
            case -8: line = FILE; break;
            case 9:
            case -9: line = DIAG2; break;
            case 7:
            case -7: line = DIAG1; break;
            default: return false;
        }
    }
    // 2. Moving along the line, the pinning piece's capture included, is allowed.
    Bitboard mask;
    Bitboard ray;
    const int low = std::min(king, from), high = std::max(king, from);
    switch (line) {
        case RANK:
            if (to >> 3 == from >> 3) return false;
            mask = Global::rankMasks[from >> 3];
            ray = Global::plus1[low];
            break;
        case FILE:
            if ((to & 7) == (from & 7)) return false;
            mask = Global::fileMasks[from & 7];
            ray = Global::plus8[low];
            break;
        case DIAG2:
            if (Global::Diag2Groups[to] == Global::Diag2Groups[from]) return false;
            mask = Global::diag2Masks[Global::Diag2Groups[from]];
            ray = Global::plus9[low];
            break;
        default:
            if (Global::Diag1Groups[to] == Global::Diag1Groups[from]) return false;
            mask = Global::diag1Masks[Global::Diag1Groups[from]];
            ray = Global::plus7[low];
            break;
    }
    // 3. Nothing may stand between the king and the piece.
    if (Board::getPos(ray & b.bitboard) != high) return false;
    // 4. An enemy slider beyond the piece on the same line pins it.
    const Bitboard sliders = side == 1 ? (b.whitequeen | b.whiterooks | b.whitebishops)
                                       : (b.blackqueen | b.blackrooks | b.blackbishops);
    return (b.getAttack2(from) & sliders & mask) != 0;
}

}  // namespace vexilo
