// FEN set-up: placement, side, castle rights, en passant square, clocks, keys, the
// repetition list it restarts, and malformed text.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "search/Engine.h"
#include "support/BoardChecks.h"
#include "support/BoardFixture.h"
#include "support/BoardInspector.h"
#include "support/Squares.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

using BI = BoardInspector;

constexpr std::string_view START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class FenTest : public BoardFixture {
protected:
    static Move mv(std::string_view uci) { return MoveFunctions::makeMove(sq(uci.substr(2, 2)), sq(uci.substr(0, 2))); }

    Engine e;
};

TEST_F(FenTest, StartPositionTextEqualsANewGame) {
    const auto mailbox = b.piece_in_square;
    const std::uint64_t hash = b.hashValue, pawnHash = b.getPawnHash();
    const Bitboard all = b.bitboard, pawnsKings = b.pawnsKings();
    const int material = b.materialKey, total = b.totalValue, adjust = BI::materialAdjust(b);
    // A game move first, so that the set-up shows it keeps the move-text list.
    HistoryWriter::acceptMoves("e2e4");
    ASSERT_EQ(w.getHistory().size(), 1u);

    b.acceptFen(START_FEN);
    EXPECT_EQ(b.piece_in_square, mailbox);
    EXPECT_EQ(b.hashValue, hash);
    EXPECT_EQ(b.getPawnHash(), pawnHash);
    EXPECT_EQ(b.bitboard, all);
    EXPECT_EQ(b.pawnsKings(), pawnsKings);
    EXPECT_EQ(b.materialKey, material);
    EXPECT_EQ(b.totalValue, total);
    EXPECT_EQ(BI::materialAdjust(b), adjust);
    EXPECT_EQ(b.wPieceNo, 16);
    EXPECT_EQ(b.bPieceNo, 16);
    EXPECT_EQ(b.getTurn(), -1);
    EXPECT_EQ(b.wCastle, Global::BOTH_CASTLE);
    EXPECT_EQ(b.bCastle, Global::BOTH_CASTLE);
    EXPECT_EQ(b.getPassantW(), 51);
    EXPECT_EQ(b.getPassantB(), 3);
    EXPECT_EQ(b.getCount(), 0);
    EXPECT_EQ(b.getDraw(), 0);
    EXPECT_EQ(w.getHistory().size(), 1u);
    expectBoardConsistent(b);
}

TEST_F(FenTest, SideToMoveAndEnPassantSquare) {
    b.acceptFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(b.getTurn(), 1);
    EXPECT_EQ(b.getPassantW(), 20);
    EXPECT_EQ(b.getPassantB(), 3);
    expectBoardConsistent(b);
    const std::uint64_t withBlack = b.hashValue;

    b.acceptFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(b.getTurn(), -1);
    // Side key and en passant key are the only difference.
    EXPECT_EQ(withBlack ^ b.hashValue, BI::bHashMove(b) ^ BI::passantHashW(b, 20 % 9) ^ BI::passantHashW(b, 51 % 9));

    b.acceptFen("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
    EXPECT_EQ(b.getTurn(), -1);
    EXPECT_EQ(b.getPassantB(), 43);
    EXPECT_EQ(b.getPassantW(), 51);
    expectBoardConsistent(b);
}

TEST_F(FenTest, EnPassantSquareIsKeptOnlyBehindAPawnThatJustAdvanced) {
    struct Case {
        const char* fen;
        int passantW, passantB;
    };
    const std::vector<Case> cases = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 51, 43},   // pawn on d5, d6 empty: kept
        {"4k3/8/8/3pP3/8/8/8/4K3 w - e3 0 1", 51, 3},    // rank 3 with White to move
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 51, 3},     // no black pawn on d5
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 51, 3},  // d6 occupied
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", 51, 3},    // the pawn in front is White's
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 19, 3},    // Black to move, rank 3: kept
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 1", 51, 3},    // rank 6 with Black to move
        {"4k3/8/8/8/4p3/8/8/4K3 b - d3 0 1", 51, 3},     // no white pawn on d4
        {"4k3/8/8/8/3Pp3/3N4/8/4K3 b - d3 0 1", 51, 3},  // d3 occupied
        {"4k3/8/8/3pP3/8/8/8/4K3 w - z9 0 1", 51, 3},    // no square name
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d 0 1", 51, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_NO_THROW(b.acceptFen(c.fen));
        EXPECT_EQ(b.getPassantW(), c.passantW);
        EXPECT_EQ(b.getPassantB(), c.passantB);
        expectBoardConsistent(b);
    }
}

