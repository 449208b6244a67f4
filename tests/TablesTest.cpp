/*
 * Compares the precomputed lookup tables of the board code with bitboards rebuilt here from file
 * and rank arithmetic. The helpers ray and offsets build the expected sets by stepping across the
 * board, and the loops then compare them square by square. Tests in the first group read the
 * Global tables and need no board; those in the second go through the fixture's board,
 * BoardInspector or the MoveHelper instance. Written-out constants follow many of the loops, so a
 * mistake in a helper cannot hide the same mistake in a table. Squares are numbered 8 * rank +
 * file, from a1 = 0 to h8 = 63.
 */
#include "board/Global.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/MoveHelper.h"
#include "support/BoardFixture.h"
#include "support/BoardInspector.h"
#include "support/Squares.h"

namespace vexilo {
namespace {

// Squares reached from s by repeating the step (df, dr) up to the edge, s excluded.
Bitboard ray(int s, int df, int dr) {
    // For c1 (square 2) and the step (1, 1) the walk sets 11, 20, 29, 38 and 47, which are d2 to
    // h6.
    Bitboard b = 0;
    // File and rank advance separately, so the walk ends at the h-file instead of wrapping to the
    // a-file of the next rank. The step must not be (0, 0), or the loop would never leave the
    // board.
    for (int f = fileOf(s) + df, r = rankOf(s) + dr; onBoard(f, r); f += df, r += dr) b |= bit(8 * r + f);
    return b;
}

// Squares at the given offsets from s that lie on the board.
Bitboard offsets(int s, const std::vector<std::pair<int, int>>& steps) {
    Bitboard b = 0;
    // The board test comes before the shift, so a step off the edge adds nothing and cannot wrap
    // round to the other side.
    for (auto [df, dr] : steps)
        if (onBoard(fileOf(s) + df, rankOf(s) + dr)) b |= bit(8 * (rankOf(s) + dr) + fileOf(s) + df);
    return b;
}

// Each pair is a file step followed by a rank step, the order that offsets unpacks.
const std::vector<std::pair<int, int>> KNIGHT = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
// The eight neighbouring squares only; castling has its own table and its own test.
const std::vector<std::pair<int, int>> KING = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// ---------------------------------------------------------------------------------------
// Square masks, rays, lines and diagonals.

TEST(TablesTest, SetMaskAndRaysMatchStepWalks) {
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(Global::set_Mask[s], bit(s)) << name(s);
        // The number in a ray's name is the change of square index per step: one file right and
        // one rank up is 1 + 8 = 9, one file left and one rank up is 8 - 1 = 7.
        EXPECT_EQ(Global::plus9[s], ray(s, 1, 1)) << name(s);
        EXPECT_EQ(Global::plus7[s], ray(s, -1, 1)) << name(s);
        EXPECT_EQ(Global::plus8[s], ray(s, 0, 1)) << name(s);
        EXPECT_EQ(Global::plus1[s], ray(s, 1, 0)) << name(s);
        EXPECT_EQ(Global::minus8[s], ray(s, 0, -1)) << name(s);
    }
    // Rays starting on the edge they run toward are empty.
    for (int i = 0; i < 8; ++i) {
        // The index i serves as a rank for the two file squares and as a file for the two rank
        // squares, so one loop covers all four edges.
        const int hFile = 8 * i + 7, aFile = 8 * i, rank8 = 56 + i, rank1 = i;
        EXPECT_EQ(Global::plus9[hFile], 0u) << name(hFile);
        EXPECT_EQ(Global::plus1[hFile], 0u) << name(hFile);
        EXPECT_EQ(Global::plus7[aFile], 0u) << name(aFile);
        // Joining the three upward rays with OR lets one comparison show that all of them are
        // empty.
        EXPECT_EQ(Global::plus9[rank8] | Global::plus7[rank8] | Global::plus8[rank8], 0u) << name(rank8);
        EXPECT_EQ(Global::minus8[rank1], 0u) << name(rank1);
    }
    EXPECT_EQ(Global::set_Mask[28], 0x0000000010000000ULL);
    EXPECT_EQ(Global::plus9[2], 0x0000804020100800ULL);
    EXPECT_EQ(Global::plus7[2], 0x0000000000010200ULL);
    EXPECT_EQ(Global::plus8[12], 0x1010101010100000ULL);
    EXPECT_EQ(Global::plus1[2], 0x00000000000000F8ULL);
    // From e7 down the file: e6, e5, e4, e3, e2 and e1, with e7 itself left out.
    EXPECT_EQ(Global::minus8[52], 0x0000101010101010ULL);
}

TEST(TablesTest, FileAndRankMasks) {
    for (int i = 0; i < 8; ++i) {
        // The base value has one bit per byte, the a-file. A shift of at most 7 keeps each bit
        // within its own rank.
        EXPECT_EQ(Global::fileMasks[i], 0x0101010101010101ULL << i) << i;
        EXPECT_EQ(Global::rankMasks[i], 0xFFULL << (8 * i)) << i;
    }
    EXPECT_EQ(Global::rankMasks[7], 0xFF00000000000000ULL);
}

TEST(TablesTest, DiagonalNumbersMasksAndLengths) {
    // These collect the masks seen so far. No overlap at any step and a full board at the end
    // together prove that each square lies on exactly one of the 15 diagonals in each direction.
    Bitboard all1 = 0, all2 = 0;
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(all1 & Global::diag1Masks[k], 0u) << "anti-diagonal " << k << " overlaps another";
        EXPECT_EQ(all2 & Global::diag2Masks[k], 0u) << "diagonal " << k << " overlaps another";
        all1 |= Global::diag1Masks[k];
        all2 |= Global::diag2Masks[k];
    }
    EXPECT_EQ(all1, ~Bitboard{0});
    EXPECT_EQ(all2, ~Bitboard{0});

    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        // File plus rank is constant along a diagonal running up and to the left, and goes from 0
        // at a1 to 14 at h8.
        EXPECT_EQ(Global::Diag1Groups[s], f + r) << name(s);
        // File minus rank is constant along a diagonal running up and to the right. Adding 7 moves
        // its range from -7..7 to 0..14, so a8 has 0 and h1 has 14.
        EXPECT_EQ(Global::Diag2Groups[s], f - r + 7) << name(s);
        const Bitboard d1 = Global::diag1Masks[Global::Diag1Groups[s]];
        const Bitboard d2 = Global::diag2Masks[Global::Diag2Groups[s]];
        // A ray leaves out its starting square and runs one way only, so the whole diagonal is the
        // square itself plus two opposite rays.
        EXPECT_EQ(d1, bit(s) | ray(s, -1, 1) | ray(s, 1, -1)) << name(s);
        EXPECT_EQ(d2, bit(s) | ray(s, 1, 1) | ray(s, -1, -1)) << name(s);
        EXPECT_EQ(std::popcount(d1), Global::Diag1Length[s]) << name(s);
        EXPECT_EQ(std::popcount(d2), Global::Diag2Length[s]) << name(s);
    }

    // e4 has file 4 and rank 3 counted from 0, hence 4 + 3 = 7 here and 4 - 3 + 7 = 8 below.
    EXPECT_EQ(Global::Diag1Groups[28], 7);  // e4
    EXPECT_EQ(Global::Diag2Groups[28], 8);
    EXPECT_EQ(Global::Diag1Length[28], 8);
    EXPECT_EQ(Global::Diag2Length[28], 7);
    EXPECT_EQ(Global::Diag1Length[0], 1);  // a1
    EXPECT_EQ(Global::Diag2Length[0], 8);
    EXPECT_EQ(Global::diag1Masks[0], bit(0));
    EXPECT_EQ(Global::diag1Masks[7], 0x0102040810204080ULL);
    EXPECT_EQ(Global::diag1Masks[14], bit(63));
    EXPECT_EQ(Global::diag2Masks[0], bit(56));
    EXPECT_EQ(Global::diag2Masks[7], 0x8040201008040201ULL);
    EXPECT_EQ(Global::diag2Masks[14], bit(7));
}

