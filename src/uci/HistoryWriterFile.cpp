// The game record file: writing the recorded move texts behind a block of empty tags,
// and reading such a file back move by move onto the board.

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "board/Board.h"
#include "search/Engine.h"
#include "uci/Console.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

namespace {

constexpr std::string_view TAG_BLOCK =
    "[Event \"\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"\"]\n[White \"\"]\n[Black \"\"]\n[TimeControl \"\"]\n"
    "[Result \"\"]\n";
static_assert(TAG_BLOCK.size() == 93);

// No line of a game record comes near this; a longer one (or a file with no line ends
// at all) is refused instead of being gathered without bound.
constexpr std::size_t MAX_LINE_LENGTH = 4096;

// Blanks, control characters and everything above 'z' count as white space.
bool isMoveChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 33 && u <= 122;
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Text from the file or the caller as a trace shows it: printable and short.
std::string shown(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 80; ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        out += u >= 32 && u < 127 ? text[i] : '?';
    }
    if (text.size() > 80) out += "...";
    return out + '"';
}

std::string systemError(const char* what) {
    const int code = errno;
    return code != 0 ? std::string(what) + ": " + std::strerror(code) : std::string(what);
}

// One line ending at LF, CR or CRLF (an unterminated last line is a line); false at the
// end of the file. Read errors throw, as badbit is armed.
bool nextLine(std::istream& in, std::string& line) {
    line.clear();
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    while (c != std::char_traits<char>::eof() && c != '\n' && c != '\r') {
        if (line.size() >= MAX_LINE_LENGTH)
            throw std::length_error("a line longer than " + std::to_string(MAX_LINE_LENGTH) + " characters");
        line += static_cast<char>(c);
        c = in.get();
    }
    if (c == '\r' && in.peek() == '\n') in.get();
    return true;
}

// The move word from `from` to `to` when it is legal for the side to move, else 0. The
// search's generators decide which moves exist (queen promotions only, so the caller
// turns an under-promotion into the queen form first); the king must then be safe.
Move legalMove(Board& board, int to, int from) {
    const Move move = MoveFunctions::makeMove(to, from);
    const int side = board.getTurn();
    Engine engine;
    Engine::MoveList list;
    const int n = engine.inCheck(side) ? engine.getCheckEscapes(side, list) : engine.GetAllMoves(side, list);
    constexpr Move WITHOUT_VALUE = 0x00FFFFFF;
    for (int i = 0; i < n; ++i) {
        if ((list[i] & WITHOUT_VALUE) != (move & WITHOUT_VALUE)) continue;
        board.MakeMove(move, false);
        const bool exposed = engine.inCheck(side);
        board.UnMake(move, false);
        return exposed ? 0 : move;
    }
    return 0;
}

}  // namespace

bool HistoryWriter::historyToFile(const std::string& file) {
    try {
        errno = 0;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) throw std::runtime_error(systemError("cannot open it for writing"));
        out << TAG_BLOCK;
        for (const std::string& text : history) out << text;
        errno = 0;
        out.close();
        if (out.fail()) throw std::runtime_error(systemError("writing failed"));
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        Console::println("Game record " + shown(file) + " not written: " + failure.what());
        return false;
    }
}

bool HistoryWriter::readHistory(const std::string& file) {
    int lineNumber = 0;
    std::string line;
    try {
        // 1. Open the file; its lines end at LF, CR or both.
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in.is_open()) throw std::runtime_error(systemError("cannot open it"));
        in.exceptions(std::ios::badbit);
        // 2. Skip the tags and the empty lines before the moves.
        bool more = false;
        while ((more = nextLine(in, line))) {
            ++lineNumber;
            if (line.find(']') == std::string::npos && !isEmptyLine(line)) break;
        }
        // 3. One full move per line, up to the end of the file or an empty line.
        while (more && !isEmptyLine(line)) {
            processLine(line);
            if ((more = nextLine(in, line))) ++lineNumber;
        }
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        std::string trace = "Game record " + shown(file);
        if (lineNumber > 0) trace += " line " + std::to_string(lineNumber) + " " + shown(line);
        Console::println(trace + ": " + failure.what());
        Console::println("File Initialization Failed");
        Board::getInstance().newGame();
        return false;
    }
}

bool HistoryWriter::isEmptyLine(std::string_view line) {
    for (std::size_t i = 1; i < line.size(); ++i)
        if (isMoveChar(line[i])) return false;
    return true;
}

std::string_view HistoryWriter::removeEndWhiteSpace(std::string_view text) {
    for (std::size_t i = text.size(); i > 0; --i)
        if (isMoveChar(text[i - 1])) return text.substr(0, i);
    return {};
}

std::string HistoryWriter::removeChar(std::string_view text, char c) {
    std::string out(text);
    const auto at = out.rfind(c);
    if (at != std::string::npos) out.erase(at, 1);
    return out;
}

