// Static exchange evaluation and the pin test, on positions set up from FEN.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "search/Engine.h"
#include "search/SEE.h"
#include "support/BoardFixture.h"
#include "support/Squares.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

// These are the side values handed to getSEE, isPinned, getCaptures and GetAllMoves. White is the
// negative one, so they cannot serve as array indices.
constexpr int WHITE = -1, BLACK = 1;

// Everything getSEE and isPinned read: none of it may differ after a call.
struct Seen {
    // This is the piece code of each square, kept beside the bitboards so that a call which
    // restores one representation but not the other is still noticed.
    std::array<int, 64> mailbox{};
    Bitboard bitboard, white, black;
    // The six white piece sets come first, then the six black ones, in the order seen() lists
    // them.
    std::array<Bitboard, 12> sets;
    // The defaulted comparison goes through the members one by one, so a field added here is
    // compared without further work, provided seen() fills it.
    bool operator==(const Seen&) const = default;
};

// Takes a snapshot by value, so later changes to the board cannot reach it. The braces fill Seen
// by position: bitboard, white and black share one type, and swapping them would still compile.
Seen seen(const Board& b) {
    return {b.piece_in_square, b.bitboard, b.whitepieces, b.blackpieces,
            {b.whiterooks, b.whiteknights, b.whitebishops, b.whitequeen, b.whiteking, b.whitepawns, b.blackrooks,
             b.blackknights, b.blackbishops, b.blackqueen, b.blackking, b.blackpawns}};
}

// The fixture supplies b, the board each test loads with acceptFen before it asks anything.
class SeeTest : public BoardFixture {
protected:
    // Only the test that walks generated moves uses this. Its generators are given a side and a
    // list but no board, so the position must be loaded into b first.
    Engine e;
};

// One move to evaluate, with squares in algebraic text that sq() turns into indices. The row order
// is to, then from, matching the argument order of getSEE.
struct ExchangeCase {
    const char* name;
    const char* fen;
    int side;
    const char* to;
    const char* from;
    const char* ep;  // nullptr: no en passant square asked about
    // The net material for the moving side, with either side free to stop recapturing. A pawn
    // taking a knight and then being retaken gives 325 - 100 = 225.
    int expected;
};