TEST(TablesTest, PassedPawnMasks) {
    for (int s = 0; s < 64; ++s) {
        // The expected masks are built by testing all 64 squares: those ahead of the pawn, on its
        // own file and the files beside it.
        Bitboard white = 0, black = 0;
        for (int t = 0; t < 64; ++t) {
            const int df = fileOf(t) - fileOf(s);
            if (df < -1 || df > 1) continue;
            if (rankOf(t) > rankOf(s)) white |= bit(t);
            if (rankOf(t) < rankOf(s)) black |= bit(t);
        }
        // The tables hold nothing for a side's own first rank, where its pawns cannot stand,
        // although the loop above has just found squares ahead. Without these two lines the
        // comparison would fail there.
        if (rankOf(s) == 0) white = 0;
        if (rankOf(s) == 7) black = 0;
        EXPECT_EQ(Global::whitePassedPawnMasks[s], white) << name(s);
        EXPECT_EQ(Global::blackPassedPawnMasks[s], black) << name(s);
    }
    // Both end ranks are empty for both colours: one because no square lies ahead, the other by
    // the exception above.
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(Global::whitePassedPawnMasks[f], 0u);
        EXPECT_EQ(Global::whitePassedPawnMasks[56 + f], 0u);
        EXPECT_EQ(Global::blackPassedPawnMasks[f], 0u);
        EXPECT_EQ(Global::blackPassedPawnMasks[56 + f], 0u);
    }
    // 0x38 is the d, e and f files, repeated for ranks 5 to 8.
    EXPECT_EQ(Global::whitePassedPawnMasks[28], 0x3838383800000000ULL);  // e4
    // On the a-file only two files remain, so the pattern is 0x03, on ranks 3 to 8.
    EXPECT_EQ(Global::whitePassedPawnMasks[8], 0x0303030303030000ULL);   // a2
    EXPECT_EQ(Global::blackPassedPawnMasks[36], 0x0000000038383838ULL);  // e5
    EXPECT_EQ(Global::blackPassedPawnMasks[55], 0x0000C0C0C0C0C0C0ULL);  // h7
}

