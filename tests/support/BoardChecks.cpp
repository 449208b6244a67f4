#include "support/BoardChecks.h"

#include <gtest/gtest.h>

#include <array>

#include "board/Global.h"
#include "support/BoardInspector.h"

namespace vexilo {

using BI = BoardInspector;

std::uint64_t fullKey(const Board& b) {
    std::uint64_t key = 0;
    for (int s = 0; s < 64; ++s)
        if (b.piece_in_square[s] != Global::EMPTY) key ^= BI::pHash(b, s, b.piece_in_square[s]);
    // The remainder picks one of nine key slots, so an en passant value of 41 uses slot 5.
    key ^= BI::passantHashW(b, b.getPassantW() % 9) ^ BI::passantHashB(b, b.getPassantB() % 9);
    key ^= BI::wCastleHash(b, b.wCastle) ^ BI::bCastleHash(b, b.bCastle);
    if (b.getTurn() == 1) key ^= BI::bHashMove(b);
    return key;
}

std::uint64_t pawnKey(const Board& b) {
    std::uint64_t key = 0;
    for (int s = 0; s < 64; ++s) {
        const int p = b.piece_in_square[s];
        if (p == Global::wPawn || p == Global::bPawn) key ^= BI::pHash(b, s, p);
    }
    return key;
}

void expectBoardConsistent(const Board& b) {
    const std::array<Bitboard, 12> sets{b.whiterooks, b.whiteknights, b.whitebishops, b.whitequeen,
                                        b.whiteking,  b.whitepawns,   b.blackrooks,   b.blackknights,
                                        b.blackbishops, b.blackqueen, b.blackking,    b.blackpawns};
    std::array<Bitboard, 12> fromMailbox{};
    int wCount = 0, bCount = 0, total = 0, material = 0, wq = 0, bq = 0;
    for (int s = 0; s < 64; ++s) {
        const int p = b.piece_in_square[s];
        if (p == Global::EMPTY) continue;
        ASSERT_GE(p, 0) << s;
        ASSERT_LT(p, 12) << s;
        fromMailbox[p] |= Global::set_Mask[s];
        (p < 6 ? wCount : bCount)++;
        if (p % 6 != Global::wKing) {
            total += Global::values[p];
            material += Global::materialOffset[p];
        }
        if (p == Global::wQueen) ++wq;
        if (p == Global::bQueen) ++bq;
    }
    Bitboard white = 0, black = 0;
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(sets[p], fromMailbox[p]) << "piece set " << p;
        (p < 6 ? white : black) |= fromMailbox[p];
    }
    EXPECT_EQ(b.whitepieces, white);
    EXPECT_EQ(b.blackpieces, black);
    EXPECT_EQ(b.bitboard, white | black);
    EXPECT_EQ(b.pawnsKings(), b.whitepawns | b.blackpawns | b.whiteking | b.blackking);
    EXPECT_EQ(b.wPieceNo, wCount);
    EXPECT_EQ(b.bPieceNo, bCount);
    EXPECT_EQ(b.totalValue, total);
    EXPECT_EQ(b.materialKey, material);
    EXPECT_EQ(BI::whiteQueens(b), wq);
    EXPECT_EQ(BI::blackQueens(b), bq);
    if (wq <= 7 && bq <= 7) {
        EXPECT_EQ(BI::materialAdjust(b), BI::queenAdjust(b, wq, bq));
    }
    EXPECT_EQ(b.hashValue, fullKey(b));
    EXPECT_EQ(b.hashValue, b.generateHash());
    EXPECT_EQ(b.getPawnHash(), pawnKey(b));
}

}  // namespace vexilo
