// The searcher's move generators: captures and promotions, quiet moves, their order,
// the stalemate test and the check evasions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "search/Engine.h"
#include "support/BoardFixture.h"
#include "support/Squares.h"
#include "uci/HistoryWriter.h"

namespace vexilo {
namespace {

// Sides are coded as signs, White -1 and Black 1. The helpers also pass the result of b.getTurn()
// as a side, so these values must match the coding the board uses.
constexpr int WHITE = -1, BLACK = 1;
using Texts = std::vector<std::string>;

// Decides by the type stored in the move, not by the squares, so an ordinary king step can't be
// mistaken for castling.
bool isCastle(Move m) {
    const int t = MoveFunctions::moveType(m);
    return t == Global::SHORT_CASTLE || t == Global::LONG_CASTLE;
}

// Tests set up a position on b and then ask e about it. The helpers turn the generators' fixed
// lists into vectors or sets, and filtered() supplies an independent answer to hold the evasion
// generator against.
class MoveGenTest : public BoardFixture {
protected:
    // Only the first n entries of the list are moves, so the vector stops there. The generator's
    // order is kept, because several tests check it.
    std::vector<Move> captures(int side) {
        Engine::MoveList list{};
        const int n = e.getCaptures(side, list);
        return {list.begin(), list.begin() + n};
    }
    std::vector<Move> quiet(int side) {
        Engine::MoveList list{};
        // The last argument is the index at which writing starts and the result is the end index,
        // so n is a count only because the start is 0.
        const int n = e.getMoves(side, list, 0);
        return {list.begin(), list.begin() + n};
    }
    std::vector<Move> all(int side) {
        Engine::MoveList list{};
        const int n = e.GetAllMoves(side, list);
        return {list.begin(), list.begin() + n};
    }
    // Meant for positions where the side is in check, since the generator gives only answers to a
    // check. legal() tests for that before calling it.
    std::vector<Move> escapes(int side) {
        Engine::MoveList list{};
        const int n = e.getCheckEscapes(side, list);
        return {list.begin(), list.begin() + n};
    }
    // Pseudo-legal moves that do not leave the mover's king attacked; no castling out of check.
    std::set<Move> filtered(int side) {
        // Taken before any move is made, because it describes the position the moves start from.
        const bool check = e.inCheck(side);
        std::set<Move> legal;
        for (Move m : all(side)) {
            // The test after the move sees only the king's final square, so castling out of check
            // could pass it. It has to be dropped here.
            if (check && isCastle(m)) continue;
            b.MakeMove(m, false);
            // Asks about the side that has just moved, although it is now the opponent's turn.
            // Each move is taken back before the next is tried, so b ends as it began. The set
            // orders the moves by their packed value and hides duplicates.
            if (!e.inCheck(side)) legal.insert(m);
            b.UnMake(m, false);
        }
        return legal;
    }
    // The legal moves as the searchers get them: evasions in check, else the filtered list.
    std::vector<Move> legal(int side) {
        if (e.inCheck(side)) return escapes(side);
        const std::set<Move> f = filtered(side);
        return {f.begin(), f.end()};
    }
    // Counts the leaves of the legal move tree. At depth 1 the length of the list is the answer,
    // so the last ply is never played on the board. Depth must be at least 1: with 0 the recursion
    // would step past its only stopping value. A mated or stalemated side adds 0.
    std::uint64_t perft(int depth) {
        const int side = b.getTurn();
        const std::vector<Move> moves = legal(side);
        if (depth == 1) return moves.size();
        std::uint64_t n = 0;
        for (Move m : moves) {
            b.MakeMove(m, false);
            n += perft(depth - 1);
            b.UnMake(m, false);
        }
        return n;
    }
    static Texts texts(const std::vector<Move>& moves) {
        Texts t;
        for (Move m : moves) t.push_back(HistoryWriter::getUCIMove(m));
        return t;
    }
    // Returns the first move with these two squares, or null when there is none. The pointer
    // refers into the caller's vector, so pass a named vector that outlives it; with a temporary
    // it would dangle.
    static const Move* find(const std::vector<Move>& moves, std::string_view from, std::string_view to) {
        for (const Move& m : moves)
            if (MoveFunctions::getFrom(m) == sq(from) && MoveFunctions::getTo(m) == sq(to)) return &m;
        return nullptr;
    }