TEST_F(SeeTest, ExchangeValues) {
    // Some rows pass only if the exchange stops or continues at the right point. In "x-ray on both
    // sides" the rook wins 500 and Black declines to retake, because the queen would be lost for a
    // rook. In "a black slider behind a black recapturer" the bishop wins 100 and costs 325;
    // White's rook could then take a rook but would fall to the queen, so the result stays at
    // -225. Without that queen Black's rook could not afford to retake, and the value would be
    // 100.
    const std::vector<ExchangeCase> cases = {
        {"undefended knight", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", WHITE, "d5", "d1", nullptr, 325},
        {"queen takes a defended pawn", "4k3/4p3/3p4/8/8/8/8/3QK3 w - - 0 1", WHITE, "d6", "d1", nullptr, -800},
        {"quiet move to a safe square", "4k3/4p3/3p4/8/8/8/8/3QK3 w - - 0 1", WHITE, "d4", "d1", nullptr, 0},
        {"quiet move to an attacked square", "4k3/4p3/3p4/8/8/8/7Q/4K3 w - - 0 1", WHITE, "e5", "h2", nullptr, -900},
        {"pawn takes a knight defended by a pawn", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", WHITE, "d5", "e4",
         nullptr, 225},
        {"rook takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", WHITE, "d5", "d1", nullptr,
         -400},
        {"black pawn takes a defended knight", "4k3/8/8/4p3/3N4/2P5/8/4K3 b - - 0 1", BLACK, "d4", "e5", nullptr,
         225},
        {"black queen takes an undefended rook", "3qk3/8/8/8/8/8/8/3R2K1 b - - 0 1", BLACK, "d1", "d8", nullptr, 500},
        {"black queen takes a rook the king defends", "3qk3/8/8/8/8/8/8/3RK3 b - - 0 1", BLACK, "d1", "d8", nullptr,
         -400},
        {"en passant counts a pawn on the empty square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", WHITE, "d6", "e5",
         "d6", 100},
        {"black en passant", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", BLACK, "d3", "e4", "d3", 100},
        {"x-ray: the queen behind the rook joins", "3r2k1/3p4/8/8/8/8/3R4/3QK3 w - - 0 1", WHITE, "d7", "d2",
         nullptr, 100},
        {"without the queen behind it the rook loses", "3r2k1/3p4/8/8/8/8/3R4/4K3 w - - 0 1", WHITE, "d7", "d2",
         nullptr, -400},
        {"x-ray on both sides", "k2q4/3r4/8/8/8/8/3R4/3QK3 w - - 0 1", WHITE, "d7", "d2", nullptr, 500},
        {"a black slider behind a black recapturer", "3q2k1/3r4/8/3p4/8/8/8/3RK2B w - - 0 1", WHITE, "d5", "h1",
         nullptr, -225},
        {"the king does not recapture into an attack", "4k3/4p3/8/3N4/8/8/8/4R1K1 w - - 0 1", WHITE, "e7", "d5",
         nullptr, 100},
        {"the king recaptures when it is safe", "4k3/4p3/8/3N4/8/8/8/6K1 w - - 0 1", WHITE, "e7", "d5", nullptr,
         -225},
        {"the pawn recaptures before the queen", "3qk3/8/2p5/3p4/4P3/8/8/3RK3 w - - 0 1", WHITE, "d5", "e4",
         nullptr, 0},
        {"a capture onto the last rank counts the pawn as a pawn", "rk6/1P6/8/8/8/8/8/4K3 w - - 0 1", WHITE, "a8",
         "b7", nullptr, 400},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.acceptFen(c.fen);
        const Seen before = seen(b);
        // Squares run from 0 to 63, so -1 can stand for "no en passant square" without clashing
        // with a1.
        const int ep = c.ep == nullptr ? -1 : sq(c.ep);
        // The destination goes before the origin. Both are plain integers, so a swapped pair would
        // compile and evaluate another move.
        EXPECT_EQ(SEE::getSEE(c.side, sq(c.to), sq(c.from), ep), c.expected);
        EXPECT_TRUE(seen(b) == before) << "the board changed";
        // The hash is not part of Seen, so it is checked on its own against a freshly generated
        // value.
        EXPECT_EQ(b.hashValue, b.generateHash());
    }
}

// Every capture the generators produce, in positions full of exchanges: the call must
// leave the occupancy exactly as it found it.
TEST_F(SeeTest, BitboardIsUnchangedAfterEveryCall) {
    // None of these positions has an en passant square, which is why the calls below can pass -1
    // throughout.
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R b KQ - 0 9",
                            "2r2rk1/1bqnbppp/p2ppn2/1p6/3NPP2/P1NBB1Q1/1PP3PP/R4RK1 w - - 0 1",
                            "k7/8/3q4/2rbr3/3Q4/2RBR3/8/K7 w - - 0 1"}) {
        b.acceptFen(fen);
        const Seen before = seen(b);
        // Both sides are tried in every position, whichever one the FEN has to move, so each FEN
        // exercises both colours of the code.
        for (const int side : {WHITE, BLACK}) {
            Engine::MoveList list{};
            // The count is kept because it also marks where the second loop starts.
            const int n = e.getCaptures(side, list);
            for (int i = 0; i < n; ++i) {
                const int to = MoveFunctions::getTo(list[i]), from = MoveFunctions::getFrom(list[i]);
                // The value is ignored here; only the side effects on the board matter.
                SEE::getSEE(side, to, from, -1);
                // An assertion rather than an expectation: once the board differs from the
                // snapshot, every later comparison would fail too and hide the move that caused
                // it.
                ASSERT_TRUE(seen(b) == before) << fen << " " << HistoryWriter::getUCIMove(list[i]);
                SEE::isPinned(side, to, from);
                ASSERT_TRUE(seen(b) == before) << fen << " pin test " << HistoryWriter::getUCIMove(list[i]);
            }
            // Quiet moves too: a move to an empty square exercises the same lifting.
            const int all = e.GetAllMoves(side, list);
            // The list is filled again from the start, this time with all moves. Starting at n
            // leaves out the captures only as long as GetAllMoves puts them first.
            for (int i = n; i < all; ++i) {
                SEE::getSEE(side, MoveFunctions::getTo(list[i]), MoveFunctions::getFrom(list[i]), -1);
                ASSERT_TRUE(seen(b) == before) << fen << " " << HistoryWriter::getUCIMove(list[i]);
            }
        }
    }
}

