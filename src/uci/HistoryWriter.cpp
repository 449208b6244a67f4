#include "uci/HistoryWriter.h"

#include <stdexcept>
#include <string>

#include "board/Board.h"

namespace vexilo {

namespace {

Board& boardOf(Board* reference) { return reference != nullptr ? *reference : Board::getInstance(); }

bool isPawn(int piece) { return piece % 6 == 5; }
bool onLastRank(int square) { return square / 8 == 0 || square / 8 == 7; }

// Whether a move word can be played without breaking the board's invariants: the
// replay plays moves unchecked, but never one that would place a piece on an occupied
// square or remove a piece that is not there.
bool fitsBoard(const std::array<int, 64>& mailbox, Move move) {
    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    if (from == to) return false;
    // A pawn only ever moves toward its last rank: one sent back could stand on its first
    // rank, from where it reaches the square that stands for "no en passant square".
    const int piece = MoveFunctions::getPiece(move);
    if (piece == Global::wPawn && to / 8 <= from / 8) return false;
    if (piece == Global::bPawn && to / 8 >= from / 8) return false;
    switch (MoveFunctions::moveType(move)) {
        case Global::SHORT_CASTLE: {
            const bool white = MoveFunctions::getPiece(move) == Global::wKing;
            const int corner = white ? 7 : 63, rook = white ? Global::wRook : Global::bRook;
            return mailbox[corner] == rook && mailbox[corner - 2] == Global::EMPTY && mailbox[to] == Global::EMPTY;
        }
        case Global::LONG_CASTLE: {
            const bool white = MoveFunctions::getPiece(move) == Global::wKing;
            const int corner = white ? 0 : 56, rook = white ? Global::wRook : Global::bRook;
            return mailbox[corner] == rook && mailbox[corner + 3] == Global::EMPTY && mailbox[to] == Global::EMPTY;
        }
        case Global::EN_PASSANT_CAP: {
            const bool white = MoveFunctions::getPiece(move) == Global::wPawn;
            const int victim = white ? to - 8 : to + 8;
            return mailbox[to] == Global::EMPTY && mailbox[victim] == (white ? Global::bPawn : Global::wPawn);
        }
        // The square passed over becomes the en passant square, which must be empty.
        case Global::DOUBLE_PAWN_WHITE: return mailbox[to] == Global::EMPTY && mailbox[to - 8] == Global::EMPTY;
        case Global::DOUBLE_PAWN_BLACK: return mailbox[to] == Global::EMPTY && mailbox[to + 8] == Global::EMPTY;
        default: return true;
    }
}

// Whether the move would leave the mover's own king attacked; the board is as before.
bool leavesKingAttacked(Board& board, Move move) {
    const bool white = MoveFunctions::getPiece(move) < Global::bRook;
    board.MakeMove(move, false);
    const Bitboard king = white ? board.whiteking : board.blackking;
    const bool attacked = king != 0 && (white ? board.isWhiteAttacked(Board::getPos(king))
                                              : board.isBlackAttacked(Board::getPos(king)));
    board.UnMake(move, false);
    return attacked;
}

}  // namespace

HistoryWriter::HistoryWriter() {
    Vexilo = Board::published();
    setAlgebraicNotes();
    history = {};
    history.reserve(100);
}

void HistoryWriter::setAlgebraicNotes() {
    for (int s = 0; s < 64; ++s) boardString[s] = std::string{static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)};
    static constexpr std::array<const char*, 6> letters{"R", "N", "B", "Q", "K", ""};
    for (int p = 0; p < 12; ++p) pieceSt[p] = letters[p % 6];
}

std::string_view HistoryWriter::removeFrontWhiteSpace(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 33 && c <= 122) return text.substr(i);
    }
    return text.empty() ? text : text.substr(text.size() - 1);
}

int HistoryWriter::getNumericPosition(std::string_view name) {
    for (int s = 0; s < 64; ++s)
        if (boardString[s] == name) return s;
    return -1;
}

