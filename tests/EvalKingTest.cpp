// King squares, zones and attacks, king safety and the end-game king term, on positions
// worked out by hand; and "eval_dump" of the engine binary on one of them.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/EvalTermsInspector.h"
#include "support/Squares.h"

namespace vexilo {
namespace {

// The worked position: White Kg1 Qd1 Rf1 f2 g2 h2, Black Kg8 Qh4 Ra8 f7 g7 h7, no rights.
constexpr const char* WORKED = "r5k1/5ppp/8/8/7q/8/5PPP/3Q1RK1 w - - 0 1";

// The squares of files fileLo..fileHi on ranks rankLo..rankHi (1-based ranks, files 0..7).
Bitboard block(int fileLo, int fileHi, int rankLo, int rankHi) {
    Bitboard set = 0;
    for (int r = rankLo; r <= rankHi; ++r)
        for (int f = fileLo; f <= fileHi; ++f) set |= bit(8 * (r - 1) + f);
    return set;
}

class EvalKingTest : public EvalTermsFixture {};

TEST_F(EvalKingTest, WorkedExample) {
    evaluate(WORKED);
    // Shield 45; the queen attacks g3 and h3 (pattern only), f2 (1: the rook defends it
    // too) and h2 (2: only the king defends it): kingSafetyEval[3] = 6, and 6 plus the
    // truncation of -45 x 0.303 is -7. Black: 45 x 0.303 truncated, 13.
    EXPECT_EQ(EI::totals().wkingSafety, -7);
    EXPECT_EQ(EI::totals().bkingSafety, 13);
    EXPECT_EQ(EI::totals().endKingSafety, 0);
    // The bytes behind it, filled kings first, then queens, then rooks.
    EXPECT_EQ(EI::whiteByte(sq("h2")), 0x81);
    EXPECT_EQ(EI::whiteByte(sq("f2")), 0xA2);
    EXPECT_EQ(EI::whiteByte(sq("f1")), 0xC2);
    EXPECT_EQ(EI::blackByte(sq("f2")), 0x41);
    EXPECT_EQ(EI::blackByte(sq("h7")), 0xC2);
    EXPECT_EQ(EI::wKingPos(), sq("g1"));
    EXPECT_EQ(EI::bKingPos(), sq("g8"));
}

TEST_F(EvalKingTest, KingSafetyCases) {
    struct Case {
        const char* fen;
        int white;
        const char* what;
    };
    const Case cases[] = {
        {WORKED, -7, "the worked example"},
        {"r3k3/5ppp/8/8/7q/8/5PPP/3QK2R w Kq - 0 1", 0, "both sides hold a right"},
        {"r3k3/5ppp/8/8/7q/8/5PPP/3QK2R w K - 0 1", 13,
         "Black has none: f2 counts 2, d- and e-files open 50, shield f2 15: 3 + trunc(35 x 0.303)"},
        {"rrbbnnk1/pp3ppp/8/8/8/8/PP3PPP/Q4RK1 w - - 0 1", -22, "no black queen, e = 0.5: trunc(-45 x 0.5)"},
        {"1n4k1/p4ppp/8/8/7q/8/5PPP/NN1Q2K1 w - - 0 1", -2,
         "e = 0.686: f2 and h2 count 2 each, kingSafetyEval[4] = 12, trunc(-45 x 0.314) = -14"},
        {"1n4k1/5ppp/8/8/7q/8/5PPP/NN1Q2K1 w - - 0 1", -13, "e = 0.7008, above 0.7: no attack"},
        {"rr4k1/2p5/8/RR6/8/7q/2P3n1/6K1 w - - 0 1", 60,
         "h1 2, g2 3 (a black knight on it), h2 2: kingSafetyEval[7] = 37, three open files 23"},
        {"rr6/2p5/n7/RR6/7q/4k3/2P5/6K1 w - - 0 1", 48,
         "f2 is the black king's: nothing; h1 2, h2 2, king bit from f3: TABLE[24] = 2, 25 + 23"},
        {"kq5r/ppp5/8/8/RR6/B3n3/2P5/6K1 w - - 0 1", 98,
         "rook and knight: TABLE[6] = 1; f1 h1 g2 h2 count 2 each: kingSafetyEval[9] = 75, + 23"},
        {"r5k1/5ppp/8/8/7q/6p1/5PPP/3Q1RK1 w - - 0 1", -2,
         "queen and pawn: TABLE[9] = 1; f2 1, h2 2: kingSafetyEval[4] = 12, trunc(-45 x 0.318)"},
        {"rrbbnn2/8/8/4k3/RRBBNN2/8/P7/1K6 w - - 0 1", 21, "b-file king: open files a b c 58, zone a-c 15"},
        {"rrbbnn2/8/8/4k3/RRBBNN2/8/P7/2K5 w - - 0 1", 30, "c-file king: open files b c d 75, zone a-c 15"},
        {"1k1nn3/5p1p/8/6P1/7P/8/6K1/QBB5 w - - 0 1", 1,
         "half-open f 5, g 8, shield h4 2: 11 x (1 - 5400/6600) is just below 2 in double, so 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ": " + c.what);
        evaluate(c.fen);
        EXPECT_EQ(EI::totals().wkingSafety, c.white);
    }
}

TEST_F(EvalKingTest, KingZones) {
    struct Case {
        const char* fen;
        Bitboard white, black;
    };
    // Pawns a2 and h7 keep the material from the drawn lone-king sets.
    const Case cases[] = {
        {"8/7p/4K3/8/8/4k3/P7/8 w - - 0 1", block(3, 5, 6, 8), block(3, 5, 1, 3)},  // rank 6 / rank 3
        {"8/4K2p/8/8/8/8/P3k3/8 w - - 0 1", 0, 0},                                   // rank 7 / rank 2
        {"4K3/7p/8/8/8/8/P7/4k3 w - - 0 1", 0, 0},                                   // rank 8 / rank 1
        {"6k1/7p/8/8/8/8/P7/1K6 w - - 0 1", block(0, 2, 1, 3), block(5, 7, 6, 8)},  // b1 / g8
        {"8/7p/k7/8/8/8/P7/2K5 w - - 0 1", block(0, 2, 1, 3), block(0, 2, 4, 6)},   // c1 / a6
        {"3k4/7p/8/8/8/8/P7/3K4 w - - 0 1", block(2, 4, 1, 3), block(2, 4, 6, 8)},  // d1 / d8
        {"5k2/7p/8/8/8/7K/P7/8 w - - 0 1", block(5, 7, 3, 5), block(5, 7, 6, 8)},   // h3 / f8
        {"8/7p/8/8/8/8/P7/5K1k w - - 0 1", block(5, 7, 1, 3), 0},                   // f1 / h1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        evaluate(c.fen);
        EXPECT_EQ(EI::whiteKingZone(), c.white);
        EXPECT_EQ(EI::blackKingZone(), c.black);
    }
}

TEST_F(EvalKingTest, KingAttacksAreRecorded) {
    evaluate("8/7p/8/8/8/8/P7/K6k w - - 0 1");
    // a1 reaches a2, b1 and b2; a2 also holds nothing else, so each reads 0x81.
    for (const char* s : {"a2", "b1", "b2"}) EXPECT_EQ(EI::whiteByte(sq(s)), 0x81) << s;
    EXPECT_EQ(EI::whiteByte(sq("a1")), 0);
    for (const char* s : {"g1", "g2", "h2"}) EXPECT_EQ(EI::blackByte(sq(s)), 0x81) << s;
}

TEST_F(EvalKingTest, EndGameKingReplacesKingSafety) {
    // Total value 200: White's e1 king is on the edge (-2), Black's d5 in the centre (8).
    evaluate("8/7p/8/3k4/8/8/P7/4K3 w - - 0 1");
    EXPECT_EQ(EI::totals().endKingSafety, 10);
    EXPECT_EQ(EI::totals().wkingSafety, 0);
    EXPECT_EQ(EI::totals().bkingSafety, 0);
    // Total value 2500 still takes the end-game branch: a1 on the edge.
    evaluate("8/8/8/3k4/8/8/PPPPPP2/KQRR4 w - - 0 1");
    EXPECT_EQ(EI::totals().endKingSafety, 10);
}

TEST_F(EvalKingTest, NoKingFailsInsteadOfReadingOffTheBoard) {
    b.acceptFen("8/7p/8/3k4/8/8/P7/4K3 w - - 0 1");
    b.clearBoard(sq("e1"));
    Evaluation2::clearEvalHash();
    Evaluation2::clearPawnHash();
    EXPECT_THROW(Evaluation2::getEval(1), std::out_of_range);
}

// The engine binary's printout of the worked position, twice: the second evaluation is
// answered by the cache, so the totals stay those of the first.
TEST(EvalDumpTest, WorkedPositionPrintsEveryTerm) {
    EngineProcess engine(VEXILO_BINARY);
    engine.send("uci");
    engine.readUntil("uciok");
    engine.send(std::string("position fen ") + WORKED);
    engine.send("eval_dump");
    const std::vector<std::string> terms = {
        "score is 78",               // 0 + 10 - 7 + 13 + 30 + 20 + 12
        "material is 0",
        "pawn score is 0",
        "weak attack is 0",
        "mobility is 10",            // pawns 0, queens -18 + 17, rooks -1 + 12
        "center is 0",               // pawns -2 + 2, queens -13 + 13
        "develop is 0",
        "castle is 0",
        "trapped is 0",
        "whtie king safety is -7",
        "black king safety is 13",
        "tempo is 30",
        "hung is 0",
        "pass score is 0",
        "bishop eval is 0",
        "knight eval is 0",
        "rook eval is 20",           // f1: 7 from g8; a8: open a-file 20, 7 from g1
        "queen eval is 12",          // 3 x 7 - 3 x 3
        "end game coefficient is 0.696969696969697",
        "total value is 3400",
    };
    std::vector<std::string> expected = terms;
    expected.insert(expected.end(), terms.begin(), terms.end());
    std::vector<std::string> got;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto line = engine.readLine();
        if (!line) break;
        got.push_back(*line);
    }
    EXPECT_EQ(got, expected);
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

}  // namespace
}  // namespace vexilo
