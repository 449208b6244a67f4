/*
 * Turns a bare from/to pair into a full move word by looking up the moving and captured pieces on
 * the shared board, so it must run before the move is played there.
 */
#include "board/MoveFunctions.h"

#include "board/Board.h"

namespace vexilo {

MoveFunctions::MoveFunctions() { chessBoard = &Board::getInstance(); }

Move MoveFunctions::makeMove(int to, int from) {
    // The static pointer is null until a MoveFunctions is constructed, so this static builder can
    // fall back to the singleton.
    Board& board = chessBoard != nullptr ? *chessBoard : Board::getInstance();
    const auto& mailbox = board.getPiecesInSquare();
    const int piece = mailbox.at(from);
    const int captured = mailbox.at(to);
    int type = Global::ORDINARY_MOVE;
    switch (piece) {
        // Only squares are tested, not castling rights: 4 to 6 gives SHORT_CASTLE.
        case Global::wKing:
            if (from == 4 && to == 2) type = Global::LONG_CASTLE;
            if (from == 4 && to == 6) type = Global::SHORT_CASTLE;
            break;
        case Global::bKing:
            if (from == 60 && to == 58) type = Global::LONG_CASTLE;
            if (from == 60 && to == 62) type = Global::SHORT_CASTLE;
            break;
        case Global::wPawn:
            // Other promotion pieces need the five-argument overload; a capture on the last rank
            // still keeps its captured piece in its own field.
            if (to / 8 == 7) type = Global::PROMO_Q;
            else if (to == board.getPassantB()) type = Global::EN_PASSANT_CAP;
            else if (to - from == 16) type = Global::DOUBLE_PAWN_WHITE;
            break;
        case Global::bPawn:
            if (to / 8 == 0) type = Global::PROMO_Q;
            else if (to == board.getPassantW()) type = Global::EN_PASSANT_CAP;
            else if (from - to == 16) type = Global::DOUBLE_PAWN_BLACK;
            break;
        default:
            break;
    }
    return makeMove(to, from, piece, captured, type);
}

}  // namespace vexilo
