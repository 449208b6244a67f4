#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "support/BoardFixture.h"
#include "support/BoardInspector.h"
#include "support/Squares.h"

namespace vexilo {
namespace {

using Steps = std::vector<std::pair<int, int>>;

// Each pair is a file step followed by a rank step, so {1, 0} goes toward the h-file and {0, 1}
// toward rank 8. For ROOK and BISHOP a pair is repeated along a ray; for KNIGHT and KING it is
// taken once.
const Steps ROOK = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const Steps BISHOP = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
const Steps KNIGHT = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
const Steps KING = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Plain ray walk: every square along each direction up to and including the first
// occupied one.
Bitboard slide(int s, Bitboard occupancy, const Steps& directions) {
    Bitboard b = 0;
    for (auto [df, dr] : directions)
        for (int f = fileOf(s) + df, r = rankOf(s) + dr; onBoard(f, r); f += df, r += dr) {
            // The bit is set before the occupancy test, so a blocker of either colour belongs to
            // the result. The walk begins one step away from s, which is why a set bit on s itself
            // has no effect.
            b |= bit(8 * r + f);
            if (occupancy & bit(8 * r + f)) break;
        }
    return b;
}
Bitboard rookWalk(int s, Bitboard occupancy) { return slide(s, occupancy, ROOK); }
Bitboard bishopWalk(int s, Bitboard occupancy) { return slide(s, occupancy, BISHOP); }

// File and rank are tested separately because the square index alone would wrap round the board. A
// knight on h1 (7) with step {1, 2} would land on index 24, which is a4; file 8 fails onBoard and
// the step is dropped.
Bitboard leap(int s, const Steps& steps) {
    Bitboard b = 0;
    for (auto [df, dr] : steps)
        if (onBoard(fileOf(s) + df, rankOf(s) + dr)) b |= bit(8 * (rankOf(s) + dr) + fileOf(s) + df);
    return b;
}

// What the piece on s attacks under the occupancy, by the rules of chess.
Bitboard attacksFrom(int piece, int s, Bitboard occupancy) {
    // Sliders depend on the occupancy, while knights, kings and pawns ignore it. An empty square
    // falls to the default and attacks nothing, so callers may pass the content of any square.
    switch (piece) {
        case Global::wRook:
        case Global::bRook: return rookWalk(s, occupancy);
        case Global::wKnight:
        case Global::bKnight: return leap(s, KNIGHT);
        case Global::wBishop:
        case Global::bBishop: return bishopWalk(s, occupancy);
        case Global::wQueen:
        case Global::bQueen: return rookWalk(s, occupancy) | bishopWalk(s, occupancy);
        case Global::wKing:
        case Global::bKing: return leap(s, KING);
        // Only the two capture steps count, and the direction depends on the colour. A white pawn
        // on a2 (8) loses the step to the left and attacks just b3 (17).
        case Global::wPawn: return leap(s, {{-1, 1}, {1, 1}});
        case Global::bPawn: return leap(s, {{-1, -1}, {1, -1}});
        default: return 0;
    }
}

// start(k): first bit of line k in the diagonal rotations.
constexpr int lineStart(int k) { return k <= 7 ? k * (k + 1) / 2 : 64 - (15 - k) * (16 - k) / 2; }

class AttacksTest : public BoardFixture {};

// Writes the board's occupancy word for the life of the object, as the exchange
// evaluator does, and puts the old word back.
class Occupancy {
public:
    // The initialisers run before the body, so saved_ holds the old word by the time the new one
    // is written. Nothing but the occupancy word changes: piece_in_square keeps describing the
    // loaded position.
    Occupancy(Board& board, Bitboard occupancy) : board_(board), saved_(board.bitboard) { board.bitboard = occupancy; }
    ~Occupancy() { board_.bitboard = saved_; }
    // Leaves saved_ alone, so however often the word is replaced, the destructor returns to the
    // one found at construction.
    void set(Bitboard occupancy) { board_.bitboard = occupancy; }
    // A copy would write the saved word back a second time, possibly over an occupancy set since.
    Occupancy(const Occupancy&) = delete;
    Occupancy& operator=(const Occupancy&) = delete;

private:
    // A reference, so the board must outlive the guard.
    Board& board_;
    Bitboard saved_;
};

const std::vector<const char*> POSITIONS = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "1k6/1pp2q2/3n4/pQ1Pp1B1/2N1p3/4P1r1/PP3PP1/R3K2R b KQ - 0 1",
};

// ---------------------------------------------------------------------------------------
// Magic tables.

TEST_F(AttacksTest, RelevantMasksAndWidths) {
    for (int sq = 0; sq < 64; ++sq) {
        // Each ray loses its last square, which lies on the board's edge.
        Bitboard rook = 0;
        // The loop condition looks one step beyond the current square, which drops the last square
        // of each ray. From a1 the rank gives b1 to g1 and the file a2 to a7, 12 bits in all; a
        // ray with one square or none adds nothing.
        for (auto [df, dr] : ROOK)
            for (int f = fileOf(sq) + df, r = rankOf(sq) + dr; onBoard(f + df, r + dr); f += df, r += dr)
                rook |= bit(8 * r + f);
        EXPECT_EQ(BoardInspector::rookMask(b, sq), rook) << name(sq);
        // Clearing the whole rim works for a bishop because its rays meet the rim only at their
        // last square. The same constant would be wrong for a rook on a1, whose rays run along the
        // rim.
        EXPECT_EQ(BoardInspector::bishopMask(b, sq), bishopWalk(sq, 0) & 0x007E7E7E7E7E7E00ULL) << name(sq);

        // A rook reaches 14 squares on an empty board. Away from the edge four rays each lose a
        // square, leaving 10; on an edge one ray is empty, so 11 remain; in a corner two are empty
        // and 12 remain.
        const bool fileEdge = fileOf(sq) == 0 || fileOf(sq) == 7, rankEdge = rankOf(sq) == 0 || rankOf(sq) == 7;
        EXPECT_EQ(BoardInspector::rookWidth(b, sq), fileEdge && rankEdge ? 12 : fileEdge || rankEdge ? 11 : 10)
            << name(sq);
        EXPECT_EQ(BoardInspector::rookWidth(b, sq), std::popcount(BoardInspector::rookMask(b, sq))) << name(sq);
        EXPECT_EQ(BoardInspector::bishopWidth(b, sq), std::popcount(BoardInspector::bishopMask(b, sq))) << name(sq);
    }
    // Indexed by rank, then file. On d4 a bishop reaches 13 squares and four rays lose their last
    // one, which gives the 9 in the centre.
    const int bishopWidths[8][8] = {
        {6, 5, 5, 5, 5, 5, 5, 6}, {5, 5, 5, 5, 5, 5, 5, 5}, {5, 5, 7, 7, 7, 7, 5, 5}, {5, 5, 7, 9, 9, 7, 5, 5},
        {5, 5, 7, 9, 9, 7, 5, 5}, {5, 5, 7, 7, 7, 7, 5, 5}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 5, 5, 5, 5, 5, 5, 6},
    };
    for (int sq = 0; sq < 64; ++sq)
        EXPECT_EQ(BoardInspector::bishopWidth(b, sq), bishopWidths[rankOf(sq)][fileOf(sq)]) << name(sq);