TEST(TablesTest, KingZoneAndRookTrapMasks) {
    // The index is a file. Each zone is three files wide and covers ranks 1 to 3; at the edges it
    // does not shrink but repeats the neighbour's zone, so a equals b (0x07) and h equals g
    // (0xE0).
    const Bitboard white[8] = {0x0000000000070707ULL, 0x0000000000070707ULL, 0x00000000000E0E0EULL,
                               0x00000000001C1C1CULL, 0x0000000000383838ULL, 0x0000000000707070ULL,
                               0x0000000000E0E0E0ULL, 0x0000000000E0E0E0ULL};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(Global::wKingMask[f], white[f]) << f;
        // A shift of 40 is five ranks, which carries ranks 1 to 3 to ranks 6 to 8.
        EXPECT_EQ(Global::bKingMask[f], white[f] << 40) << f;
    }
    EXPECT_EQ(Global::bKingMask[0], 0x0707070000000000ULL);
    EXPECT_EQ(Global::bKingMask[7], 0xE0E0E00000000000ULL);

    // Index 0 is the a and b files, index 1 the g and h files, each on the two ranks nearest that
    // colour's edge.
    EXPECT_EQ(Global::wRookTrap[0], 0x0000000000000303ULL);
    EXPECT_EQ(Global::wRookTrap[1], 0x000000000000C0C0ULL);
    EXPECT_EQ(Global::bRookTrap[0], 0x0303000000000000ULL);
    EXPECT_EQ(Global::bRookTrap[1], 0xC0C0000000000000ULL);
}

// ---------------------------------------------------------------------------------------
// Tables the board and the king-move helper fill at construction.

class TablesBoardTest : public BoardFixture {};

TEST_F(TablesBoardTest, DistanceIsKingSteps) {
    for (int a = 0; a < 64; ++a)
        for (int c = 0; c < 64; ++c) {
            // The larger of the two differences counts, because a diagonal step reduces both at
            // once: e4 to g1 is 2 files and 3 ranks, so 3 steps.
            const int df = fileOf(a) > fileOf(c) ? fileOf(a) - fileOf(c) : fileOf(c) - fileOf(a);
            const int dr = rankOf(a) > rankOf(c) ? rankOf(a) - rankOf(c) : rankOf(c) - rankOf(a);
            ASSERT_EQ(b.getDistance(a, c), df > dr ? df : dr) << name(a) << "-" << name(c);
        }
    EXPECT_EQ(b.getDistance(0, 63), 7);
    EXPECT_EQ(b.getDistance(28, 6), 3);
    EXPECT_EQ(b.getDistance(0, 0), 0);
}

