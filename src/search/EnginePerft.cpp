#include <chrono>
#include <string>

#include "search/Engine.h"
#include "uci/Console.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

namespace {

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Engine::Perft(int side, int depth) {
    if (depth <= 0) {
        // The check test a leaf would ask has no use here; only its failure on a side
        // without a king remains.
        if ((side == 1 ? board.blackking : board.whiteking) == 0) throw std::out_of_range("no king on the board");
        ++perft;
        return;
    }
    const bool check = inCheck(side);
    MoveList list;
    const int n = check ? getCheckEscapes(side, list) : getMoves(side, list, getCaptures(side, list));
    for (int i = n - 1; i >= 0; --i) {
        const int result = board.MakeMove(list[i], true);
        if (!check && inCheck(side)) {
            board.UnMake(list[i], true);
            continue;
        }
        if (result == 3) {  // a draw by repetition or the fifty-move limit ends the node
            board.UnMake(list[i], true);
            return;
        }
        Perft(-side, depth - 1);
        board.UnMake(list[i], true);
    }
}

void Engine::PerftTest(int depth) {
    perft = 0;
    const std::int64_t start = nowMillis();
    Perft(board.getTurn(), depth);
    const std::int64_t elapsed = nowMillis() - start;
    Console::println("Perft value is " + std::to_string(perft));
    Console::println("millis seconds taken is " + std::to_string(elapsed));
}

void Engine::Divide(int depth) {
    const int side = board.getTurn();
    const bool check = inCheck(side);
    MoveList list;
    const int n = check ? getCheckEscapes(side, list) : getMoves(side, list, getCaptures(side, list));
    for (int i = n - 1; i >= 0; --i) {
        const Move move = list[i];
        perft = 0;
        board.MakeMove(move, false);
        if (!check && inCheck(side)) {
            board.UnMake(move, false);
            continue;
        }
        Perft(-side, depth - 1);
        board.UnMake(move, false);
        Console::println(HistoryWriter::getUCIMove(MoveFunctions::getTo(move), MoveFunctions::getFrom(move),
                                                   MoveFunctions::getPiece(move)) +
                         " " + std::to_string(perft));
    }
}

}  // namespace vexilo