    EXPECT_EQ(BoardInspector::rookMask(b, 0), 0x000101010101017EULL);
    EXPECT_EQ(BoardInspector::rookMask(b, 27), 0x0008080876080800ULL);
    EXPECT_EQ(BoardInspector::bishopMask(b, 0), 0x0040201008040200ULL);
    EXPECT_EQ(BoardInspector::bishopMask(b, 63), 0x0040201008040200ULL);
    EXPECT_EQ(BoardInspector::bishopMask(b, 27), 0x0040221400142200ULL);

    // The sizes are the sums of 2^width over the squares. Rook: 4 * 4096 + 24 * 2048 + 36 * 1024 =
    // 102400. Bishop: 4 * 64 + 44 * 32 + 12 * 128 + 4 * 512 = 5248.
    EXPECT_EQ(BoardInspector::rookRowsSize(b), 102400u);
    EXPECT_EQ(BoardInspector::bishopRowsSize(b), 5248u);
}

TEST_F(AttacksTest, MultipliersOfWorkedRows) {
    struct Row {
        int square;
        Bitboard rook;
        int rookWidth;
        Bitboard bishop;
        int bishopWidth;
    };
    // Squares at the two ends of a long diagonal have the same bishop mask, so one multiplier
    // serves both: a1 shares its value with h8, and h1 with a8.
    const std::vector<Row> rows = {
        {0, 0x0080001020400080ULL, 12, 0x0002020202020200ULL, 6},
        {7, 0x0080002040800100ULL, 12, 0x0000104104104000ULL, 6},
        {27, 0x0000080080100080ULL, 10, 0x0000404004010200ULL, 9},
        {36, 0x0000040080800800ULL, 10, 0x0000404040040100ULL, 9},
        {56, 0x0000102040800101ULL, 12, 0x0000104104104000ULL, 6},
        {63, 0x0000002040810402ULL, 12, 0x0002020202020200ULL, 6},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(BoardInspector::rookMagic(b, r.square), r.rook) << name(r.square);
        EXPECT_EQ(BoardInspector::rookWidth(b, r.square), r.rookWidth) << name(r.square);
        EXPECT_EQ(BoardInspector::bishopMagic(b, r.square), r.bishop) << name(r.square);
        EXPECT_EQ(BoardInspector::bishopWidth(b, r.square), r.bishopWidth) << name(r.square);
    }
}

