#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include "board/Board.h"
#include "uci/Console.h"

namespace vexilo {

namespace {

int pieceCode(char c) {
    switch (c) {
        case 'R': return Global::wRook;
        case 'N': return Global::wKnight;
        case 'B': return Global::wBishop;
        case 'Q': return Global::wQueen;
        case 'K': return Global::wKing;
        case 'P': return Global::wPawn;
        case 'r': return Global::bRook;
        case 'n': return Global::bKnight;
        case 'b': return Global::bBishop;
        case 'q': return Global::bQueen;
        case 'k': return Global::bKing;
        case 'p': return Global::bPawn;
        default: return Global::EMPTY;
    }
}

// The text after the first blank; fails when there is none (a field is missing).
std::string_view afterBlank(std::string_view text, const char* field) {
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) throw std::out_of_range(std::string("FEN ends before its ") + field);
    return text.substr(blank + 1);
}

}  // namespace

void Board::acceptFen(std::string_view fen) {
    // 1. Clear the position.
    clearPosition();
    bCastle = wCastle = Global::NO_CASTLE;

    // 2. Placement: eight rank fields from h8 downward; the square carries over between them.
    // Blanks before it are skipped, and so are blanks inside the first seven rank fields
    // like any other character that is no piece and no digit; the last rank field ends
    // at the first blank after the seventh "/". Blanks after the last field are dropped.
    fen.remove_prefix(std::min(fen.find_first_not_of(' '), fen.size()));
    while (!fen.empty() && static_cast<unsigned char>(fen.back()) <= 32) fen.remove_suffix(1);
    std::size_t lastRank = 0;
    for (int slash = 0; slash < 7 && lastRank != std::string_view::npos; ++slash)
        lastRank = fen.find('/', slash == 0 ? 0 : lastRank + 1);
    const std::string_view lastField =
        lastRank == std::string_view::npos ? std::string_view{} : fen.substr(lastRank + 1, fen.find(' ', lastRank + 1) - lastRank - 1);
    if (lastRank == std::string_view::npos || lastField.find('/') != std::string_view::npos)
        throw std::invalid_argument("FEN placement needs eight ranks: \"" + std::string(fen.substr(0, fen.find(' '))) +
                                    "\"");
    std::string_view rest = fen;
    int square = 63;
    for (int rank = 0; rank < 8; ++rank) {
        const auto cut = rank < 7 ? rest.find('/') : rest.find(' ');
        if (cut == std::string_view::npos) throw std::out_of_range("FEN ends inside its placement");
        const std::string_view field = rest.substr(0, cut);
        rest = rest.substr(cut + 1);
        for (auto c = field.rbegin(); c != field.rend(); ++c) {
            const int code = pieceCode(*c);
            // A pawn on its first or last rank would capture "en passant" onto the
            // no-square values d1 and d7, which no pawn can otherwise reach.
            if ((code == Global::wPawn || code == Global::bPawn) && square >= 0 && (square < 8 || square > 55))
                throw std::invalid_argument("FEN has a pawn on the first or last rank");
            if (code != Global::EMPTY) {
                setBoard(square, code);
                hashValue ^= pHash[square][code];
                --square;
            } else if (*c >= '1' && *c <= '8') {
                square -= *c - '0';
            }
        }
    }

    // A position needs one king of each colour: the evaluation and the search read both.
    if (std::popcount(whiteking) != 1 || std::popcount(blackking) != 1)
        throw std::invalid_argument("FEN needs one king of each colour");

    // 3. Side to move.
    if (rest.empty()) throw std::out_of_range("FEN ends before its side to move");
    if (rest[0] == 'w') {
        turn = -1;
    } else {
        turn = 1;
        hashValue ^= bHashMove;
    }
    rest = afterBlank(rest, "castling field");

    // 4. Castling: a "K" read after a "Q" replaces the long right.
    const auto castleEnd = rest.find(' ');
    if (castleEnd == std::string_view::npos) throw std::out_of_range("FEN ends before its en passant field");
    for (char c : rest.substr(0, castleEnd)) {
        if (c == 'K') wCastle = Global::SHORT_CASTLE;
        if (c == 'Q') wCastle = wCastle == Global::NO_CASTLE ? Global::LONG_CASTLE : Global::BOTH_CASTLE;
        if (c == 'k') bCastle = Global::SHORT_CASTLE;
        if (c == 'q') bCastle = bCastle == Global::NO_CASTLE ? Global::LONG_CASTLE : Global::BOTH_CASTLE;
    }
    rest = rest.substr(castleEnd + 1);
    // A right whose king or rook is not on its home square would let a later castle
    // corrupt the board: such rights are dropped.
    const auto keep = [this](int state, int king, int kingSquare, int rook, int shortRook, int longRook) {
        if (piece_in_square[kingSquare] != king) return Global::NO_CASTLE;
        if (piece_in_square[shortRook] != rook) state &= ~Global::SHORT_CASTLE;
        if (piece_in_square[longRook] != rook) state &= ~Global::LONG_CASTLE;
        return state;
    };
    wCastle = keep(wCastle, Global::wKing, 4, Global::wRook, 7, 0);
    bCastle = keep(bCastle, Global::bKing, 60, Global::bRook, 63, 56);

    // 5. En passant: kept only behind a pawn of the side not to move that has just
    // advanced two squares onto an empty square behind it, else an en passant capture
    // would remove a pawn that is not there.
    if (!rest.empty() && rest[0] != '-') {
        const int ep = HistoryWriter::getNumericPosition(rest.substr(0, rest.find(' ')));
        if (turn == -1) {
            if (ep >= 40 && ep <= 47 && piece_in_square[ep] == Global::EMPTY &&
                piece_in_square[ep - 8] == Global::bPawn)
                passantB = ep;
        } else {
            if (ep >= 16 && ep <= 23 && piece_in_square[ep] == Global::EMPTY &&
                piece_in_square[ep + 8] == Global::wPawn)
                passantW = ep;
        }
    }

    // 6. The clocks; a FEN without them reads as half-move clock 0 and full-move number 1.
    int halfMoves = 0, fullMoves = 1;
    if (const auto blank = rest.find(' '); blank != std::string_view::npos) {
        rest = rest.substr(blank + 1);
        const auto next = rest.find(' ');
        halfMoves = Console::parseInt(rest.substr(0, next));
        if (next != std::string_view::npos) fullMoves = Console::parseInt(rest.substr(next + 1));
    }
    drawCount = halfMoves;
    // The counter keeps room above it for a whole game and search; below 1 counts as 1.
    constexpr int maxFullMoves = std::numeric_limits<int>::max() - 4 * MAX_PLIES;
    moveCount = std::clamp(fullMoves, 1, maxFullMoves) - 1;
    baseCount = moveCount;

    // 7. Castle and en passant keys.
    hashValue ^= bCastleHash[bCastle] ^ wCastleHash[wCastle] ^ passantHashW[passantW % 9] ^
                 passantHashB[passantB % 9];

    // A set-up starts a new game record: the repetition list holds this position alone.
    restartRepetition();
}

}  // namespace vexilo