TEST_F(FenTest, CastlingField) {
    struct Case {
        const char* fen;
        int wCastle, bCastle;
    };
    const std::vector<Case> cases = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Global::BOTH_CASTLE, Global::BOTH_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", Global::SHORT_CASTLE, Global::LONG_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", Global::NO_CASTLE, Global::NO_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", Global::SHORT_CASTLE, Global::NO_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", Global::LONG_CASTLE, Global::SHORT_CASTLE},
        // Rights whose king or rook is not at home are dropped.
        {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1", Global::SHORT_CASTLE, Global::BOTH_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", Global::LONG_CASTLE, Global::BOTH_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", Global::NO_CASTLE, Global::BOTH_CASTLE},
        {"4k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Global::BOTH_CASTLE, Global::SHORT_CASTLE},
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Global::BOTH_CASTLE, Global::LONG_CASTLE},
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Global::BOTH_CASTLE, Global::NO_CASTLE},
        {"r3k2r/8/8/8/8/8/8/N3K2B w KQkq - 0 1", Global::NO_CASTLE, Global::BOTH_CASTLE},
        {"R3k2R/8/8/8/8/8/8/r3K2r w KQkq - 0 1", Global::NO_CASTLE, Global::NO_CASTLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        b.acceptFen(c.fen);
        EXPECT_EQ(b.wCastle, c.wCastle);
        EXPECT_EQ(b.bCastle, c.bCastle);
        expectBoardConsistent(b);
    }
}

TEST_F(FenTest, DroppedRightsNeverLetACastleBreakTheBoard) {
    // The king is at home but the h1 rook is missing: no short castle may be generated.
    b.acceptFen("4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1");
    Engine::MoveList list{};
    const int n = e.GetAllMoves(-1, list);
    for (int i = 0; i < n; ++i) EXPECT_NE(MoveFunctions::moveType(list[i]), Global::SHORT_CASTLE);
}

TEST_F(FenTest, Clocks) {
    struct Case {
        const char* fen;
        int draw, count;
    };
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 57 40", 57, 39},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0},           // no clocks: 0 and 1
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 0", 3, 0},       // a full-move number below 1 counts as 1
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 -7", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_NO_THROW(b.acceptFen(c.fen));
        EXPECT_EQ(b.getDraw(), c.draw);
        EXPECT_EQ(b.getCount(), c.count);
        expectBoardConsistent(b);
    }
    // A set-up with the fields missing still plays and takes back moves.
    b.acceptFen("4k3/8/8/8/8/8/8/4K3 w - -");
    HistoryWriter::acceptMoves("e1e2 e8e7");
    EXPECT_EQ(b.getCount(), 2);
    b.undoAll();
    EXPECT_EQ(b.getCount(), 0);
    expectBoardConsistent(b);
}

TEST_F(FenTest, HugeFullMoveNumberStillPlays) {
    ASSERT_NO_THROW(b.acceptFen("4k3/8/8/8/8/8/8/4K3 w - - 0 2147483647"));
    expectBoardConsistent(b);
    HistoryWriter::acceptMoves("e1e2 e8e7 e2e3");
    EXPECT_EQ(b.piece_in_square[sq("e3")], Global::wKing);
    b.undoAll();
    EXPECT_EQ(b.piece_in_square[sq("e1")], Global::wKing);
    expectBoardConsistent(b);
}