// Each multiplier maps the 2^n subsets of its mask onto the 2^n indexes one to one.
TEST_F(AttacksTest, EveryMultiplierIsOneToOneOnItsMask) {
    for (bool rook : {true, false}) {
        for (int sq = 0; sq < 64; ++sq) {
            const Bitboard mask = rook ? BoardInspector::rookMask(b, sq) : BoardInspector::bishopMask(b, sq);
            const Bitboard magic = rook ? BoardInspector::rookMagic(b, sq) : BoardInspector::bishopMagic(b, sq);
            const int width = rook ? BoardInspector::rookWidth(b, sq) : BoardInspector::bishopWidth(b, sq);
            // Has to hold before the loop: the shift and the size of seen come from width, and the
            // one-to-one argument needs exactly 2^width subsets.
            ASSERT_EQ(std::popcount(mask), width);
            std::vector<bool> seen(std::size_t{1} << width, false);
            std::size_t subsets = 0;
            bool clash = false;
            Bitboard subset = 0;
            do {
                // The shift keeps the top width bits of the product, so the index stays below
                // 2^width and within seen.
                const Bitboard index = (subset * magic) >> (64 - width);
                if (seen[index]) clash = true;
                seen[index] = true;
                ++subsets;
                // Steps to the next larger subset of the mask and wraps to 0 after the full mask.
                // For mask 1010 in binary the order is 0000, 0010, 1000, 1010, then 0000 again. As
                // the walk both starts and ends at 0, the test must sit at the bottom of the loop.
                subset = (subset - mask) & mask;
            } while (subset != 0);
            EXPECT_FALSE(clash) << (rook ? "rook " : "bishop ") << name(sq);
            EXPECT_EQ(subsets, seen.size()) << (rook ? "rook " : "bishop ") << name(sq);
        }
    }
}