void HistoryWriter::processLine(std::string_view line) {
    // 1. The text behind the first '.', so a move number in front is skipped.
    const auto dot = line.find('.');
    const std::string_view text = removeFrontWhiteSpace(dot == std::string_view::npos ? line : line.substr(dot + 1));
    // 2. The first move ends at the first blank.
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) throw std::invalid_argument("no blank after the move " + shown(text));
    processMove(text.substr(0, blank));
    // 3. The second move, if the rest holds one; trailing white space alone is none.
    const std::string_view rest = removeEndWhiteSpace(removeFrontWhiteSpace(text.substr(blank + 1)));
    if (!rest.empty()) processMove(rest);
}

Bitboard HistoryWriter::getPieces(std::string_view text, bool black) {
    const Board& board = Board::getInstance();
    switch (text.at(0)) {
        case 'B': return black ? board.blackbishops : board.whitebishops;
        case 'K': return black ? board.blackking : board.whiteking;
        case 'N': return black ? board.blackknights : board.whiteknights;
        case 'Q': return black ? board.blackqueen : board.whitequeen;
        case 'R': return black ? board.blackrooks : board.whiterooks;
        default: return black ? board.blackpawns : board.whitepawns;
    }
}

void HistoryWriter::processMove(std::string_view text) {
    Board& board = Board::getInstance();
    const bool black = board.getTurn() != -1;
    // 1. Drop the check mark, then the promotion mark.
    std::string move = removeChar(removeChar(text, '+'), '=');
    if (move.empty()) throw std::invalid_argument("an empty move");
    if (move.find(' ') != std::string::npos) throw std::invalid_argument("more than two moves on a line");
    const std::string word = shown(move);

    int from = 0, to = 0;
    int promotion = Global::PROMO_Q;
    Move played = 0;
    if (move[0] == 'O') {
        // 2. Castling: "O-O-O" has its last 'O' beyond index 3.
        from = black ? 60 : 4;
        to = move.rfind('O') > 3 ? from - 2 : from + 2;
        played = legalMove(board, to, from);
    } else {
        // 3.1 The pieces of the kind the first letter names.
        Bitboard candidates = getPieces(move, black);
        // 3.2 A queen promotion's letter; a pawn's trailing N, B or R asks for that piece.
        const bool pawnMove = isLower(move[0]);
        if (move.find('Q') == move.size() - 1) {
            move.pop_back();
        } else if (pawnMove && move.size() > 2) {
            switch (move.back()) {
                case 'N': promotion = Global::PROMO_N; break;
                case 'B': promotion = Global::PROMO_B; break;
                case 'R': promotion = Global::PROMO_R; break;
                default: break;
            }
            if (promotion != Global::PROMO_Q) move.pop_back();
        }
        // 3.3 The target is named by the last two characters.
        to = move.size() >= 2 ? getNumericPosition(std::string_view(move).substr(move.size() - 2)) : -1;
        if (to < 0) throw std::out_of_range("the move " + word + " names no target square");
        int digits = 0, files = 0, rank = 0, file = 0;
        for (const char c : move) {
            if (c >= '1' && c <= '8' && digits++ == 0) rank = c - '1';
            if (c >= 'a' && c <= 'h' && files++ == 0) file = c - 'a';
        }
        // 3.4 A push names the target alone (a capture onto an empty square, en passant,
        // names the pawn's file too); it comes from the side's nearest pawn behind the
        // target on its file.
        if (pawnMove && files == 1 && board.piece_in_square[to] == Global::EMPTY) {
            const Bitboard onFile = candidates & Global::fileMasks[to % 8];
            const Bitboard below = Global::set_Mask[to] - 1;
            const Bitboard behind = black ? onFile & ~below & ~Global::set_Mask[to] : onFile & below;
            if (behind == 0) throw std::invalid_argument("no pawn can make the move " + word);
            from = black ? std::countr_zero(behind) : 63 - std::countl_zero(behind);
            played = legalMove(board, to, from);
        } else {
            // 3.5 A hint narrows the pieces: two digits name the rank of the first, two file
            // letters the file of the first. Of the pieces that reach the target, the lowest
            // whose move is legal moves.
            if (digits >= 2) candidates &= Global::rankMasks[rank];
            if (files >= 2) candidates &= Global::fileMasks[file];
            Bitboard reaching = candidates & board.getAttack2(to);
            if (reaching == 0) throw std::invalid_argument("no piece can make the move " + word);
            for (; reaching != 0 && played == 0; reaching &= reaching - 1) {
                from = Board::getPos(reaching);
                played = legalMove(board, to, from);
            }
        }
    }
    if (played == 0) throw std::invalid_argument("the move " + word + " is not legal here");
    if (promotion != Global::PROMO_Q) {
        if (MoveFunctions::moveType(played) != Global::PROMO_Q)
            throw std::invalid_argument("the move " + word + " is no promotion");
        played = MoveFunctions::makeMove(to, from, MoveFunctions::getPiece(played),
                                         MoveFunctions::getCapture(played), promotion);
    }
    // 4. Record and play it as a game move.
    board.AddMove(played);
    board.MakeMove(played, false);
    board.AddRepetitionRoot();
}

}  // namespace vexilo