    Engine e;
};

// ---------------------------------------------------------------------------
// Generation and order

TEST_F(MoveGenTest, StartPositionOrder) {
    EXPECT_TRUE(captures(WHITE).empty());
    // Expected order: eight single pushes from the a-file to the h-file, then the eight double
    // pushes, then the knight moves.
    const std::vector<Move> moves = quiet(WHITE);
    EXPECT_EQ(texts(moves), (Texts{"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                                   "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}));
    // Relies on the order just checked: index i is a single push and 8 + i the double push on the
    // same file, so a2a3 is at 0 and a2a4 at 8.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(MoveFunctions::moveType(moves[i]), Global::ORDINARY_MOVE);
        EXPECT_EQ(MoveFunctions::moveType(moves[8 + i]), Global::DOUBLE_PAWN_WHITE);
        EXPECT_EQ(MoveFunctions::getPiece(moves[i]), Global::wPawn);
    }
    for (Move m : moves) {
        // -1 means that nothing is captured. Quiet moves also carry the sort value 0.
        EXPECT_EQ(MoveFunctions::getCapture(m), -1);
        EXPECT_EQ(MoveFunctions::getValue(m), 0);
    }

    b.acceptFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_TRUE(captures(BLACK).empty());
    EXPECT_EQ(texts(quiet(BLACK)), (Texts{"a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "f7f6", "g7g6", "h7h6", "a7a5", "b7b5",
                                          "c7c5", "d7d5", "e7e5", "f7f5", "g7g5", "h7h5", "b8a6", "b8c6", "g8f6",
                                          "g8h6"}));
}

TEST_F(MoveGenTest, QuietListAppendsAfterStart) {
    Engine::MoveList list{};
    // These two values stand in for moves already in the list. The generator must leave them alone
    // and write from index 2, so the 20 opening moves fill 2 to 21 and the returned end is 22.
    list[0] = 0x1234u;
    list[1] = 0x5678u;
    const int end = e.getMoves(WHITE, list, 2);
    EXPECT_EQ(end, 22);
    EXPECT_EQ(list[0], 0x1234u);
    EXPECT_EQ(list[1], 0x5678u);
    EXPECT_EQ(HistoryWriter::getUCIMove(list[2]), "a2a3");
    EXPECT_EQ(HistoryWriter::getUCIMove(list[21]), "g1h3");
}

TEST_F(MoveGenTest, CapturesSortByVictimAndAttacker) {
    // a4xb5 (queen + 4), Nc3xb5 (queen + 3), Qb1xb5 (queen + 1), g4xh5 (rook + 4).
    b.acceptFen("4k3/8/8/1q5r/P5P1/2N5/8/1Q2K3 w - - 0 1");
    // The list ascends, so the best capture is last. The victim counts before the attacker: g4h5
    // takes a rook and comes first, although its attacker is a pawn. Among the three captures of
    // the queen, the cheaper attacker ranks higher.
    EXPECT_EQ(texts(captures(WHITE)), (Texts{"g4h5", "b1b5", "c3b5", "a4b5"}));
}

TEST_F(MoveGenTest, PromotionsAreQueenOnlyAndComeWithTheCaptures) {
    b.acceptFen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    // The push b7b8q takes nothing but is still listed with the captures, below b7a8q, which also
    // wins a rook.
    const std::vector<Move> caps = captures(WHITE);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(HistoryWriter::getUCIMove(caps[0]), "b7b8q");
    EXPECT_EQ(MoveFunctions::getCapture(caps[0]), -1);
    EXPECT_EQ(HistoryWriter::getUCIMove(caps[1]), "b7a8q");
    EXPECT_EQ(MoveFunctions::getCapture(caps[1]), Global::bRook);
    for (Move m : caps) EXPECT_EQ(MoveFunctions::moveType(m), Global::PROMO_Q);
    // The pawn on b7 must not show up among the quiet moves as well, or the same push would be
    // generated by both lists.
    for (Move m : quiet(WHITE)) EXPECT_NE(MoveFunctions::getFrom(m), sq("b7")) << HistoryWriter::getUCIMove(m);

    b.acceptFen("4k3/8/8/8/8/8/6p1/4K2R b - - 0 1");
    EXPECT_EQ(texts(captures(BLACK)), (Texts{"g2g1q", "g2h1q"}));
    for (Move m : quiet(BLACK)) EXPECT_NE(MoveFunctions::getFrom(m), sq("g2"));
    // A pawn capture onto the last rank sorts above the queen's capture of a pawn.
    b.acceptFen("4k3/8/8/8/8/3q4/2P3p1/4K2R b - - 0 1");
    const Texts blackCaps = texts(captures(BLACK));
    EXPECT_EQ(blackCaps.back(), "g2h1q");
}

TEST_F(MoveGenTest, EnPassantOnlyOnTheOpponentsCurrentSquare) {
    b.acceptFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const std::vector<Move> caps = captures(WHITE);
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(HistoryWriter::getUCIMove(caps[0]), "e5d6");
    EXPECT_EQ(MoveFunctions::moveType(caps[0]), Global::EN_PASSANT_CAP);
    // The captured pawn is not on the destination square, and the capture field stays -1. Code
    // that needs to know about the capture has to look at the move type.
    EXPECT_EQ(MoveFunctions::getCapture(caps[0]), -1);
    EXPECT_EQ(MoveFunctions::getPiece(caps[0]), Global::wPawn);

    b.acceptFen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(captures(WHITE).empty());

    // Through the moves: the square exists only right after the double push.
    b.acceptFen("4k3/2p5/8/3P4/8/8/8/4K3 b - - 0 1");
    // makeMove takes the destination first and the origin second, so this is c7-c5.
    const Move push = MoveFunctions::makeMove(sq("c5"), sq("c7"));
    b.MakeMove(push, false);
    ASSERT_EQ(texts(captures(WHITE)), (Texts{"d5c6"}));
    b.UnMake(push, false);
    // Starting again from the same position, the pawn now reaches c5 in two single steps, with
    // king moves in between to keep the turns alternating. White's pawn on d5 again stands beside
    // it, but there is no square to capture on.
    b.MakeMove(MoveFunctions::makeMove(sq("d8"), sq("e8")), false);
    b.MakeMove(MoveFunctions::makeMove(sq("d2"), sq("e1")), false);
    b.MakeMove(MoveFunctions::makeMove(sq("c6"), sq("c7")), false);
    b.MakeMove(MoveFunctions::makeMove(sq("e2"), sq("d2")), false);
    b.MakeMove(MoveFunctions::makeMove(sq("c5"), sq("c6")), false);
    // c6-c5 in one step: no en passant square.
    EXPECT_TRUE(captures(WHITE).empty());

    // Black takes en passant too, and the ordering puts it with the pawn captures.
    b.acceptFen("4k3/8/8/8/3Pp3/5N2/8/4K3 b - d3 0 1");
    // In ascending order e4d3 comes first, because the en passant capture ranks below taking the
    // knight on f3.
    const Texts blackCaps = texts(captures(BLACK));
    EXPECT_EQ(blackCaps, (Texts{"e4d3", "e4f3"}));
}

TEST_F(MoveGenTest, CastlingFollowsTheRights) {
    // Picks the castling moves out of the quiet list in generated order, which is why the long
    // castle comes before the short one in the expected lists.
    const auto castles = [&](int side) {
        Texts t;
        for (Move m : quiet(side))
            if (isCastle(m)) t.push_back(HistoryWriter::getUCIMove(m));
        return t;
    };
    // The next four positions have the same pieces and differ only in the rights field, so the
    // rights alone decide the result.
    b.acceptFen("4k3/8/8/8/8/8/8/R3K2R w Q - 0 1");
    EXPECT_EQ(castles(WHITE), (Texts{"e1c1"}));
    b.acceptFen("4k3/8/8/8/8/8/8/R3K2R w K - 0 1");
    EXPECT_EQ(castles(WHITE), (Texts{"e1g1"}));
    b.acceptFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_EQ(castles(WHITE), (Texts{"e1c1", "e1g1"}));
    b.acceptFen("4k3/8/8/8/8/8/8/R3K2R w - - 0 1");
    EXPECT_TRUE(castles(WHITE).empty());
    // f1 attacked: no short castle; b1 attacked does not matter for the long one.
    b.acceptFen("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1");
    EXPECT_EQ(castles(WHITE), (Texts{"e1c1"}));
    // The king crosses d1 and lands on c1. Only the rook passes b1, so an attack on that square is
    // no obstacle.
    b.acceptFen("4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1");
    EXPECT_EQ(castles(WHITE), (Texts{"e1c1", "e1g1"}));
    // A piece between.
    b.acceptFen("4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1");
    // The knight on b1 does stop the long castle: b1 may be attacked, but it must be empty.
    EXPECT_TRUE(castles(WHITE).empty());

    b.acceptFen("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    const std::vector<Move> moves = quiet(BLACK);
    EXPECT_EQ(castles(BLACK), (Texts{"e8c8", "e8g8"}));
    // Black's king comes after its pieces.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(MoveFunctions::getPiece(moves.back()), Global::bKing);
    const Move* shortCastle = find(moves, "e8", "g8");
    ASSERT_NE(shortCastle, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*shortCastle), Global::SHORT_CASTLE);
    const Move* longCastle = find(moves, "e8", "c8");
    ASSERT_NE(longCastle, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*longCastle), Global::LONG_CASTLE);
}