// For every square and every subset of its mask the lookup equals the ray walk and the
// reference generators on rotated occupancies, and bits outside the mask (edge squares,
// the square itself) never change the answer.
TEST_F(AttacksTest, LookupMatchesRayWalkAndReferenceForEverySubset) {
    Occupancy occupancy(b, 0);
    for (bool rook : {true, false}) {
        for (int sq = 0; sq < 64; ++sq) {
            const Bitboard mask = rook ? BoardInspector::rookMask(b, sq) : BoardInspector::bishopMask(b, sq);
            int failures = 0;
            Bitboard subset = 0;
            do {
                const Bitboard want = rook ? rookWalk(sq, subset) : bishopWalk(sq, subset);
                const Bitboard reference =
                    rook ? b.getConventionalRookMoves(sq, subset) : b.getConventionalBishopMoves(sq, subset);
                if (reference != want && failures++ < 3)
                    ADD_FAILURE() << (rook ? "rook " : "bishop ") << name(sq) << " subset 0x" << std::hex << subset
                                  << ": reference 0x" << reference << ", want 0x" << want;
                for (Bitboard occ : {subset, subset | ~mask}) {
                    occupancy.set(occ);
                    const Bitboard got = rook ? b.getMagicRookMoves(sq) : b.getMagicBishopMoves(sq);
                    if (got != want && failures++ < 3)
                        ADD_FAILURE() << (rook ? "rook " : "bishop ") << name(sq) << " occupancy 0x" << std::hex
                                      << occ << ": got 0x" << got << ", want 0x" << want;
                }
                subset = (subset - mask) & mask;
            } while (subset != 0);
        }
    }
}

TEST_F(AttacksTest, LookupAndReferenceGeneratorsMatchRayWalkOnRandomOccupancies) {
    // A fixed seed makes a failing occupancy come back on the next run.
    std::mt19937_64 random(0x5EED1234ULL);
    Occupancy occupancy(b, 0);
    int failures = 0;
    for (int sq = 0; sq < 64; ++sq) {
        for (int i = 0; i < 300; ++i) {
            Bitboard occ = random();
            // Each further AND halves the density, so i % 4 gives boards with about 32, 16, 8 or 4
            // occupied squares on average. Sparse boards exercise the long rays that dense ones
            // cut short.
            for (int thin = i % 4; thin > 0; --thin) occ &= random();
            occupancy.set(occ);
            const Bitboard rook = rookWalk(sq, occ), bishop = bishopWalk(sq, occ);
            // The conventional generators take the occupancy as an argument, whereas the magic and
            // queen lookups read it from the board; both must therefore be given the same occ.
            const bool ok = b.getMagicRookMoves(sq) == rook && b.getMagicBishopMoves(sq) == bishop &&
                            b.getQueenMoves(sq) == (rook | bishop) && b.getConventionalRookMoves(sq, occ) == rook &&
                            b.getConventionalBishopMoves(sq, occ) == bishop;
            if (!ok && failures++ < 5) ADD_FAILURE() << name(sq) << " occupancy 0x" << std::hex << occ;
        }
    }
}

TEST_F(AttacksTest, EmptyBoardAndSingleBlockerVectors) {
    Occupancy occupancy(b, 0);
    EXPECT_EQ(b.getMagicRookMoves(0), 0x01010101010101FEULL);
    EXPECT_EQ(b.getMagicRookMoves(27), 0x08080808F7080808ULL);
    EXPECT_EQ(b.getMagicBishopMoves(27), 0x8041221400142241ULL);
    // On d4 the rook part has 14 squares and the bishop part 13, and they never overlap.
    EXPECT_EQ(std::popcount(b.getQueenMoves(27)), 27);
    EXPECT_EQ(b.getConventionalRookMoves(0, 0), 0x01010101010101FEULL);
    EXPECT_EQ(b.getConventionalBishopMoves(27, 0), 0x8041221400142241ULL);

    occupancy.set(bit(24));  // a4
    // a2, a3 and a4 remain on the file, the blocker included, and the first rank stays open to h1.
    EXPECT_EQ(b.getMagicRookMoves(0), 0x00000000010101FEULL);
    occupancy.set(bit(56));  // a8, outside the mask
    EXPECT_EQ(b.getMagicRookMoves(0), 0x01010101010101FEULL);
    occupancy.set(bit(0));  // the square itself
    EXPECT_EQ(b.getMagicRookMoves(0), 0x01010101010101FEULL);
}

