#include "uci/Main.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "search/SEE.h"
#include "uci/Console.h"
#include "uci/HistoryWriter.h"
#include "uci/SearchParameters.h"

namespace vexilo {

namespace {

constexpr std::string_view START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool startsWith(std::string_view line, std::string_view word) { return line.substr(0, word.size()) == word; }
bool contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The words of a line and where each begins.
std::vector<std::pair<std::size_t, std::string_view>> words(std::string_view line) {
    std::vector<std::pair<std::size_t, std::string_view>> found;
    for (std::size_t at = 0; at < line.size();) {
        if (static_cast<unsigned char>(line[at]) <= 32) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && static_cast<unsigned char>(line[end]) > 32) ++end;
        found.emplace_back(at, line.substr(at, end - at));
        at = end;
    }
    return found;
}

// A setoption line read: the option's name (the words between "name" and "value", one
// blank apart) and where the word "value" begins (npos without one).
struct OptionLine {
    std::string name;
    std::size_t value = std::string_view::npos;
};
OptionLine readOption(std::string_view line) {
    OptionLine option;
    bool named = false;
    for (const auto& [at, word] : words(line)) {
        if (!named) {
            named = word == "name";
        } else if (word == "value") {
            option.value = at;
            break;
        } else {
            if (!option.name.empty()) option.name += ' ';
            option.name += word;
        }
    }
    return option;
}

// UCI option names match whole and without regard to case.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

int Main::main(int, char**) {
    Console::ignoreSigpipe();
    try {
        run();
    } catch (const std::bad_alloc&) {
        throw;  // out of memory is not an ordinary failure
    } catch (const std::exception& failure) {
        const std::string description = describe(failure);
        Console::println("info string " + description);
        Console::printErr("vexilo: stopped by " + description + "\n  while handling: \"" + cmd + "\"");
    }
    return 0;
}

std::string Main::describe(const std::exception& failure) {
    std::string kind = "Failure";
    if (dynamic_cast<const NumberFormatError*>(&failure) != nullptr)
        kind = "NumberFormatError";
    else if (dynamic_cast<const EndOfInput*>(&failure) != nullptr)
        kind = "EndOfInput";
    else if (dynamic_cast<const std::out_of_range*>(&failure) != nullptr)
        kind = "IndexOutOfRange";
    else if (dynamic_cast<const std::invalid_argument*>(&failure) != nullptr)
        kind = "InvalidArgument";
    else if (dynamic_cast<const std::logic_error*>(&failure) != nullptr)
        kind = "LogicError";
    std::string message = failure.what();
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::replace(message.begin(), message.end(), '\r', ' ');
    return message.empty() ? kind : kind + ": " + message;
}

void Main::run() {
    // 1. The exchange evaluator; asking for the board builds it with all its tables.
    SEE see;
    // 2. The evaluator: its caches at the current sizes, then its board reference.
    Evaluation2::setUp();
    Evaluation2 evaluator;
    // 3. The move packer.
    MoveFunctions packer;
    // 4. The board itself.
    board = &Board::getInstance();
    // 5. The move-text keeper, now that the board it refers to exists.
    HistoryWriter writer;
    // 6. The initial position.
    board->newGame();
    // 7. The console reader needs no set-up: it reads fd 0 on first use.
    // 8. The searcher.
    Engine engine;
    theSearch = &engine;
    // 9. Banner, then the handshake and the command loop, which never return.
    printGreeting();
    getCmd();
}

void Main::printGreeting() {
    Console::println("*****************VEXILO CHESS***************");
    Console::println("*****************Version 3.00***************");
    Console::println("to play in UCI mode type \"uci\"");
}

std::string Main::readCommand() {
    std::optional<std::string> line = Console::readLine();
    if (!line) throw EndOfInput("end of input");
    return std::move(*line);
}

void Main::getCmd() {
    for (;;) {
        cmd = readCommand();
        if (cmd == "uci") uci();
        if (startsWith(cmd, "quit")) quit();
    }
}

void Main::quit() { std::exit(0); }

void Main::uci() {
    Console::println("id name Vexilo");
    Console::println("id author Quorvane");
    Console::println("option name Hash type spin default 8 min 8 max 512");
    Console::println("option name Evaluation Table type spin default 4 min 1 max 64");
    Console::println("option name Pawn Table type spin default 4 min 1 max 64");
    Console::println("uciok");
    for (;;) {
        cmd = readCommand();
        handle();
    }
}

int Main::commandNumber(std::size_t skip) { return Console::parseInt(Console::trim(std::string_view(cmd).substr(skip))); }

void Main::handle() {
    if (startsWith(cmd, "quit")) {
        quit();
    } else if (cmd == "eval_dump") {
        Evaluation2::getEval(1);
        Evaluation2::printEvalTerms();
        Evaluation2::getEval(-1);
        Evaluation2::printEvalTerms();
    } else if (cmd == "isready") {
        Console::println("readyok");
    } else if (startsWith(cmd, "perft")) {
        const int depth = commandNumber(5);
        cmd = std::to_string(depth);
        theSearch->PerftTest(depth);
    } else if (startsWith(cmd, "divide")) {
        const int depth = commandNumber(6);
        cmd = std::to_string(depth);
        theSearch->Divide(depth);
    } else if (startsWith(cmd, "position")) {
        position();
    } else if (startsWith(cmd, "setoption")) {
        setoption();
    } else if (startsWith(cmd, "go")) {
        go();
    } else if (cmd == "ucinewgame") {
        board->newGame();
    }
}

void Main::setUp(std::string_view fen) {
    board->acceptFen(fen);
    // The side that has just moved cannot have left its king in check: the side to move
    // could take it, and no search can start from there.
    const int turn = board->getTurn();
    if (turn == -1 ? board->isBlackAttacked(Board::getPos(board->blackking))
                   : board->isWhiteAttacked(Board::getPos(board->whiteking)))
        throw std::invalid_argument(std::string("FEN has the side not to move in check: the ") +
                                    (turn == -1 ? "black" : "white") + " king can be taken");
}

void Main::position() {
    const std::string_view line = cmd;
    const auto moves = line.find("moves");
    const auto fen = line.find("fen");
    if (contains(line, "startpos")) {
        // Always the start position, whatever the last set-up was; the game moves
        // recorded since are taken back first so the move-text list stays in step.
        board->undoAll();
        board->acceptFen(START_FEN);
        if (moves != std::string_view::npos) HistoryWriter::acceptMoves(line.substr(moves + 5));
    } else if (fen != std::string_view::npos) {
        const std::size_t begin = fen + 4;
        if (begin > line.size()) throw std::out_of_range("no FEN text after \"fen\"");
        if (moves != std::string_view::npos) {
            if (moves < begin + 1) throw std::out_of_range("\"moves\" stands before the FEN text");
            board->undoAll();
            setUp(line.substr(begin, moves - 1 - begin));
            HistoryWriter::acceptMoves(line.substr(moves + 5));
        } else {
            setUp(line.substr(begin));
        }
    }
}

void Main::go() {
    const SearchParameters limits = SearchParameters::parse(cmd, board->getTurn());
    if (!limits.failure.empty())
        Console::printErr("vexilo: " + limits.failure + " in \"" + cmd + "\"; searching with the fallback limits");
    const std::string move = theSearch->search(limits.searchTime, limits.maximumTime, limits.depth, limits.infinite,
                                                limits.scoringTime);
    // An unlimited search answers only once the console has ended it.
    if (limits.infinite) Engine::waitForStop();
    Console::println("bestmove " + move);
}

void Main::setoption() {
    struct Option {
        std::string_view name;
        int min, max;
        std::string_view reply;
    };
    static constexpr std::array<Option, 3> options{{{"Hash", 8, 512, "info string hashsize is "},
                                                    {"Evaluation Table", 1, 64, "info string evalHash is "},
                                                    {"Pawn Table", 1, 64, "info string pawnHash is "}}};
    const std::string_view line = cmd;
    const OptionLine option = readOption(line);
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!sameName(option.name, options[i].name)) continue;
        const auto value = option.value;
        if (value == std::string_view::npos) throw std::invalid_argument("setoption without a value");
        // Values outside the advertised range are brought into it, so no table is ever
        // sized zero, negative or beyond memory.
        const int v = std::clamp(Console::parseInt(Console::trim(line.substr(value + 5))), options[i].min,
                                 options[i].max);
        if (i == 0) {
            Global::HASHSIZE = v << 15;
            Engine::resetHash();
        } else if (i == 1) {
            Global::EvalHASHSIZE = v * 87381;
            Evaluation2::reSizeEvalHash();
        } else {
            Global::PawnHASHSIZE = v * 43690;
            Evaluation2::reSizePawnHash();
        }
        Console::println(std::string(options[i].reply) + std::to_string(v));
        return;
    }
    Console::println("info string command not recognized");
}

}  // namespace vexilo