TEST_F(MoveGenTest, StaleMate) {
    b.acceptFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(e.isStaleMate(BLACK));
    b.acceptFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");  // mate: in check, so no stalemate
    EXPECT_FALSE(e.isStaleMate(BLACK));
    b.acceptFen("7k/8/6K1/8/8/8/8/5Q2 b - - 0 1");
    // A copy of the squares and the hash, taken to show that the stalemate test leaves the
    // position as it found it. Black has Kg8 here, so the answer is false.
    const auto before = b.piece_in_square;
    const std::uint64_t hash = b.hashValue;
    EXPECT_FALSE(e.isStaleMate(BLACK));
    EXPECT_EQ(b.piece_in_square, before);
    EXPECT_EQ(b.hashValue, hash);
    // Pinned pieces and a blocked pawn leave no legal move.
    b.acceptFen("k7/P7/K7/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(e.isStaleMate(BLACK));
    // The queen on b3 covers a2 and b2, and the king on c2 covers b1, so White has no move and is
    // not in check.
    b.acceptFen("8/8/8/8/8/1q6/2k5/K7 w - - 0 1");
    EXPECT_TRUE(e.isStaleMate(WHITE));
}

// Known move-tree sizes, with the legal moves built the way the searchers build them.
TEST_F(MoveGenTest, LegalMoveCountsOfKnownPositions) {
    b.newGame();
    // The generator promotes only to queens, so its counts can match full move-tree sizes only
    // while no pawn promotes. That holds at the depths used here; a deeper run that reached
    // promotions would come out lower.
    EXPECT_EQ(perft(3), 8902u);
    b.acceptFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(perft(1), 48u);
    EXPECT_EQ(perft(2), 2039u);
    EXPECT_EQ(perft(3), 97862u);
    b.acceptFen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
    EXPECT_EQ(perft(4), 43238u);
}

// ---------------------------------------------------------------------------
// Check evasions

TEST_F(MoveGenTest, DoubleCheckOnlyKingSteps) {
    // Rook e8 and knight d3 both give check; the bishop on f1 could take the knight.
    b.acceptFen("4r1k1/8/8/8/8/3n4/8/4KB2 w - - 0 1");
    const std::vector<Move> moves = escapes(WHITE);
    ASSERT_FALSE(moves.empty());
    // Taking the knight would leave the rook's check along the e-file, so no single capture or
    // block answers both checks.
    for (Move m : moves) EXPECT_EQ(MoveFunctions::getFrom(m), sq("e1")) << HistoryWriter::getUCIMove(m);
    const std::set<Move> got(moves.begin(), moves.end());
    // The loop above catches only wrong moves. Comparing with the filtered list also catches
    // missing king steps.
    EXPECT_EQ(got, filtered(WHITE));
}

TEST_F(MoveGenTest, KingCannotStepAlongTheCheckingLine) {
    b.acceptFen("4r1k1/8/8/8/4K3/8/8/8 w - - 0 1");
    // Sorted by text because only the set of squares matters here. e3 is missing although the king
    // shields it from the rook: once the king steps there, the file behind it is open. e5 lies on
    // the line in front of it.
    Texts got = texts(escapes(WHITE));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Texts{"e4d3", "e4d4", "e4d5", "e4f3", "e4f4", "e4f5"}));
}