TEST_F(TablesBoardTest, R90UpdateInvertsConvert) {
    for (int j = 0; j < 64; ++j) {
        const int f = fileOf(j), r = rankOf(j);
        // convert turns the board a quarter and r90Update turns it back. For e4 (28), convert
        // gives 8 * 4 + 7 - 3 = 36, and r90Update of 36 gives 8 * (7 - 4) + 4 = 28. Applying the
        // same one twice does not return to the start.
        EXPECT_EQ(BoardInspector::convert(b, j), 8 * f + 7 - r) << name(j);
        EXPECT_EQ(BoardInspector::r90Update(b, BoardInspector::convert(b, j)), j) << name(j);
        EXPECT_EQ(BoardInspector::r90Update(b, j), 8 * (7 - f) + r) << name(j);
    }
    EXPECT_EQ(BoardInspector::r90Update(b, 0), 56);
    EXPECT_EQ(BoardInspector::r90Update(b, 7), 0);
    EXPECT_EQ(BoardInspector::r90Update(b, 56), 63);
}

TEST_F(TablesBoardTest, KnightAndKingTablesMatchGeometry) {
    const MoveHelper& helper = MoveHelper::getInstance();
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(b.getKnightMoves(s), offsets(s, KNIGHT)) << name(s);
        EXPECT_EQ(helper.getKingPosition(s), offsets(s, KING)) << name(s);
    }
    // From the corner only b3 (17) and c2 (10) are on the board.
    EXPECT_EQ(b.getKnightMoves(0), 0x0000000000020400ULL);
    EXPECT_EQ(b.getKnightMoves(1), bit(16) | bit(18) | bit(11));  // b1: a3 c3 d2
    EXPECT_EQ(b.getKnightMoves(27), 0x0000142200221400ULL);
    EXPECT_EQ(b.getKnightMoves(63), bit(53) | bit(46));  // h8: f7 g6
    EXPECT_EQ(helper.getKingPosition(0), 0x0000000000000302ULL);
    EXPECT_EQ(helper.getKingPosition(27), 0x0000001C141C0000ULL);
}

TEST_F(TablesBoardTest, PawnTablesByRule) {
    for (int s = 0; s < 64; ++s) {
        // Attacks are filled for rank 1 too, though no white pawn stands there; only the last rank
        // is empty, since nothing lies beyond it.
        const Bitboard wAttack = s < 56 ? offsets(s, {{-1, 1}, {1, 1}}) : 0;
        const Bitboard bAttack = s >= 8 ? offsets(s, {{-1, -1}, {1, -1}}) : 0;
        // The double step belongs to squares 8 to 15 alone. A rank 1 square still has its single
        // step in the white table.
        const Bitboard wPush = s < 56 ? bit(s + 8) | (s >= 8 && s <= 15 ? bit(s + 16) : 0) : 0;
        // The black table is not a mirror image here: its own first rank, squares 56 to 63, has no
        // push at all.
        const Bitboard bPush = s >= 8 && s < 56 ? bit(s - 8) | (s >= 48 ? bit(s - 16) : 0) : 0;
        EXPECT_EQ(b.getWPawnAttack(s), wAttack) << name(s);
        EXPECT_EQ(b.getBPawnAttack(s), bAttack) << name(s);
        EXPECT_EQ(BoardInspector::whitePawnMoveBoard(b, s), wPush) << name(s);
        EXPECT_EQ(BoardInspector::blackPawnMoveBoard(b, s), bPush) << name(s);
    }
    // The reverse reading needs the home-rank entries.
    EXPECT_EQ(b.getWPawnAttack(4), bit(11) | bit(13));  // e1: d2 f2
    // Read in reverse, these are the squares from which a white pawn attacks e8.
    EXPECT_EQ(b.getBPawnAttack(60), bit(51) | bit(53));  // e8: d7 f7
    EXPECT_EQ(b.getWPawnAttack(8), bit(17));             // a2: b3
    EXPECT_EQ(b.getWPawnAttack(15), bit(22));            // h2: g3
}

