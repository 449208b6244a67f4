// Evaluation benchmark: a fixed set of positions reached by fixed-seed random walks of
// legal moves from a few middle-game and end-game positions, each evaluated many times
// with both caches emptied before every call, so every call computes in full. Prints
// evaluations per second and a checksum of the scores (the same in every build).
// Figures only, never a verdict.
//
// Usage: eval_bench [calls per position]   (default 2000)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "search/SEE.h"
#include "uci/HistoryWriter.h"

namespace {

using namespace vexilo;

constexpr std::string_view ROOTS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP2P/1BN1BP2/PPPQ2P1/2KR3R w - - 0 12",
    "3r1rk1/p1q2ppp/1pn1p3/2p5/2P1P3/P1P1BP2/4Q1PP/R4RK1 w - - 0 18",
    "8/pp3k2/2p1rp2/8/2PP4/5P2/PP3K2/4R3 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
};
constexpr int WALKS_PER_ROOT = 4;
constexpr int PLIES_PER_WALK = 10;

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    // Start-up as the engine does it; tables of one entry make emptying them free.
    SEE see;
    Global::EvalHASHSIZE = 1;
    Global::PawnHASHSIZE = 1;
    Evaluation2::setUp();
    Evaluation2 evaluator;
    MoveFunctions packer;
    Board& board = Board::getInstance();
    HistoryWriter writer;
    board.newGame();
    Engine engine;

    std::mt19937 random(7);
    std::int64_t positions = 0, evaluations = 0, checksum = 0;
    std::chrono::steady_clock::duration spent{};
    for (std::string_view root : ROOTS) {
        for (int walk = 0; walk < WALKS_PER_ROOT; ++walk) {
            board.acceptFen(root);
            for (int ply = 0; ply < PLIES_PER_WALK; ++ply) {
                // 1. One random legal move.
                Engine::MoveList list;
                const int side = board.getTurn();
                const int n = engine.GetAllMoves(side, list);
                Move legal[Engine::MOVE_LIST_SIZE];
                int count = 0;
                for (int i = 0; i < n; ++i) {
                    board.MakeMove(list[i], false);
                    if (!engine.inCheck(side)) legal[count++] = list[i];
                    board.UnMake(list[i], false);
                }
                if (count == 0) break;
                board.MakeMove(legal[random() % static_cast<unsigned>(count)], false);
                // 2. Evaluate it from scratch, many times.
                const int toMove = board.getTurn();
                const auto start = std::chrono::steady_clock::now();
                for (int c = 0; c < calls; ++c) {
                    Evaluation2::clearEvalHash();
                    Evaluation2::clearPawnHash();
                    checksum += Evaluation2::getEval(toMove);
                }
                spent += std::chrono::steady_clock::now() - start;
                ++positions;
                evaluations += calls;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(spent).count();
    std::printf("evaluation: %lld positions x %d calls, %.0f ms, %.0f evaluations/s, checksum %lld\n",
                static_cast<long long>(positions), calls, seconds * 1000.0,
                seconds > 0 ? static_cast<double>(evaluations) / seconds : 0.0, static_cast<long long>(checksum));
    return 0;
}