void HistoryWriter::acceptMoves(std::string_view text) {
    Board& board = boardOf(Vexilo);
    const auto& mailbox = board.getPiecesInSquare();
    std::string_view rest = removeFrontWhiteSpace(text);
    int type = Global::ORDINARY_MOVE;
    while (rest.size() > 3) {
        const std::string_view token = rest.substr(0, rest.find(' '));
        // The replay stops at a token it cannot read: a wrong length, an unknown square
        // name or an unknown promotion letter.
        if (token.size() != 4 && token.size() != 5) return;
        const int from = getNumericPosition(token.substr(0, 2)), to = getNumericPosition(token.substr(2, 2));
        if (from < 0 || to < 0) return;
        const int piece = mailbox[from];
        if (piece == Global::EMPTY)
            throw std::invalid_argument("move " + std::string(token) + " starts from an empty square");
        if (token.size() == 5) {
            switch (token[4]) {
                case 'q': type = Global::PROMO_Q; break;
                case 'n': type = Global::PROMO_N; break;
                case 'b': type = Global::PROMO_B; break;
                case 'r': type = Global::PROMO_R; break;
                default: return;
            }
        }
        // A promotion letter counts only for a pawn reaching its last rank; any other
        // five-character token is played like its first four characters.
        const bool promotion = token.size() == 5 && ((piece == Global::wPawn && to / 8 == 7) ||
                                                     (piece == Global::bPawn && to / 8 == 0));
        const Move move = promotion ? MoveFunctions::makeMove(to, from, piece, mailbox[to], type)
                                    : MoveFunctions::makeMove(to, from);
        if (!fitsBoard(mailbox, move) || leavesKingAttacked(board, move)) return;
        board.AddMove(move);
        board.MakeMove(move, promotion);
        board.AddRepetitionRoot();

        const auto blank = rest.find(' ');
        if (blank == std::string_view::npos) return;
        rest = removeFrontWhiteSpace(rest.substr(blank));
    }
}

std::string HistoryWriter::getUCIMove(Move move) {
    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    std::string text = boardString.at(from) + boardString.at(to);
    if (isPawn(MoveFunctions::getPiece(move)) && onLastRank(to)) {
        switch (MoveFunctions::moveType(move)) {
            case Global::PROMO_Q: text += 'q'; break;
            case Global::PROMO_B: text += 'b'; break;
            case Global::PROMO_N: text += 'n'; break;
            case Global::PROMO_R: text += 'r'; break;
            default: break;
        }
    }
    return text;
}

std::string HistoryWriter::getUCIMove(int to, int from, int piece) {
    std::string text = boardString.at(from) + boardString.at(to);
    if (isPawn(piece) && onLastRank(to)) text += 'q';
    return text;
}

const std::string& HistoryWriter::getLastMove() {
    if (history.empty()) throw std::out_of_range("no recorded game move");
    return history.back();
}

void HistoryWriter::reset() { history.clear(); }

Bitboard HistoryWriter::getSame(int piece) {
    const Board& board = boardOf(Vexilo);
    switch (piece) {
        case Global::wRook: return board.whiterooks;
        case Global::wKnight: return board.whiteknights;
        case Global::wQueen: return board.whitequeen;
        case Global::bRook: return board.blackrooks;
        case Global::bKnight: return board.blackknights;
        case Global::bQueen: return board.blackqueen;
        default: return 0;
    }
}

void HistoryWriter::addHistory(int to, int from, int count) {
    Board& board = boardOf(Vexilo);
    const auto& mailbox = board.getPiecesInSquare();
    const int p = mailbox.at(from);
    if (p == Global::EMPTY) throw std::out_of_range("no piece on " + boardString.at(from) + " to move");
    std::string text;
    if ((p == Global::wKing || p == Global::bKing) && (to - from == 2 || from - to == 2)) {
        text = to > from ? "O-O" : "O-O-O";
    } else {
        text = pieceSt[p];
        const int kind = p % 6;
        if (kind == 0 || kind == 1 || kind == 3) {
            // Another piece of the same kind that also reaches the square needs a hint.
            const Bitboard rivals = getSame(p) & board.getAttack2(to) & ~Global::set_Mask[from];
            if (rivals != 0) {
                if (rivals & Global::fileMasks[from % 8])
                    text += static_cast<char>('1' + from / 8);
                else
                    text += static_cast<char>('a' + from % 8);
            }
        }
        if (mailbox.at(to) != Global::EMPTY) {
            if (isPawn(p)) text += static_cast<char>('a' + from % 8);
            text += 'x';
        }
        text += boardString.at(to);
        if (isPawn(p) && onLastRank(to)) text += 'Q';
    }
    text += ' ';
    if (count % 2 != 0) text += '\n';
    history.push_back(std::move(text));
}

void HistoryWriter::removeLastHistory() {
    if (history.empty()) throw std::out_of_range("no move text left to remove");
    history.pop_back();
}

}  // namespace vexilo