TEST_F(MoveGenTest, KingTakesOnlyAnUndefendedChecker) {
    b.acceptFen("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    const std::vector<Move> free = escapes(WHITE);
    const Move* take = find(free, "e1", "e2");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(MoveFunctions::getCapture(*take), Global::bRook);
    // The capture that wins material sorts above the quiet steps.
    EXPECT_EQ(free.back(), *take);

    // The bishop on h5 now guards e2 through g4 and f3, so the same capture would put the king in
    // check again.
    b.acceptFen("4k3/8/8/7b/8/8/4r3/4K3 w - - 0 1");
    const std::vector<Move> defended = escapes(WHITE);
    EXPECT_EQ(find(defended, "e1", "e2"), nullptr);
    EXPECT_EQ(std::set<Move>(defended.begin(), defended.end()), filtered(WHITE));
}

TEST_F(MoveGenTest, PinnedPieceNeitherCapturesNorInterposes) {
    b.acceptFen("4r1k1/8/8/b7/8/8/3B4/4K3 w - - 0 1");
    const std::vector<Move> pinned = escapes(WHITE);
    // The bishop on d2 shields e1 from the bishop on a5. Blocking on e3 would stop the rook's
    // check but open that diagonal.
    for (Move m : pinned) EXPECT_NE(MoveFunctions::getFrom(m), sq("d2")) << HistoryWriter::getUCIMove(m);
    // Without the pinner the bishop interposes on e3.
    b.acceptFen("4r1k1/8/8/8/8/8/3B4/4K3 w - - 0 1");
    const std::vector<Move> unpinned = escapes(WHITE);
    EXPECT_NE(find(unpinned, "d2", "e3"), nullptr);
    // A pinned rook cannot take the checker.
    b.acceptFen("4k3/8/8/8/1b6/8/3R4/r3K3 w - - 0 1");
    const std::vector<Move> rookPinned = escapes(WHITE);
    // Rd1 would block the check along the first rank, but it uncovers the bishop on b4.
    EXPECT_EQ(find(rookPinned, "d2", "d1"), nullptr);
    EXPECT_EQ(find(rookPinned, "d2", "a2"), nullptr);
    EXPECT_EQ(std::set<Move>(rookPinned.begin(), rookPinned.end()), filtered(WHITE));
}

TEST_F(MoveGenTest, KnightCheckIsAnsweredByKingStepsAndCaptures) {
    b.acceptFen("4k3/8/8/8/8/3n4/8/R3KB2 w - - 0 1");
    const std::vector<Move> moves = escapes(WHITE);
    // A knight's check can't be blocked, so each answer either moves the king or lands on d3.
    for (Move m : moves)
        EXPECT_TRUE(MoveFunctions::getFrom(m) == sq("e1") || MoveFunctions::getTo(m) == sq("d3"))
            << HistoryWriter::getUCIMove(m);
    const Move* take = find(moves, "f1", "d3");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(MoveFunctions::getCapture(*take), Global::bKnight);
    EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), filtered(WHITE));
}