TEST_F(TablesBoardTest, PawnMovesFollowOccupancyAndEnPassant) {
    struct Case {
        const char* label;
        const char* fen;
        // Selects which of the two getters is called; the side to move in the FEN does not decide
        // it.
        bool white;
        int square;
        // Destination squares only, so a promotion square is one bit however many pieces it could
        // turn into.
        Bitboard want;
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // A piece directly ahead blocks the single and the double step alike, while one two squares
    // ahead leaves the single step. A diagonal square counts only if an enemy piece stands there
    // or the FEN names it for en passant: from e5, d6 (43) appears in one row and is missing in
    // the next, with the same pieces.
    const std::vector<Case> cases = {
        {"e2 in the start position", start, true, 12, bit(20) | bit(28)},
        {"e2 with e3 occupied", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", true, 12, 0},
        {"e2 with e4 occupied", "4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", true, 12, bit(20)},
        {"e2 with a black piece on d3", "4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", true, 12, bit(20) | bit(28) | bit(19)},
        {"e2 with a white piece on d3", "4k3/8/8/8/8/3N4/4P3/4K3 w - - 0 1", true, 12, bit(20) | bit(28)},
        {"e3 has no double step", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", true, 20, bit(28)},
        {"e5 after d7-d5", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true, 36, bit(44) | bit(43)},
        {"e5 without en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", true, 36, bit(44)},
        {"e7 promotes three ways", "3n1n1k/4P3/8/8/8/8/8/K7 w - - 0 1", true, 52, bit(60) | bit(59) | bit(61)},
        {"e7 in the start position", start, false, 52, bit(44) | bit(36)},
        {"e7 with e6 occupied", "4k3/4p3/4N3/8/8/8/8/4K3 b - - 0 1", false, 52, 0},
        {"e7 with e5 occupied", "4k3/4p3/8/4N3/8/8/8/4K3 b - - 0 1", false, 52, bit(44)},
        {"d4 after e2-e4", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", false, 27, bit(19) | bit(20)},
        {"d4 without en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", false, 27, bit(19)},
        {"e2 promotes three ways", "k7/8/8/8/8/8/4p3/3N1N1K b - - 0 1", false, 12, bit(4) | bit(3) | bit(5)},
        {"d6 with a black piece on c5", "4k3/8/3p4/2n5/8/8/8/4K3 b - - 0 1", false, 43, bit(35)},
    };
    for (const Case& c : cases) {
        b.acceptFen(c.fen);
        EXPECT_EQ(c.white ? b.getWPawnMoves(c.square) : b.getBPawnMoves(c.square), c.want) << c.label;
    }
}

TEST_F(TablesBoardTest, CastleDestinationsByHomeRankOccupancy) {
    const MoveHelper& helper = MoveHelper::getInstance();
    int shortCount = 0, longCount = 0;
    // Every possible occupancy of a home rank, one bit per file with the a-file lowest. The byte
    // tells only which squares are filled, not by what, so castling rights and attacks cannot be
    // part of the answer.
    for (int o = 0; o < 256; ++o) {
        // The mask 0xF0 looks at e to h and wants just e and h filled; 0x1F looks at a to e and
        // wants just a and e. Squares outside the mask may hold anything.
        const bool shortFree = (o & 0xF0) == 0x90, longFree = (o & 0x1F) == 0x11;
        // Bit 6 is the king's square on the g-file and bit 2 the one on the c-file; both are set
        // when both wings are open.
        const Bitboard want = (shortFree ? 0x40u : 0u) | (longFree ? 0x04u : 0u);
        EXPECT_EQ(helper.getKingCastle(o), want) << "occupancy " << o;
        shortCount += shortFree;
        longCount += longFree;
        if (shortFree) {
            // The upper four bits must be 1001, so the short castling entries form one block from
            // 0x90 to 0x9F.
            EXPECT_GE(o, 144);
            EXPECT_LE(o, 159);
        }
    }
    // Short castling leaves four files free to vary, giving 16 patterns; long castling leaves
    // three, giving 8.
    EXPECT_EQ(shortCount, 16);
    EXPECT_EQ(longCount, 8);
    EXPECT_EQ(helper.getKingCastle(0xFF), 0u);
    EXPECT_EQ(helper.getKingCastle(0x9F), 0x40u);
    // Only king and both rooks on the rank, so both destinations are set: 0x40 + 0x04.
    EXPECT_EQ(helper.getKingCastle(0x91), 0x44u);
    EXPECT_EQ(helper.getKingCastle(0x11), 0x04u);
    // A piece on the b-file prevents long castling, although the king does not cross that square.
    EXPECT_EQ(helper.getKingCastle(0x13), 0u);

    // The valid range is 0 to 255, and an index just outside either end must throw instead of
    // reading past the table.
    EXPECT_THROW(helper.getKingCastle(256), std::out_of_range);
    EXPECT_THROW(helper.getKingCastle(-1), std::out_of_range);
}

}  // namespace
}  // namespace vexilo