TEST_F(AttacksTest, LookupIncludesBothColoursAndSeesPastClearedBits) {
    // A white rook on a1 stops on a4 and on its own king on e1, whoever stands there.
    for (const char* fen : {"4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", "4k3/8/8/8/P7/8/8/R3K3 w - - 0 1"}) {
        b.acceptFen(fen);
        // The low byte 1E is b1 to e1, and the three 01 bytes above it are a2 to a4. The lookup
        // does not filter by colour, so the result contains the rook's own king and, in the second
        // position, its own pawn.
        EXPECT_EQ(b.getMagicRookMoves(0), 0x000000000101011EULL) << fen;
    }
    // Once the occupancy bit of a4 is cleared, the line runs on to a8.
    Occupancy occupancy(b, b.bitboard & ~bit(24));
    EXPECT_TRUE(b.getMagicRookMoves(0) & bit(56));
}

TEST_F(AttacksTest, RotationsPlaceSquaresByLine) {
    for (int sq = 0; sq < 64; ++sq) {
        const int f = fileOf(sq), r = rankOf(sq);
        const int anti = f + r, diag = 7 - f + r;
        // Files turn into ranks, with the h-file lowest: h1 goes to bit 0, h8 to bit 7 and a1 to
        // bit 56.
        EXPECT_EQ(b.rotate90R(bit(sq)), bit(8 * (7 - f) + r)) << name(sq);
        EXPECT_EQ(b.rotate45L(bit(sq)), bit(lineStart(anti) + f - (anti > 7 ? anti - 7 : 0))) << name(sq);
        // Here the short lines at the h1 end start late, at file 7 - diag. h2 has diag 1, so it
        // lands on 1 + 7 - 6 = 2.
        EXPECT_EQ(b.rotate45R(bit(sq)), bit(lineStart(diag) + f - (diag < 7 ? 7 - diag : 0))) << name(sq);
    }
    EXPECT_EQ(b.rotate45L(bit(0)), bit(0));    // a1
    EXPECT_EQ(b.rotate45L(bit(8)), bit(1));    // a2
    EXPECT_EQ(b.rotate45L(bit(1)), bit(2));    // b1
    EXPECT_EQ(b.rotate45L(bit(63)), bit(63));  // h8
    EXPECT_EQ(b.rotate45R(bit(7)), bit(0));    // h1
    EXPECT_EQ(b.rotate45R(bit(6)), bit(1));    // g1
    EXPECT_EQ(b.rotate45R(bit(15)), bit(2));   // h2
    EXPECT_EQ(b.rotate45R(0x8040201008040201ULL), 0x0000000FF0000000ULL);  // a1..h8 at bits 28-35
    EXPECT_EQ(b.rotate45R(bit(56)), bit(63));  // a8
}

// ---------------------------------------------------------------------------------------
// Attack and move queries.

TEST_F(AttacksTest, LowestSquareOfASet) {
    // The empty set yields 64, one past the last square, so a caller must test for it before using
    // the result as an index.
    EXPECT_EQ(Board::getPos(0), 64);
    EXPECT_EQ(Board::getPos(bit(0)), 0);
    EXPECT_EQ(Board::getPos(bit(63)), 63);
    EXPECT_EQ(Board::getPos(bit(5) | bit(9)), 5);
}

TEST_F(AttacksTest, AttackBoardOfEachSquareFollowsItsPiece) {
    for (const char* fen : POSITIONS) {
        b.acceptFen(fen);
        for (int sq = 0; sq < 64; ++sq)
            EXPECT_EQ(b.getAttackBoard(sq), attacksFrom(b.piece_in_square[sq], sq, b.bitboard))
                << fen << " " << name(sq);
    }
    // A pawn's attack set holds its capture squares whatever stands there, never a push.
    b.acceptFen("4k3/8/8/3p1P2/4P3/8/8/4K3 w - - 0 1");
    // d5 (35) holds an enemy pawn and f5 (37) a white one, yet both are in the set; the empty e5
    // (36) in front is not.
    EXPECT_EQ(b.getAttackBoard(28), bit(35) | bit(37));
    EXPECT_EQ(b.getAttackBoard(20), 0u);  // empty square
}