TEST_F(FenTest, UnknownCharactersAreSkippedAndDigitsAdd) {
    // "x" uses no square: a7 stays empty and every later square shifts by one.
    b.acceptFen("rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const char* name : {"b7", "c7", "d7", "e7", "f7", "g7", "h7"}) EXPECT_EQ(b.piece_in_square[sq(name)], Global::bPawn) << name;
    EXPECT_EQ(b.piece_in_square[sq("a7")], Global::EMPTY);
    EXPECT_EQ(b.piece_in_square[sq("a3")], Global::wPawn);
    EXPECT_EQ(b.piece_in_square[sq("a2")], Global::wRook);
    EXPECT_EQ(b.piece_in_square[sq("f1")], Global::wKing);
    EXPECT_EQ(b.piece_in_square[sq("a1")], Global::EMPTY);
    // The shifted white king is off e1, so White's rights go.
    EXPECT_EQ(b.wCastle, Global::NO_CASTLE);
    EXPECT_EQ(b.bCastle, Global::BOTH_CASTLE);
    expectBoardConsistent(b);

    b.acceptFen("4k3/8/44/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.piece_in_square[sq("e1")], Global::wKing);
    EXPECT_EQ(b.piece_in_square[sq("e8")], Global::bKing);
    EXPECT_EQ(b.wPieceNo + b.bPieceNo, 2);
    b.acceptFen("4k3/8/1p0p9p/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.blackpawns, Global::set_Mask[sq("f6")] | Global::set_Mask[sq("g6")] | Global::set_Mask[sq("h6")]);
    expectBoardConsistent(b);
}

TEST_F(FenTest, SetUpReplacesTheEarlierPosition) {
    b.acceptFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.pawnsKings(), Global::set_Mask[sq("e1")] | Global::set_Mask[sq("e8")]);
    EXPECT_EQ(b.getPawnHash(), 0u);
    EXPECT_EQ(b.totalValue, 0);
    EXPECT_EQ(b.materialKey, 0);
    b.acceptFen("7k/p7/8/8/8/8/7P/K7 b - - 0 1");
    EXPECT_EQ(b.pawnsKings(), Global::set_Mask[sq("a1")] | Global::set_Mask[sq("h8")] | Global::set_Mask[sq("h2")] |
                                Global::set_Mask[sq("a7")]);
    EXPECT_EQ(BI::whiteQueens(b), 0);
    EXPECT_EQ(BI::blackQueens(b), 0);
    EXPECT_EQ(BI::materialAdjust(b), BI::queenAdjust(b, 0, 0));
    expectBoardConsistent(b);
}

TEST_F(FenTest, SetUpRestartsTheRepetitionListAndEmptiesTheSearchLine) {
    for (const char* uci : {"g1f3", "g8f6", "f3g1"}) b.MakeMove(mv(uci), true);
    ASSERT_EQ(BI::zorbistDepth(b), 4);
    ASSERT_EQ(BI::currentMovesDepth(b), 3);
    b.acceptFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 5");
    EXPECT_EQ(BI::zorbistDepth(b), 1);
    EXPECT_EQ(BI::zorbistHistory(b, 1), b.hashValue);
    EXPECT_EQ(BI::currentMovesDepth(b), 0);
    // The set-up position is the first occurrence of the run.
    const std::vector<std::pair<const char*, int>> moves = {{"g1f3", 1}, {"g8f6", 1}, {"f3g1", 1}, {"f6g8", 2}};
    for (auto [uci, want] : moves) EXPECT_EQ(b.MakeMove(mv(uci), true), want) << uci;
}

TEST_F(FenTest, PlacementWithOtherThanEightRanksIsRejected) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "8 w - - 0 1", "rnbqkbnr pppppppp 8 8 8 8 PPPPPPPP RNBQKBNR w KQkq - 0 1"}) {
        EXPECT_THROW(b.acceptFen(fen), std::exception) << fen;
    }
}

