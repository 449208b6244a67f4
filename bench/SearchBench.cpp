// Search benchmark: a fixed set of positions, each searched from a new game to a fixed
// depth. Prints the nodes and time of each and in total; the total node count is the
// engine's signature and must be the same in every build. Figures only, never a verdict.
//
// Usage: search_bench [depth]   (default 8)

#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/MoveFunctions.h"
#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "search/SEE.h"
#include "uci/Console.h"
#include "uci/HistoryWriter.h"

namespace {

constexpr std::string_view POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP2P/1BN1BP2/PPPQ2P1/2KR3R w - - 0 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K w - - 0 13",
    "3r1rk1/p1q2ppp/1pn1p3/2p5/2P1P3/P1P1BP2/4Q1PP/R4RK1 w - - 0 18",
    "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13",
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",
    "8/5k2/8/3K4/8/8/5P2/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/pp3k2/2p1rp2/8/2PP4/5P2/PP3K2/4R3 w - - 0 1",
    "8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1",
    "2k5/8/8/8/8/8/6Q1/4K3 w - - 0 1",
    "4r1k1/pp3ppp/2p5/8/2P1n3/1P2B3/P4PPP/3R2K1 b - - 0 1",
    "r1bqk2r/ppp2ppp/2n5/3np3/1bB5/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 6",
    "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1",
    "4k3/1P6/8/8/8/8/5p2/4K3 w - - 0 1",
};

}  // namespace

int main(int argc, char** argv) {
    using namespace vexilo;
    const int depth = argc > 1 ? Console::parseInt(argv[1]) : 8;

    // The search polls the console: a silent one lets every search run to its depth.
    // Its info lines go to /dev/null; the figures go to the real standard output.
    Console::setLineSource({[] { return false; }, [] { return std::optional<std::string>(); }});
    const int out = dup(1);
    FILE* report = fdopen(out, "w");
    if (FILE* sink = std::fopen("/dev/null", "w")) dup2(fileno(sink), 1);

    // Start-up as the engine does it.
    SEE see;
    Evaluation2::setUp();
    Evaluation2 evaluator;
    MoveFunctions packer;
    Board& board = Board::getInstance();
    HistoryWriter writer;
    board.newGame();
    Engine engine;

    std::int64_t totalNodes = 0, totalMillis = 0;
    int n = 0;
    for (std::string_view fen : POSITIONS) {
        board.newGame();
        board.acceptFen(fen);
        const auto start = std::chrono::steady_clock::now();
        const std::string move = engine.search(9999999, 9999999, depth, false);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        totalNodes += Engine::getNodes();
        totalMillis += millis;
        std::fprintf(report, "%2d %-6s %12lld nodes %7lld ms  %s\n", ++n, move.c_str(),
                     static_cast<long long>(Engine::getNodes()), static_cast<long long>(millis),
                     std::string(fen).c_str());
    }
    const long long nps = totalMillis > 0 ? totalNodes * 1000 / totalMillis : 0;
    std::fprintf(report, "search depth %d: %d positions, signature %lld nodes, %lld ms, %lld nodes/s\n", depth, n,
                 static_cast<long long>(totalNodes), static_cast<long long>(totalMillis), nps);
    std::fclose(report);
    return 0;
}