TEST_F(AttacksTest, AttackersOfEverySquareMatchReference) {
    for (const char* fen : POSITIONS) {
        b.acceptFen(fen);
        for (int t = 0; t < 64; ++t) {
            // The reference works in reverse: it asks each piece whether its own attack set holds
            // t, where the board's query starts from t.
            Bitboard all = 0, black = 0, white = 0;
            for (int sq = 0; sq < 64; ++sq) {
                const int piece = b.piece_in_square[sq];
                if (piece == Global::EMPTY || !(attacksFrom(piece, sq, b.bitboard) & bit(t))) continue;
                all |= bit(sq);
                (piece < 6 ? white : black) |= bit(sq);
            }
            EXPECT_EQ(b.getAttack2(t), all) << fen << " " << name(t);
            // The colour in the name is that of the side under attack, so black attackers decide
            // the white query. It is asked for all squares, whatever stands on t. Piece codes
            // below 6 are White's.
            EXPECT_EQ(b.isWhiteAttacked(t), black != 0) << fen << " " << name(t);
            EXPECT_EQ(b.isBlackAttacked(t), white != 0) << fen << " " << name(t);
        }
    }
}

TEST_F(AttacksTest, AttackersVectors) {
    // Start position: f3 is attacked by the e2 and g2 pawns and the g1 knight only.
    EXPECT_EQ(b.getAttack2(21), 0x0000000000005040ULL);
    EXPECT_FALSE(b.isWhiteAttacked(4));

    // The rook behind a rook is hidden until the front rook's occupancy bit is cleared.
    b.acceptFen("4k3/8/8/8/8/8/R7/R3K3 w - - 0 1");
    // The target is a3 (16), with rooks on a1 and a2. Masking with both rook squares keeps the
    // check to this pair.
    EXPECT_EQ(b.getAttack2(16) & (bit(0) | bit(8)), bit(8));
    {
        Occupancy occupancy(b, b.bitboard & ~bit(8));
        EXPECT_EQ(b.getAttack2(16) & (bit(0) | bit(8)), bit(0) | bit(8));
    }
    // The guard's scope has ended, so the rear rook must be hidden again.
    EXPECT_EQ(b.getAttack2(16) & (bit(0) | bit(8)), bit(8));

    // 1. f3 e5 2. g4 Qh4: the queen's diagonal to e1 is open.
    b.acceptFen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_TRUE(b.isWhiteAttacked(4));
    EXPECT_TRUE(b.getAttack2(4) & bit(31));
}

TEST_F(AttacksTest, MovesToEverySquareMatchReference) {
    for (const char* fen : POSITIONS) {
        b.acceptFen(fen);
        const Bitboard occ = b.bitboard;
        for (int t = 0; t < 64; ++t) {
            Bitboard want = 0;
            for (int sq = 0; sq < 64; ++sq) {
                const int piece = b.piece_in_square[sq];
                // For the remaining pieces a move and an attack reach the same squares. Neither
                // the side to move nor the occupant of t is considered, so pieces of both colours
                // count, even against their own men.
                if (piece == Global::EMPTY || piece % 6 > 3) continue;  // kings and pawns below
                if (attacksFrom(piece, sq, occ) & bit(t)) want |= bit(sq);
            }
            // Pushes need an empty target, and this one test covers the landing square of single
            // and double steps alike.
            if (!(occ & bit(t))) {
                for (int sq = 0; sq < 64; ++sq) {
                    const int piece = b.piece_in_square[sq];
                    // A double step starts on rank index 1 and also needs the square between to be
                    // empty. No file test is needed, since adding 8 or 16 stays on the file.
                    if (piece == Global::wPawn &&
                        (sq + 8 == t || (rankOf(sq) == 1 && sq + 16 == t && !(occ & bit(sq + 8)))))
                        want |= bit(sq);
                    if (piece == Global::bPawn &&
                        (sq - 8 == t || (rankOf(sq) == 6 && sq - 16 == t && !(occ & bit(sq - 8)))))
                        want |= bit(sq);
                }
            }
            EXPECT_EQ(b.getMovesTo(t), want) << fen << " " << name(t);
        }
    }
}

