#include <array>
#include <bit>

#include "board/Board.h"

namespace vexilo {

namespace {

// The squares a rook (straight) or a bishop (diagonal) reaches from each square on an
// empty board: a slider off these lines cannot attack the square whatever stands between.
constexpr std::array<Bitboard, 64> sliderLines(bool diagonal) {
    std::array<Bitboard, 64> lines{};
    for (int sq = 0; sq < 64; ++sq) {
        for (int other = 0; other < 64; ++other) {
            const int ranks = (sq >> 3) - (other >> 3), files = (sq & 7) - (other & 7);
            if (other == sq) continue;
            const bool straight = ranks == 0 || files == 0;
            const bool diag = ranks == files || ranks == -files;
            if (diagonal ? diag : straight) lines[sq] |= Bitboard{1} << other;
        }
    }
    return lines;
}

constexpr std::array<Bitboard, 64> STRAIGHT_LINES = sliderLines(false);
constexpr std::array<Bitboard, 64> DIAGONAL_LINES = sliderLines(true);

}  // namespace

// An empty set gives 64, one past the last square, so test for empty before using the result as an
// index.
int Board::getPos(Bitboard set) { return std::countr_zero(set); }

// Pawns use the opposite table: for square 28 the white one gives 35 and 37, from where black
// pawns attack it. Clearing a bit in bitboard opens the line behind it, but the piece sets are not
// masked, so the cleared piece itself can still appear.
Bitboard Board::getAttack2(int square) const {
    const Bitboard queens = whitequeen | blackqueen;
    return (WhitePawnAttackBoard[square] & blackpawns) | (BlackPawnAttackBoard[square] & whitepawns) |
           (KnightMoveBoard[square] & (whiteknights | blackknights)) |
           (getMagicBishopMoves(square) & (whitebishops | blackbishops | queens)) |
           (getMagicRookMoves(square) & (whiterooks | blackrooks | queens)) |
           (Helper->getKingPosition(square) & (whiteking | blackking));
}

// Kings and pawn captures are left out; pawns count only by their pushes, which need an empty
// target.
Bitboard Board::getMovesTo(int square) const {
    const Bitboard queens = whitequeen | blackqueen;
    Bitboard moves = (getMagicRookMoves(square) & (whiterooks | blackrooks | queens)) |
                     (getMagicBishopMoves(square) & (whitebishops | blackbishops | queens)) |
                     (KnightMoveBoard[square] & (whiteknights | blackknights));
    if (piece_in_square[square] == Global::EMPTY) {
        const int rank = square >> 3;
        if (rank >= 1) {
            moves |= Global::set_Mask[square - 8] & whitepawns;
            // A double push also needs the crossed square empty: for target 28, a pawn on 12
            // counts only while 20 is free.
            if (rank == 3 && !(bitboard & Global::set_Mask[square - 8]))
                moves |= Global::set_Mask[square - 16] & whitepawns;
        }
        if (rank <= 6) {
            moves |= Global::set_Mask[square + 8] & blackpawns;
            if (rank == 4 && !(bitboard & Global::set_Mask[square + 8]))
                moves |= Global::set_Mask[square + 16] & blackpawns;
        }
    }
    return moves;
}

// The slider lookups run only where a slider stands on one of the square's lines.
bool Board::isWhiteAttacked(int square) const {
    if (WhitePawnAttackBoard[square] & blackpawns) return true;
    if (KnightMoveBoard[square] & blackknights) return true;
    const Bitboard diagonal = (blackqueen | blackbishops) & DIAGONAL_LINES[square];
    if (diagonal != 0 && (getMagicBishopMoves(square) & diagonal)) return true;
    const Bitboard straight = (blackqueen | blackrooks) & STRAIGHT_LINES[square];
    if (straight != 0 && (getMagicRookMoves(square) & straight)) return true;
    return (Helper->getKingPosition(square) & blackking) != 0;
}

bool Board::isBlackAttacked(int square) const {
    if (BlackPawnAttackBoard[square] & whitepawns) return true;
    if (KnightMoveBoard[square] & whiteknights) return true;
    const Bitboard diagonal = (whitequeen | whitebishops) & DIAGONAL_LINES[square];
    if (diagonal != 0 && (getMagicBishopMoves(square) & diagonal)) return true;
    const Bitboard straight = (whitequeen | whiterooks) & STRAIGHT_LINES[square];
    if (straight != 0 && (getMagicRookMoves(square) & straight)) return true;
    return (Helper->getKingPosition(square) & whiteking) != 0;
}

// The square argument of the castle queries is not used: only the home rank's
// occupancy and the squares the king crosses and lands on decide.
Bitboard Board::getWKingCastle(int) const {
    // Castling rights and a check on the king's present square are not tested here.
    Bitboard castle = Helper->getKingCastle(static_cast<int>(bitboard & 0xFF));
    if ((castle & Global::set_Mask[2]) && (isWhiteAttacked(2) || isWhiteAttacked(3))) castle &= ~Global::set_Mask[2];
    if ((castle & Global::set_Mask[6]) && (isWhiteAttacked(5) || isWhiteAttacked(6))) castle &= ~Global::set_Mask[6];
    return castle;
}

Bitboard Board::getBKingCastle(int) const {
    // The table works on a low byte, so the last rank is shifted down and the result back up: bit
    // 2 becomes 58.
    Bitboard castle = Helper->getKingCastle(static_cast<int>(bitboard >> 56)) << 56;
    if ((castle & Global::set_Mask[58]) && (isBlackAttacked(58) || isBlackAttacked(59)))
        castle &= ~Global::set_Mask[58];
    if ((castle & Global::set_Mask[62]) && (isBlackAttacked(61) || isBlackAttacked(62)))
        castle &= ~Global::set_Mask[62];
    return castle;
}

Bitboard Board::getWPawnMoves(int square) const {
    Bitboard pushes = WhitePawnMoveBoard[square];
    // The range test must come first, as square + 8 would index past the last mask.
    if (square > 55 || (bitboard & Global::set_Mask[square + 8]))
        pushes = 0;
    else if (square <= 15 && (pushes & bitboard))
        pushes = Global::set_Mask[square + 8];
    // The marker 3 for no en passant needs no test: white pawn captures land on 8 or higher.
    return pushes | (WhitePawnAttackBoard[square] & (blackpieces | Global::set_Mask[passantB]));
}

Bitboard Board::getBPawnMoves(int square) const {
    Bitboard pushes = BlackPawnMoveBoard[square];
    if (square < 8 || (bitboard & Global::set_Mask[square - 8]))
        pushes = 0;
    else if (square >= 48 && (pushes & bitboard))
        pushes = Global::set_Mask[square - 8];
    // The marker 51 is harmless here, since captures from squares up to 55 land no higher than 47.
    return pushes | (BlackPawnAttackBoard[square] & (whitepieces | Global::set_Mask[passantW]));
}

}  // namespace vexilo
