/*
 * Builds the replies to a check, each with an ordering key, and returns how many were written.
 * Checkers are found by looking outward from the king's square as if it held the enemy's piece
 * type, and their number decides how far the work goes. King steps are listed for any number;
 * captures of the checker, en passant and blocks follow only for exactly one. Keys sit in the
 * class-wide moveOrder until the closing sort, so no other generator may run before it.
 */
#include <cstdlib>
#include <stdexcept>

#include "search/Engine.h"
#include "search/SEE.h"

namespace vexilo {

namespace {

// Ordering key of an evasion that captures: exchanges that do not lose material sort
// above every quiet evasion.
int exchangeKey(int value) { return value < 0 ? 0 : value + 10000; }

}  // namespace

// Each branch XORs two rays that point the same way, which cancels the checker's square and
// everything past it. King 4 and checker 31 are three ranks apart, so d is -27 / 3 = -9, and
// plus9[4] ^ plus9[22] leaves 13 and 22. Neighbouring squares give an empty set. The pair must
// share a line: the division truncates, so 0 and 17 would also yield 8.
Bitboard Engine::squaresBetween(int king, int checker) {
    const int ranks = std::abs((king >> 3) - (checker >> 3));
    if (ranks == 0) {
        const int low = king < checker ? king : checker, high = king < checker ? checker : king;
        return Global::plus1[low] ^ Global::plus1[high - 1];
    }
    const int d = (king - checker) / ranks;
    const std::array<Bitboard, 64>* table = nullptr;
    switch (d < 0 ? -d : d) {
        case 7: table = &Global::plus7; break;
        case 8: table = &Global::plus8; break;
        case 9: table = &Global::plus9; break;
        default: return 0;  // no shared line
    }
    return d > 0 ? (*table)[checker] ^ (*table)[king - d] : (*table)[king] ^ (*table)[checker + d];
}

int Engine::getCheckEscapes(int side, std::span<Move> list) {
    list = bounded(list);
    const bool white = side == -1;
    const auto& mailbox = board.piece_in_square;
    const Bitboard kingSet = white ? board.whiteking : board.blackking;
    const int king = kingSquare(side);
    const Bitboard own = white ? board.whitepieces : board.blackpieces;
    const Bitboard enemyQueens = white ? board.blackqueen : board.whitequeen;
    // checker holds the last one found, so it is meaningful only once the count is known to be
    // one.
    int n = 0, checkers = 0, checker = -1;

    // 1-3. Escape squares, less the lines of sliding checkers: the king itself still
    // blocks the square behind it on such a line.
    Bitboard escapes = board.getAttackBoard(king) & ~own;
    for (Bitboard c = board.getMagicBishopMoves(king) & ((white ? board.blackbishops : board.whitebishops) | enemyQueens);
         c != 0; c &= c - 1) {
        checker = Board::getPos(c);
        const Bitboard line = Global::Diag1Groups[king] == Global::Diag1Groups[checker]
                                  ? Global::diag1Masks[Global::Diag1Groups[king]]
                                  : Global::diag2Masks[Global::Diag2Groups[king]];
        // The checker's own square stays in, since the king may capture it. With a king on 28 and
        // a rook on 60, the matching file step below drops both 36 and 20.
        escapes &= ~line | Global::set_Mask[checker];
        ++checkers;
    }
    for (Bitboard c = board.getMagicRookMoves(king) & ((white ? board.blackrooks : board.whiterooks) | enemyQueens);
         c != 0; c &= c - 1) {
        checker = Board::getPos(c);
        const Bitboard line = checker >> 3 == king >> 3 ? Global::rankMasks[king >> 3] : Global::fileMasks[king & 7];
        escapes &= ~line | Global::set_Mask[checker];
        ++checkers;
    }

    // 4. King steps to squares the enemy does not attack.
    for (Bitboard e = escapes; e != 0; e &= e - 1) {
        const int to = Board::getPos(e);
        // The call is named after the side under attack: White's king asks isWhiteAttacked.
        if (white ? board.isWhiteAttacked(to) : board.isBlackAttacked(to)) continue;
        const int captured = mailbox[to];
        const int key = captured == Global::EMPTY ? historyKey(side, king, to)
                                                  : exchangeKey(SEE::getSEE(side, to, king, -1));
        add(list, n, MoveFunctions::makeMove(to, king, mailbox[king], captured, Global::ORDINARY_MOVE), key);
    }
    // 5. Only the king answers a double check.
    if (checkers >= 2) {
        sortCaps(0, n, list);
        return n;
    }

    // 6-7. Knight and pawn checkers.
    const Bitboard leapers = (board.getKnightMoves(king) & (white ? board.blackknights : board.whiteknights)) |
                             (white ? board.getWPawnAttack(king) & board.blackpawns
                                    : board.getBPawnAttack(king) & board.whitepawns);
    // Pawn attacks are symmetric: a white king on 28 is checked from 35 and 37, the squares a
    // white pawn on 28 would attack. The count continues from the sliders, so a knight plus a rook
    // makes two.
    for (Bitboard c = leapers; c != 0; c &= c - 1) {
        checker = Board::getPos(c);
        ++checkers;
    }
    if (checkers >= 2) {
        sortCaps(0, n, list);
        return n;
    }
    // A position set up with the kings side by side has no checker to answer.
    if (checkers == 0) {
        // Returning here also keeps a checker of -1 from indexing the mailbox below.
        sortMoves(0, n, list);
        return n;
    }

    // 8. Captures of the checker by pieces that are not pinned.
    const bool checkerOnEdgeRank = checker >> 3 == 0 || checker >> 3 == 7;
    // The king is left out because step 4 has already listed its captures.
    for (Bitboard p = board.getAttack2(checker) & own & ~kingSet; p != 0; p &= p - 1) {
        const int from = Board::getPos(p);
        if (SEE::isPinned(side, checker, from)) continue;
        const int piece = mailbox[from];
        // Pawns only move forward, so one that captures on either edge rank is promoting, whatever
        // its colour.
        const int type = piece % 6 == 5 && checkerOnEdgeRank ? Global::PROMO_Q : Global::ORDINARY_MOVE;
        add(list, n, MoveFunctions::makeMove(checker, from, piece, mailbox[checker], type),
            exchangeKey(SEE::getSEE(side, checker, from, -1)));
    }

    // 9. En passant capture of a pawn that has just advanced two squares and gives check.
    if (white) {
        const int ep = board.getPassantB();
        // A black pawn going from 52 to 36 leaves ep at 44, and 36 + 8 matches. The capturers
        // stand where a black pawn on 44 would attack, 35 and 37.
        if (mailbox[checker] == Global::bPawn && checker + 8 == ep) {
            for (Bitboard p = board.getBPawnAttack(ep) & board.whitepawns; p != 0; p &= p - 1) {
                const int from = Board::getPos(p);
                if (SEE::isPinned(side, ep, from)) continue;
                add(list, n, MoveFunctions::makeMove(ep, from, Global::wPawn, -1, Global::EN_PASSANT_CAP),
                    exchangeKey(SEE::getSEE(side, ep, from, ep)));
            }
        }
    } else {
        const int ep = board.getPassantW();
        if (mailbox[checker] == Global::wPawn && checker - 8 == ep) {
            for (Bitboard p = board.getWPawnAttack(ep) & board.blackpawns; p != 0; p &= p - 1) {
                const int from = Board::getPos(p);
                if (SEE::isPinned(side, ep, from)) continue;
                add(list, n, MoveFunctions::makeMove(ep, from, Global::bPawn, -1, Global::EN_PASSANT_CAP),
                    exchangeKey(SEE::getSEE(side, ep, from, ep)));
            }
        }
    }

    // 10. Interpositions against a sliding checker.
    if (Global::slides[mailbox[checker]]) {
        for (Bitboard b = squaresBetween(king, checker); b != 0; b &= b - 1) {
            const int to = Board::getPos(b);
            // Unlike step 8 this needs quiet arrivals, pawn pushes included. The king cannot
            // shield itself, so it is masked out.
            for (Bitboard p = board.getMovesTo(to) & own & ~kingSet; p != 0; p &= p - 1) {
                const int from = Board::getPos(p);
                if (SEE::isPinned(side, to, from)) continue;
                const int piece = mailbox[from];
                int type = Global::ORDINARY_MOVE;
                if (piece == Global::wPawn) {
                    if (to > 55) type = Global::PROMO_Q;
                    else if (to - from == 16) type = Global::DOUBLE_PAWN_WHITE;
                } else if (piece == Global::bPawn) {
                    if (to < 8) type = Global::PROMO_Q;
                    else if (from - to == 16) type = Global::DOUBLE_PAWN_BLACK;
                }
                // Blocking squares are empty, so the key is the history count instead of an
                // exchange value.
                add(list, n, MoveFunctions::makeMove(to, from, piece, -1, type), historyKey(side, from, to));
            }
        }
    }

    // 11. Every single check is answered by one sorted list.
    sortMoves(0, n, list);
    return n;
}

}  // namespace vexilo