TEST_F(AttacksTest, MovesToVectors) {
    EXPECT_EQ(b.getMovesTo(28), bit(12));                    // e4: the e2 pawn's double step
    EXPECT_EQ(b.getMovesTo(21), bit(13) | bit(6));           // f3: a push and a knight
    // The e2 pawn occupies the target, which does not stop the queen, bishop and knight from being
    // listed.
    EXPECT_EQ(b.getMovesTo(12), bit(3) | bit(5) | bit(6));   // e2: never the king, no pawns
    EXPECT_EQ(b.getMovesTo(36), bit(52));                    // e5: the e7 pawn's double step
    EXPECT_EQ(b.getMovesTo(45), bit(53) | bit(62));          // f6

    // A double step is blocked by a piece on the square it passes; captures never count.
    b.acceptFen("4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1");
    EXPECT_EQ(b.getMovesTo(28), 0u);
    b.acceptFen("4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1");
    // The e2 pawn could capture the knight on d3 (19), but the set must leave it out.
    EXPECT_EQ(b.getMovesTo(19) & bit(12), 0u);
}

TEST_F(AttacksTest, CastleDestinations) {
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        Bitboard want;
    };
    const Bitboard c1 = bit(2), g1 = bit(6), c8 = bit(58), g8 = bit(62);
    // The expected sets fix what the queries look at: the squares between king and corner must be
    // empty, and those the king crosses or lands on unattacked. Attacks on e1, b1 or the corner
    // make no difference. In the case with the knight on a1, c1 is expected although the FEN
    // grants no rights, while g1 is not, as h1 is empty. Rights and the king being in check are
    // thus not part of the answer.
    const std::vector<Case> cases = {
        {"start, white", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, 0},
        {"start, black", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0},
        {"f1 g1 empty", "4k3/8/8/8/8/8/8/RNBQK2R w KQ - 0 1", true, g1},
        {"g1 attacked", "4k1r1/8/8/8/8/8/8/RNBQK2R w KQ - 0 1", true, 0},
        {"f1 attacked", "4kr2/8/8/8/8/8/8/RNBQK2R w KQ - 0 1", true, 0},
        {"king in check", "4r1k1/8/8/8/8/8/8/RNBQK2R w KQ - 0 1", true, g1},
        {"h1 attacked", "6kr/8/8/8/8/8/8/RNBQK2R w KQ - 0 1", true, g1},
        {"b1 attacked", "1r2k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", true, c1},
        {"c1 attacked", "2r1k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", true, 0},
        {"d1 attacked", "3rk3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", true, 0},
        {"both ways", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, c1 | g1},
        {"a black knight in the rook's corner", "4k3/8/8/8/8/8/8/n3K3 w - - 0 1", true, c1},
        {"f8 g8 empty", "rnbqk2r/8/8/8/8/8/8/4K3 b kq - 0 1", false, g8},
        {"g8 attacked", "rnbqk2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", false, 0},
        {"b8 attacked", "r3k1nr/8/8/8/8/8/8/1R2K3 b kq - 0 1", false, c8},
        {"d8 attacked", "r3k1nr/8/8/8/8/8/8/3RK3 b kq - 0 1", false, 0},
        {"black both ways", "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", false, c8 | g8},
        {"knight on e6 hits d8 and f8", "r3k2r/8/4N3/8/8/8/8/4K3 b kq - 0 1", false, 0},
        {"pawn on f7 hits g8 and e8", "r3k2r/5P2/8/8/8/8/8/4K3 b kq - 0 1", false, c8},
    };
    for (const Case& c : cases) {
        b.acceptFen(c.fen);
        // The argument is the king's home square, e1 (4) or e8 (60). The colour comes from the
        // case and not from the FEN, so Black can be asked about a position with White to move.
        EXPECT_EQ(c.white ? b.getWKingCastle(4) : b.getBKingCastle(60), c.want) << c.label;
    }
}

}  // namespace
}  // namespace vexilo