// Text the set-up cannot read either throws an ordinary failure or leaves a position
// whose sets, counts and keys agree; after either, a good FEN sets up normally.
TEST_F(FenTest, LeadingBlanksAndSlashesAfterThePlacement) {
    // Blanks before the placement are skipped, as any character that is no piece is.
    b.acceptFen("  4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.piece_in_square[sq("e1")], Global::wKing);
    EXPECT_EQ(b.piece_in_square[sq("e8")], Global::bKing);
    EXPECT_EQ(b.getTurn(), -1);
    // The last rank field ends at the placement's blank, whatever "/" follows later.
    b.acceptFen("4k3/8/8/8/8/8/8/4K3 w K/ - 0 1");
    EXPECT_EQ(b.whiteking, Global::set_Mask[sq("e1")]);
    EXPECT_EQ(b.getTurn(), -1);
    expectBoardConsistent(b);
}

TEST_F(FenTest, BlanksInsideThePlacementAndAfterTheLastFieldAreSkipped) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    b.acceptFen(start);
    const std::uint64_t key = b.hashValue;
    for (const std::string fen : {"rnbqkbnr/pppp pppp/8/ 8/8/8 /PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ",
                                  "  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 \t \r"}) {
        SCOPED_TRACE("\"" + fen + "\"");
        b.newGame();
        b.MakeMove(mv("e2e4"), true);
        ASSERT_NO_THROW(b.acceptFen(fen));
        EXPECT_EQ(b.hashValue, key);
        EXPECT_EQ(b.getCount(), 0);
        expectBoardConsistent(b);
    }
    // Without its clocks the text may end in blanks too.
    ASSERT_NO_THROW(b.acceptFen("4k3/8/8/8/8/8/8/4K3 b - -  "));
    EXPECT_EQ(b.getTurn(), 1);
    // A blank in the last rank field still ends it: "K3" becomes the side to move.
    EXPECT_THROW(b.acceptFen("4k3/8/8/8/8/8/8/4 K3 w - - 0 1"), std::exception);
}

TEST_F(FenTest, MalformedTextFailsCleanly) {
    struct Case {
        std::string fen;
        bool mustThrow;
    };
    const std::vector<Case> cases = {
        {"", true},
        {" ", true},
        {"garbage", true},
        {"hello world this is not a fen", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1", true},  // runs below a1
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 y", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0x10 1", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w KQkq - 0 1", false},  // Z is no piece
        {"8/8/8/8/8/8/8/8 w - - 0 1", true},
        {"QQQQQQQQ/k7/8/8/8/8/8/4K3 w - - 0 1", false},  // eight white queens
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -- 0 1", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", false},
        {std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\0w KQkq - 0 1", 56), false},
        {"2p5/8/8/8/8/8/8/K6k b - - 0 1", true},  // a pawn on the last rank
        {"8/8/8/8/8/8/8/K1P4k w - - 0 1", true},  // a pawn on the first rank
        // Other than one king of each colour.
        {"8/8/8/8/8/8/8/88 w - - 0 1", true},
        {"4k2b/8/8/8/8/8/K7/n1K5 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", true},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k2k/8/8/8/8/8/8/4K3 b - - 0 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.fen + "\"");
        bool threw = false;
        try {
            b.acceptFen(c.fen);
        } catch (const std::exception&) {
            threw = true;
        }
        if (c.mustThrow) {
            EXPECT_TRUE(threw);
        }
        if (!threw) {
            expectBoardConsistent(b);
            EXPECT_TRUE(b.getTurn() == -1 || b.getTurn() == 1);
            EXPECT_TRUE(b.getPassantW() == 51 || (b.getPassantW() >= 16 && b.getPassantW() <= 23));
            EXPECT_TRUE(b.getPassantB() == 3 || (b.getPassantB() >= 40 && b.getPassantB() <= 47));
            EXPECT_GE(b.getCount(), 0);
        }
        b.acceptFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
        expectBoardConsistent(b);
        EXPECT_EQ(b.wPieceNo + b.bPieceNo, 2);
    }
}

}  // namespace
}  // namespace vexilo