// One piece and one destination. The row reads from, then to, the reverse of the argument order of
// isPinned, so the call below swaps them.
struct PinCase {
    const char* name;
    const char* fen;
    int side;
    const char* from;
    const char* to;
    // The answer belongs to the move, not to the piece alone: it is true when leaving the line
    // would expose the king, and false when the piece stays on that line or takes the pinner.
    bool pinned;
};

TEST_F(SeeTest, PinTest) {
    const char* knightOnFile = "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1";
    const char* rookOnFile = "4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1";
    const char* blocked = "4r1k1/8/8/8/8/4P3/4N3/4K3 w - - 0 1";
    const char* bishop = "4k3/8/8/8/7q/8/5B2/4K3 w - - 0 1";
    // With the rook on e2 between its king on e1 and the rook on e8, e5 and e8 keep the file
    // closed or remove the attacker, while a2 opens it. With a pawn on e3 as well, either piece
    // may leave, since the other still shields the king.
    const std::vector<PinCase> cases = {
        {"knight on the file, c3", knightOnFile, WHITE, "e2", "c3", true},
        {"knight on the file, g3", knightOnFile, WHITE, "e2", "g3", true},
        {"knight on the file, c1", knightOnFile, WHITE, "e2", "c1", true},
        {"knight on the file, d4", knightOnFile, WHITE, "e2", "d4", true},
        {"rook along the file", rookOnFile, WHITE, "e2", "e5", false},
        {"rook takes the pinner", rookOnFile, WHITE, "e2", "e8", false},
        {"rook sideways", rookOnFile, WHITE, "e2", "a2", true},
        {"a pawn between shields the knight", blocked, WHITE, "e2", "c3", false},
        {"the outer piece is not pinned", blocked, WHITE, "e3", "d4", false},
        {"bishop off its diagonal", bishop, WHITE, "f2", "e3", true},
        {"bishop off its diagonal, g1", bishop, WHITE, "f2", "g1", true},
        {"bishop along the diagonal", bishop, WHITE, "f2", "g3", false},
        {"bishop takes the pinner", bishop, WHITE, "f2", "h4", false},
        {"no line to the king", "4k3/8/8/8/7q/3N4/8/4K3 w - - 0 1", WHITE, "d3", "c5", false},
        {"rank pin", "4k3/8/8/8/8/8/8/r2NK3 w - - 0 1", WHITE, "d1", "c3", true},
        {"a bishop does not pin on a rank", "4k3/8/8/8/8/8/8/b2NK3 w - - 0 1", WHITE, "d1", "c3", false},
        {"a rook does not pin on a diagonal", "4k3/8/8/8/7r/8/5B2/4K3 w - - 0 1", WHITE, "f2", "e3", false},
        {"an own slider beyond is no pinner", "4R1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", WHITE, "e2", "c3", false},
        {"black knight pinned on the file", "4k3/4n3/8/8/8/8/8/4RK2 b - - 0 1", BLACK, "e7", "c6", true},
        {"black bishop along the pin line", "8/8/8/8/4k3/3b4/8/1B3K2 b - - 0 1", BLACK, "d3", "c2", false},
        {"black bishop off the pin line", "8/8/8/8/4k3/3b4/8/1B3K2 b - - 0 1", BLACK, "d3", "c4", true},
        {"black bishop pinned, leaving", "8/8/8/4k3/3b4/8/1B6/5K2 b - - 0 1", BLACK, "d4", "e3", true},
        {"the king itself", knightOnFile, WHITE, "e1", "d1", false},
        {"queen pin from a8 diagonal", "q3k3/8/8/8/8/8/6B1/7K w - - 0 1", WHITE, "g2", "f1", true},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.acceptFen(c.fen);
        const Seen before = seen(b);
        // The destination is passed first, as with getSEE.
        EXPECT_EQ(SEE::isPinned(c.side, sq(c.to), sq(c.from)), c.pinned);
        EXPECT_TRUE(seen(b) == before);
    }
}

}  // namespace
}  // namespace vexilo
