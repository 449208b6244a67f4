#include "search/SEE.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

#include "board/Board.h"

namespace vexilo {

namespace {

Board& theBoard(Board* board) { return board != nullptr ? *board : Board::getInstance(); }

// The recapture order is cheapest first, squares in ascending order between equal
// values: pawns, then knights and bishops together, rooks, queens, kings.
static_assert(Global::values[Global::wPawn] < Global::values[Global::wKnight] &&
              Global::values[Global::wKnight] == Global::values[Global::wBishop] &&
              Global::values[Global::wBishop] < Global::values[Global::wRook] &&
              Global::values[Global::wRook] < Global::values[Global::wQueen] &&
              Global::values[Global::wQueen] < Global::values[Global::wKing]);

}  // namespace

SEE::SEE() { board = &Board::getInstance(); }

int SEE::getSEE(int side, int to, int from, int ep) {
    Board& b = theBoard(board);
    const auto& mailbox = b.piece_in_square;
    const Bitboard own = side == 1 ? b.blackpieces : b.whitepieces;
    const Bitboard enemy = side == 1 ? b.whitepieces : b.blackpieces;

    // 1. What the move takes, and the piece that takes it.
    int victimValue;
    if (to == ep)
        victimValue = Global::values[Global::wPawn];
    else
        victimValue = mailbox[to] == Global::EMPTY ? 0 : Global::values[mailbox[to]];
    int capturer = from;
    int capturerValue = Global::values.at(mailbox[from]);

    // 2. The pieces of each side that attack `to` and wait their turn.
    Bitboard known = b.getAttack2(to);
    Bitboard enemyLeft = known & enemy;
    Bitboard ownLeft = known & own & ~Global::set_Mask[from];

    const Bitboard queens = b.whitequeen | b.blackqueen;
    const Bitboard diagonalSliders = b.whitebishops | b.blackbishops | queens;
    const Bitboard straightSliders = b.whiterooks | b.blackrooks | queens;
    const Bitboard pawns = b.whitepawns | b.blackpawns;
    const Bitboard minors = b.whiteknights | b.blackknights | b.whitebishops | b.blackbishops;
    const Bitboard rooks = b.whiterooks | b.blackrooks;
    // The cheapest waiting piece of a side leaves its set: its square.
    const auto cheapest = [&](Bitboard& left) {
        Bitboard group = left & pawns;
        if (group == 0) group = left & minors;
        if (group == 0) group = left & rooks;
        if (group == 0) group = left & queens;
        if (group == 0) group = left;
        const int sq = std::countr_zero(group);
        left &= ~Global::set_Mask[sq];
        return sq;
    };

    Bitboard cleared = 0;
    // Lifting a piece off a line through `to` may uncover one slider behind it, on that
    // line: the attacks of pawns, knights and kings stand in `known` from the start, and
    // the sliders' attacks only grow as pieces are lifted.
    const auto lift = [&](int square) {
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
        const Bitboard first = Global::set_Mask[Board::getPos(revealed)];
        if (revealed & own)
            ownLeft |= first;
        else if (revealed & enemy)
            enemyLeft |= first;
        known |= revealed;
    };

    // 3. Capture and recapture, cheapest first, each side stopping where it pays.
    int alpha = -20000, beta = 20000, gain = 0, result = 0;
    for (;;) {
        gain += victimValue;
        beta = std::min(beta, gain);
        if (beta <= alpha) {
            result = alpha;
            break;
        }
        lift(capturer);
        if (enemyLeft == 0) {
            result = beta;
            break;
        }
        gain -= capturerValue;
        alpha = std::max(alpha, gain);
        if (beta <= alpha) {
            result = beta;
            break;
        }
        const int recapturer = cheapest(enemyLeft);
        victimValue = Global::values[mailbox[recapturer]];
        lift(recapturer);
        if (ownLeft == 0) {
            result = alpha;
            break;
        }
        capturer = cheapest(ownLeft);
        capturerValue = Global::values[mailbox[capturer]];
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
        // The ranks differ here, so this is never zero. King 4 and piece 22 give -18 / 2 = -9, a
        // diagonal; squares on no common line fail one of the tests below.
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
    // A bishop never attacks along a rank or file, nor a rook along a diagonal, so the mask alone
    // picks sliders that fit the line.
    return (b.getAttack2(from) & sliders & mask) != 0;
}

}  // namespace vexilo