TEST_F(MoveGenTest, EnPassantTakesTheCheckingPawn) {
    b.acceptFen("4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
    ASSERT_TRUE(e.inCheck(WHITE));
    const std::vector<Move> moves = escapes(WHITE);
    // The checking pawn stands on d5 but the capture lands on d6, which is neither the checker's
    // square nor a square between it and the king. A generator that looked only at those squares
    // would miss this move.
    const Move* ep = find(moves, "e5", "d6");
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*ep), Global::EN_PASSANT_CAP);
    EXPECT_EQ(MoveFunctions::getCapture(*ep), -1);
    EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), filtered(WHITE));

    // The same case for Black: the pawn on e4 checks f5, and d4 takes it by moving to e3.
    b.acceptFen("8/8/8/5k2/3pP3/8/8/4K3 b - e3 0 1");
    ASSERT_TRUE(e.inCheck(BLACK));
    const std::vector<Move> black = escapes(BLACK);
    const Move* bep = find(black, "d4", "e3");
    ASSERT_NE(bep, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*bep), Global::EN_PASSANT_CAP);
    EXPECT_EQ(std::set<Move>(black.begin(), black.end()), filtered(BLACK));
}

TEST_F(MoveGenTest, EvasionsOnTheLastRankPromoteAndDoublePushesKeepTheirType) {
    // Rook h8 checks along rank 8: g7xh8 and c7-c8 both promote.
    b.acceptFen("K6r/2P3P1/8/8/8/8/8/4k3 w - - 0 1");
    const std::vector<Move> moves = escapes(WHITE);
    const Move* take = find(moves, "g7", "h8");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*take), Global::PROMO_Q);
    EXPECT_EQ(MoveFunctions::getCapture(*take), Global::bRook);
    const Move* block = find(moves, "c7", "c8");
    ASSERT_NE(block, nullptr);
    // A block on the last rank must carry the promotion type. The type is part of the packed move,
    // so a plain pawn move here would also fail the comparison with the filtered list.
    EXPECT_EQ(MoveFunctions::moveType(*block), Global::PROMO_Q);
    EXPECT_EQ(MoveFunctions::getCapture(*block), -1);
    // b8 is still on the rook's rank, so this step does not leave the check.
    EXPECT_EQ(find(moves, "a8", "b8"), nullptr);
    EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), filtered(WHITE));

    b.acceptFen("4k3/8/8/8/K6r/8/4P3/8 w - - 0 1");
    const std::vector<Move> whiteBlocks = escapes(WHITE);
    // Of the pawn's two pushes only e2-e4 reaches the checked rank, and it must keep the
    // double-push type it would have in the quiet list.
    const Move* twice = find(whiteBlocks, "e2", "e4");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*twice), Global::DOUBLE_PAWN_WHITE);

    b.acceptFen("8/4p3/8/k6R/8/8/8/4K3 b - - 0 1");
    const std::vector<Move> blackBlocks = escapes(BLACK);
    const Move* blackTwice = find(blackBlocks, "e7", "e5");
    ASSERT_NE(blackTwice, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*blackTwice), Global::DOUBLE_PAWN_BLACK);

    // The mirrored case for Black, whose pawns promote on the first rank: the rook on h1 checks
    // a1, g2 can take it and c2 can block on c1.
    b.acceptFen("4K3/8/8/8/8/8/2p3p1/k6R b - - 0 1");
    const std::vector<Move> blackMoves = escapes(BLACK);
    const Move* blackTake = find(blackMoves, "g2", "h1");
    ASSERT_NE(blackTake, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*blackTake), Global::PROMO_Q);
    const Move* blackBlock = find(blackMoves, "c2", "c1");
    ASSERT_NE(blackBlock, nullptr);
    EXPECT_EQ(MoveFunctions::moveType(*blackBlock), Global::PROMO_Q);
    EXPECT_EQ(std::set<Move>(blackMoves.begin(), blackMoves.end()), filtered(BLACK));
}

TEST_F(MoveGenTest, AdjacentSliderLeavesNothingToInterpose) {
    b.acceptFen("4k3/8/8/8/8/8/3Rq3/4K3 w - - 0 1");
    // With the queen on e2 touching the king there is no square between them, so a move that isn't
    // the king's has to capture on e2.
    const std::vector<Move> moves = escapes(WHITE);
    for (Move m : moves)
        EXPECT_TRUE(MoveFunctions::getFrom(m) == sq("e1") || MoveFunctions::getTo(m) == sq("e2"))
            << HistoryWriter::getUCIMove(m);
    EXPECT_NE(find(moves, "d2", "e2"), nullptr);
    EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), filtered(WHITE));
}

// The evasion generator must give exactly the legal moves that filtering the full list
// gives (castling aside: never a way out of check).
TEST_F(MoveGenTest, EvasionsEqualTheFilteredFullListInCheckPositions) {
    // The list mixes checks by different pieces, en passant, promotions and positions with
    // castling rights still set. Some are mates, such as the king on h1 against queen g2 and king
    // f3, where both move lists must be empty.
    const std::vector<std::string> checks = {
        "4k3/8/8/8/8/8/8/R3K2r w Q - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2q w Qkq - 0 1",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
        "r1bqkbnr/pppp1Qpp/2n5/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4",
        "rnbqkbnr/ppp2ppp/3N4/8/8/8/PPPPPPPP/R1BQKBNR b KQkq - 0 1",
        "4k3/8/8/8/1b6/8/8/R2NK3 w - - 0 1",
        "8/8/3k4/8/8/3R4/3r4/3K4 b - - 0 1",
        "4k3/8/8/2pP4/1K6/8/8/8 w - c6 0 1",
        "4r1k1/8/8/8/8/3n4/8/4KB2 w - - 0 1",
        "K6r/2P3P1/8/8/8/8/8/4k3 w - - 0 1",
        "8/8/8/8/8/5k2/6q1/7K w - - 0 1",
    };
    for (const std::string& fen : checks) {
        SCOPED_TRACE(fen);
        b.acceptFen(fen);
        const int side = b.getTurn();
        ASSERT_TRUE(e.inCheck(side));
        const std::vector<Move> moves = escapes(side);
        EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()), filtered(side));
        // A set hides repeated moves, so the sizes are compared as well.
        EXPECT_EQ(std::set<Move>(moves.begin(), moves.end()).size(), moves.size()) << "duplicates";
    }

    // Check positions met on seeded random walks.
    const std::vector<std::string> roots = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
    };
    // The fixed seed and the plain remainder below make the walks repeatable. They also depend on
    // how moves sort in the set, so a change to the packed layout of a move leads to other walks
    // and another value of met.
    std::mt19937 rng(1234567);
    int met = 0;
    for (const std::string& root : roots) {
        // Set once for each root. All 40 walks rely on the unwinding at the end of the loop to
        // start from this position.
        b.acceptFen(root);
        for (int walk = 0; walk < 40; ++walk) {
            std::vector<Move> played;
            for (int ply = 0; ply < 30; ++ply) {
                const int side = b.getTurn();
                if (e.inCheck(side)) {
                    ++met;
                    const std::vector<Move> moves = escapes(side);
                    const std::set<Move> want = filtered(side);
                    ASSERT_EQ(std::set<Move>(moves.begin(), moves.end()), want)
                        << root << " walk " << walk << " ply " << ply;
                }
                // The next move is drawn from the filtered list rather than from escapes(), so the
                // generator under test does not steer the walk.
                const std::set<Move> f = filtered(side);
                // Mate or stalemate ends the walk early, and the remainder below is never taken
                // with a size of 0.
                if (f.empty()) break;
                const std::vector<Move> choices(f.begin(), f.end());
                const Move move = choices[rng() % choices.size()];
                b.MakeMove(move, false);
                played.push_back(move);
            }
            // Moves must be taken back in reverse order, the last one first, to get back to the
            // root.
            for (auto it = played.rbegin(); it != played.rend(); ++it) b.UnMake(*it, false);
        }
    }
    // Guards against an empty success: if the walks hardly ever met a check, the comparison above
    // would have tested almost nothing.
    EXPECT_GT(met, 20);
}

}  // namespace
}  // namespace vexilo
