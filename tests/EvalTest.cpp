// The evaluator: its driver, caches, material exit, coefficient, tempo and hung pieces,
// pawn structure and passed pawns, the term printout through "eval_dump", and the
// colour symmetry of every printed term.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "support/BoardFixture.h"
#include "support/EngineProcess.h"
#include "support/EvalInspector.h"
#include "support/Squares.h"

namespace vexilo {
namespace {

using EI = EvalInspector;
using Lines = EngineProcess::Lines;

constexpr int PAWN = 8 | 1, MINOR = 16 | 1, ROOK = 32 | 1, QUEEN = 64 | 1, KING = 0x80 | 1;

// The position with ranks flipped and colours and the side to move swapped.
std::string mirrorFen(const std::string& fen) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at <= fen.size();) {
        const auto blank = std::min(fen.find(' ', at), fen.size());
        fields.push_back(fen.substr(at, blank - at));
        at = blank + 1;
    }
    std::vector<std::string> ranks;
    for (std::size_t at = 0; at <= fields[0].size();) {
        const auto slash = std::min(fields[0].find('/', at), fields[0].size());
        ranks.push_back(fields[0].substr(at, slash - at));
        at = slash + 1;
    }
    const auto swapCase = [](std::string text) {
        for (char& c : text) c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : static_cast<char>(std::toupper(c));
        return text;
    };
    std::string placement;
    for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
        if (!placement.empty()) placement += '/';
        placement += swapCase(*r);
    }
    std::string castle;
    if (fields.size() > 2 && fields[2] != "-") {
        const std::string swapped = swapCase(fields[2]);
        for (char c : std::string("KQkq"))
            if (swapped.find(c) != std::string::npos) castle += c;
    }
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    if (ep != "-") ep[1] = static_cast<char>('1' + ('8' - ep[1]));
    std::string out = placement + (fields.size() > 1 && fields[1] == "w" ? " b " : " w ") + (castle.empty() ? "-" : castle) + " " + ep;
    for (std::size_t i = 4; i < fields.size(); ++i) out += " " + fields[i];
    return out;
}

class EvalTest : public BoardFixture {
protected:
    void SetUp() override {
        Evaluation2::setUp();
        BoardFixture::SetUp();
    }
    void fen(const std::string& text) { b.acceptFen(text); }

    // The pawn step alone: pawn attacks in fresh attack bytes, then the file words.
    void pawnAttacksOnly() {
        EI::WB().fill(0);
        EI::BB().fill(0);
        for (Bitboard p = b.whitepawns; p != 0; p &= p - 1) {
            const int s = std::countr_zero(p);
            if (fileOf(s) > 0) EI::addAttack(EI::WB(), s + 7, Evaluation2::PAWN_BIT);
            if (fileOf(s) < 7) EI::addAttack(EI::WB(), s + 9, Evaluation2::PAWN_BIT);
        }
        for (Bitboard p = b.blackpawns; p != 0; p &= p - 1) {
            const int s = std::countr_zero(p);
            if (fileOf(s) > 0) EI::addAttack(EI::BB(), s - 9, Evaluation2::PAWN_BIT);
            if (fileOf(s) < 7) EI::addAttack(EI::BB(), s - 7, Evaluation2::PAWN_BIT);
        }
        EI::unpackPawnFiles(EI::getWhitePawnFile(), EI::getBlackPawnFile());
    }

    Evaluation2 evaluator;
};

TEST_F(EvalTest, StartPositionForBlackHasOnlyTheTempo) {
    EXPECT_EQ(Evaluation2::getEval(1), 30);
    EXPECT_EQ(EI::material(), 0);
    EXPECT_EQ(EI::pawnScore(), 0);
    EXPECT_EQ(EI::passScore(), 0);
    EXPECT_EQ(EI::hungPenalty(), 0);
    EXPECT_EQ(EI::tempo(), 30);
    EXPECT_EQ(EI::coefficient(), 0.0);
    EXPECT_EQ(EI::endKingSafety(), 0);
}

TEST_F(EvalTest, CoefficientAndTheKingBranch) {
    struct Case {
        const char* fen;
        int total;
        const char* coefficient;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/QR2K3 w - - 0 1", 1400, "1.0"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 500, "1.0"},
        {"8/8/8/3k4/8/8/PPPPPP2/KQRR4 w - - 0 1", 2500, "0.8333333333333334"},
        {"8/8/8/3k4/8/8/PPP5/KQRRB3 w - - 0 1", 2525, "0.8295454545454546"},
        {"rr1q2k1/ppppp3/8/8/8/8/PPPP4/RR1Q2K1 w - - 0 1", 4700, "0.5"},
        {"r5k1/5ppp/8/8/7q/8/5PPP/3Q1RK1 w - - 0 1", 3400, "0.696969696969697"},
        {"rnbqkbnr/pppppppp/8/8/8/3Q4/PPP1PPPP/RNBQKBNR w KQkq - 0 1", 8800, "-0.12121212121212122"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        fen(c.fen);
        ASSERT_EQ(b.totalValue, c.total);
        Evaluation2::getEval(1);
        EXPECT_EQ(EI::coefficient(), std::min(1.0, (8000 - c.total) / 6600.0));
        EXPECT_EQ(EI::lines()[18], std::string("end game coefficient is ") + c.coefficient);
        if (c.total <= 2500) {
            EXPECT_EQ(EI::wkingSafety(), 0);
            EXPECT_EQ(EI::bkingSafety(), 0);
            EXPECT_EQ(EI::endKingSafety(), EI::endGameKing());
        } else {
            EXPECT_EQ(EI::endKingSafety(), 0);
            EXPECT_EQ(EI::wkingSafety(), EI::kingSafetyWhite());
            EXPECT_EQ(EI::bkingSafety(), EI::kingSafetyBlack());
        }
    }
    // The end-game branch is live: the white king in the corner, the black one central.
    Evaluation2::clearEvalHash();
    fen("8/8/8/3k4/8/8/PPPPPP2/KQRR4 w - - 0 1");
    Evaluation2::getEval(1);
    EXPECT_EQ(EI::endKingSafety(), 8 - -2);
}

TEST_F(EvalTest, CoefficientTextIsShortestWithAFraction) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {1.0, "1.0"}, {0.5, "0.5"}, {4600 / 6600.0, "0.696969696969697"}, {-800 / 6600.0, "-0.12121212121212122"},
        {25 / 6600.0, "0.003787878787878788"}, {-1.0, "-1.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(EI::formatCoefficient(value), text);
}

TEST(EvalTruncateTest, TowardZeroWithinTheLimitsNaNIsZero) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    const std::pair<double, int> cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.99, 0},
        {-0.99, 0},
        {7.5, 7},
        {-7.5, -7},
        {2147483646.9, 2147483646},
        {2147483647.0, 2147483647},
        {2147483647.5, 2147483647},
        {3e12, 2147483647},
        {INF, 2147483647},
        {-2147483647.9, -2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.5, -2147483647 - 1},
        {-3e12, -2147483647 - 1},
        {-INF, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(EI::truncate(value), expected) << value;
}

TEST_F(EvalTest, EighthAttackCarriesIntoThePawnBit) {
    EI::Bytes bytes{};
    for (int i = 0; i < 7; ++i) EI::addAttack(bytes, 27, Evaluation2::MINOR_BIT);
    EXPECT_EQ(bytes[27], 16 | 7);
    EI::addAttack(bytes, 27, Evaluation2::MINOR_BIT);
    EXPECT_EQ(bytes[27], 16 | 8);
    // The king bit makes the byte read negative.
    EI::addAttack(bytes, 28, Evaluation2::KING_BIT);
    EXPECT_EQ(EI::signedByte(bytes[28]), -127);
    // A whole set at once: each byte of it on its own, a full byte wrapping to 0 first.
    bytes.set(40, 0xFF);
    bytes.set(41, 0x0F);
    bytes.add((Bitboard{1} << 27) | (Bitboard{1} << 40) | (Bitboard{1} << 41), Evaluation2::ROOK_BIT);
    EXPECT_EQ(bytes[27], 32 | 16 | 9);
    EXPECT_EQ(bytes[40], 32);
    EXPECT_EQ(bytes[41], 32 | 16);
    EXPECT_EQ(bytes[42], 0);
    EXPECT_THROW(static_cast<void>(bytes.at(64)), std::out_of_range);
}

// White R a1, Q b1, pawn a2, N b2, B d2; each case fills the attack bytes of some of
// them. The bishop on d2 is attacked and undefended in every case but the first, so a
// second hung piece makes the count two.
TEST_F(EvalTest, HungPiecesCountForTheSideNamed) {
    struct Attack {
        const char* square;
        int enemy, own;
    };
    struct Case {
        const char* what;
        std::vector<Attack> attacks;
        int hung;
    };
    const std::vector<Case> cases = {
        {"one hung piece costs nothing", {{"d2", MINOR, 0}}, 0},
        {"two cost 30", {{"d2", MINOR, 0}, {"b2", ROOK, 0}}, 30},
        {"three cost 60", {{"d2", MINOR, 0}, {"b2", ROOK, 0}, {"a1", QUEEN, 0}}, 60},
        {"four cost 60", {{"d2", MINOR, 0}, {"b2", ROOK, 0}, {"a1", QUEEN, 0}, {"b1", PAWN, 0}}, 60},
        {"a piece the king attacks is not hung", {{"d2", MINOR, 0}, {"b2", ROOK, 0}, {"a1", (KING + 1) | 32, 0}}, 30},
        {"the king alone neither", {{"d2", MINOR, 0}, {"a1", KING, 0}}, 0},
        {"a defended pawn is not hung", {{"d2", MINOR, 0}, {"a2", MINOR, ROOK}}, 0},
        {"an undefended attacked pawn is", {{"d2", MINOR, 0}, {"a2", PAWN, 0}}, 30},
        {"a defended rook to a minor piece", {{"d2", MINOR, 0}, {"a1", MINOR, QUEEN}}, 30},
        {"a defended rook to a pawn", {{"d2", MINOR, 0}, {"a1", PAWN, QUEEN}}, 30},
        {"a defended rook to a rook", {{"d2", MINOR, 0}, {"a1", ROOK, QUEEN}}, 0},
        {"a defended knight to a pawn", {{"d2", MINOR, 0}, {"b2", PAWN, QUEEN}}, 30},
        {"a defended knight to a minor piece", {{"d2", MINOR, 0}, {"b2", MINOR, QUEEN}}, 0},
        {"a defended queen to a rook", {{"d2", MINOR, 0}, {"b1", ROOK, ROOK}}, 30},
        {"a defended queen to a queen", {{"d2", MINOR, 0}, {"b1", QUEEN, ROOK}}, 0},
        {"defended by the king only still counts as defended", {{"d2", MINOR, 0}, {"b2", MINOR, KING}}, 0},
    };
    for (const bool white : {true, false}) {
        fen(white ? "4k3/8/8/8/8/8/PN1B4/RQ2K3 w - - 0 1" : mirrorFen("4k3/8/8/8/8/8/PN1B4/RQ2K3 w - - 0 1"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (white ? " (White)" : " (Black)"));
            EI::WB().fill(0);
            EI::BB().fill(0);
            for (const Attack& a : c.attacks) {
                const int s = white ? sq(a.square) : sq(a.square) ^ 56;
                (white ? EI::BB() : EI::WB()).set(static_cast<std::size_t>(s), static_cast<std::uint8_t>(a.enemy));
                (white ? EI::WB() : EI::BB()).set(static_cast<std::size_t>(s), static_cast<std::uint8_t>(a.own));
            }
            EXPECT_EQ(white ? EI::whiteHungPieces() : EI::blackHungPieces(), white ? c.hung : -c.hung);
        }
    }
}

TEST_F(EvalTest, PawnStructureOfEachColour) {
    struct Case {
        const char* what;
        const char* fen;
        int white, black;
    };
    const Case cases[] = {
        {"start: square values of d2 and e2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20, -20},
        // d2 weak (10 + 4 on a file without black pawns), d2/d3 doubled 20, squares 10 - 10 - 10.
        {"two on a file", "4k3/8/8/8/8/3PP3/3P4/4K3 w - - 0 1", 14 + 20 - 10, 0},
        // All three isolated (30), doubled 20 + 50, squares 10 - 10 - 13.
        {"three on a file", "4k3/8/8/8/3P4/3P4/3P4/4K3 w - - 0 1", 30 + 70 - 13, 0},
        // a2 isolated although a3 is held by the black pawn; b4 isolated too, square 3.
        {"a lone rook pawn is isolated, never weak", "4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", 10, -10 + 6},
        // e3 weak 14, squares 10 + 13; f5 isolated, square 3.
        {"weak behind a square the enemy holds", "4k3/8/8/3P1p2/8/4P3/8/4K3 w - - 0 1", 14 - 23, -10 + 3},
        // e4 is relieved by d2 coming to d3; squares 13 - 10; f6 isolated, square 1.
        {"relief from a pawn two ranks back", "4k3/8/5p2/8/4P3/8/3P4/4K3 w - - 0 1", -3, -10 + 1},
        // The same with d3 held by c4: e4 and d2 are both weak (10 + 4 each), squares 13 - 10;
        // c4 and f6 isolated, squares 6 and 1.
        {"no relief over a square the enemy holds", "4k3/8/5p2/8/2p1P3/8/3P4/4K3 w - - 0 1", 28 - 3, -20 + 7},
    };
    for (const bool mirrored : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mirrored ? " (mirrored)" : ""));
            fen(mirrored ? mirrorFen(c.fen) : c.fen);
            pawnAttacksOnly();
            EXPECT_EQ(EI::getWPawnsScore2(), mirrored ? -c.black : c.white);
            EXPECT_EQ(EI::getBPawnsScore2(), mirrored ? -c.white : c.black);
        }
    }
}

TEST_F(EvalTest, PawnFileWordsHoldTheRearmostPawn) {
    fen("4k3/p1p2p1p/2p5/3P4/8/2P5/P4PPP/1R2K3 w - - 0 1");
    // White: a2 (1), b none (7), c3 (2), d5 (4), e none (7), f2, g2, h2 (1).
    const int white = 1 | 7 << 3 | 2 << 6 | 4 << 9 | 7 << 12 | 1 << 15 | 1 << 18 | 1 << 21;
    // Black: a7 (6), c7 above c6 (6), f7 and h7 (6), the rest 0.
    const int black = 6 | 6 << 6 | 6 << 15 | 6 << 21;
    EXPECT_EQ(EI::getWhitePawnFile(), white);
    EXPECT_EQ(EI::getBlackPawnFile(), black);
    EI::unpackPawnFiles(white, black);
    EXPECT_EQ(EI::wPawnFileVals(), (std::array<std::uint8_t, 8>{1, 7, 2, 4, 7, 1, 1, 1}));
    EXPECT_EQ(EI::bPawnFileVals(), (std::array<std::uint8_t, 8>{6, 0, 6, 0, 0, 6, 0, 6}));
    // Every field of any word lands in its own file, whatever its neighbours hold.
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        const int word = i < 8 ? 7 << (3 * i) : static_cast<int>(random() & 0xFFFFFF);
        EI::unpackPawnFiles(word, 0xFFFFFF ^ word);
        for (int f = 0; f < 8; ++f) {
            ASSERT_EQ(EI::wPawnFileVals()[static_cast<std::size_t>(f)], (word >> (3 * f)) & 7) << word;
            ASSERT_EQ(EI::bPawnFileVals()[static_cast<std::size_t>(f)], ((0xFFFFFF ^ word) >> (3 * f)) & 7) << word;
        }
    }
}

TEST_F(EvalTest, PassedPawnTest) {
    fen("4k3/8/8/3P4/3p4/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(Evaluation2::isPassedPawn(-1, sq("d5")));  // the pawn behind it does not count
    EXPECT_TRUE(Evaluation2::isPassedPawn(1, sq("d4")));
    fen("4k3/8/2p5/3P4/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(Evaluation2::isPassedPawn(-1, sq("d5")));
    EXPECT_FALSE(Evaluation2::isPassedPawn(1, sq("c6")));
    EXPECT_EQ(EI::getPassedPawnsBits(), Bitboard{0});
    b.newGame();
    EXPECT_FALSE(Evaluation2::isPassedPawn(-1, sq("e2")));
    EXPECT_FALSE(Evaluation2::isPassedPawn(1, sq("e7")));
    // The masks are empty on the last rank of each side.
    EXPECT_TRUE(Evaluation2::isPassedPawn(-1, sq("e8")));
    EXPECT_TRUE(Evaluation2::isPassedPawn(1, sq("e1")));
    EXPECT_THROW(Evaluation2::isPassedPawn(-1, 64), std::out_of_range);
    fen("4k3/pp3p1p/8/3P4/8/2P5/P4PPP/1R2K3 w - - 0 1");
    EXPECT_EQ(EI::getPassedPawnsBits(), bit(sq("d5")));
}

TEST_F(EvalTest, PassedPawnScore) {
    struct Case {
        const char* what;
        const char* fen;
        double e;
        int white;
    };
    const Case cases[] = {
        {"seventh rank, middle game", "k7/4P3/8/8/8/8/8/QQ2K3 w - - 0 1", 0.0, -80},
        {"seventh rank, end game", "k7/4P3/8/8/8/8/8/QQ2K3 w - - 0 1", 1.0, -200},
        // trunc(-38 x 0.5) - trunc(0.5 x 90).
        {"sixth rank at e 0.5", "k7/8/4P3/8/8/8/8/QQ2K3 w - - 0 1", 0.5, -19 - 45},
        // e7 -80; e6: -38, x 0.8 for its own pawn ahead (-30), divided by 3.
        {"a pawn of its own in front", "k7/4P3/4P3/8/8/8/8/QQ2K3 w - - 0 1", 0.0, -80 - 10},
        // d6 and e6 connected: each -38 - 10.
        {"connected", "k7/8/3PP3/8/8/8/8/QQ2K3 w - - 0 1", 0.0, 2 * (-38 - 10)},
        // c4 and d5 both passed on neighbouring files: connected, -17 - 10 and -25 - 10.
        {"connected on two ranks", "k7/8/8/3P4/2P5/8/8/QQ2K3 w - - 0 1", 0.0, -17 - 10 - 25 - 10},
        // b6 stops c4, which still protects d5: -25 - 5.
        {"protected", "k7/8/1p6/3P4/2P5/8/8/QQ2K3 w - - 0 1", 0.0, -30},
        // A rook behind at e 0.5: trunc(-64 - 6.4 - 5) = -75.
        {"rook behind", "k7/8/4P3/8/8/8/8/QQ2R1K1 w - - 0 1", 0.5, -75},
        // Blocked by a black piece: trunc(-38 x 0.6) = -22.
        {"blocked by the enemy", "k7/4n3/4P3/8/8/8/8/QQ2K3 w - - 0 1", 0.0, -22},
        // Blocked by its own piece: trunc(-38 x 0.8) = -30.
        {"blocked by its own piece", "k7/4N3/4P3/8/8/8/8/QQ2K3 w - - 0 1", 0.0, -30},
        // A rook behind at e 0 still adds 5; a piece between them takes that away.
        {"rook behind at e 0", "k7/8/4P3/8/8/8/8/QQ2R1K1 w - - 0 1", 0.0, -43},
        {"rook behind a piece of its own", "k7/8/4P3/8/4N3/8/8/QQ2R1K1 w - - 0 1", 0.0, -38},
    };
    for (const bool mirrored : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mirrored ? " (mirrored)" : ""));
            fen(mirrored ? mirrorFen(c.fen) : c.fen);
            EI::WB().fill(0);
            EI::BB().fill(0);
            EI::setCoefficient(c.e);
            const Bitboard passed = EI::getPassedPawnsBits();
            EXPECT_EQ(mirrored ? EI::blackPassedScore(passed) : EI::whitePassedScore(passed), mirrored ? -c.white : c.white);
            // Bits that name no pawn of the colour are ignored.
            EXPECT_EQ(mirrored ? EI::blackPassedScore(passed | ~b.blackpawns) : EI::whitePassedScore(passed | ~b.whitepawns),
                      mirrored ? -c.white : c.white);
        }
    }
}

// The square ahead and the king: a lone white pawn on e6 (-38 at e 0, -90 at e 1) with
// attack bytes set by hand on e6 and e7, then the same mirrored.
TEST_F(EvalTest, PassedPawnScoreByTheAttacksAndTheKings) {
    struct Attack {
        const char* square;
        int byte;
        bool own;
    };
    struct Case {
        const char* what;
        double e;
        std::vector<Attack> attacks;
        int white;
    };
    const std::vector<Case> cases = {
        {"attacked ahead: x 0.85", 0.0, {{"e7", PAWN, false}}, -32},
        {"an attack on the pawn itself is not the square ahead", 0.0, {{"e6", PAWN, false}}, -38},
        {"supported ahead by a minor piece: x 1.15", 0.0, {{"e7", MINOR, true}}, -43},
        {"a pawn and seven attacks read 15, no support", 0.0, {{"e7", 8 | 7, true}}, -38},
        {"attacked and supported: trunc(trunc(-38 x 0.85) x 1.15)", 0.0, {{"e7", PAWN, false}, {"e7", MINOR, true}}, -36},
        {"the own king ahead is no support", 0.0, {{"e7", KING | 16, true}}, -38},
        {"the own king ahead in the end game", 1.0, {{"e7", KING, true}}, -103},
        {"the own king beside the pawn in the end game", 1.0, {{"e6", KING, true}}, -103},
        {"the own king just short of the end game: trunc(-0.76) - trunc(88.2)", 0.98, {{"e6", KING, true}}, -88},
        {"the enemy king's attack counts only as an attack", 1.0, {{"e7", KING, false}}, -76},
    };
    for (const bool mirrored : {false, true}) {
        const std::string position = "k7/8/4P3/8/8/8/8/QQ2K3 w - - 0 1";
        fen(mirrored ? mirrorFen(position) : position);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mirrored ? " (mirrored)" : ""));
            EI::WB().fill(0);
            EI::BB().fill(0);
            for (const Attack& a : c.attacks) {
                const int s = mirrored ? sq(a.square) ^ 56 : sq(a.square);
                (a.own != mirrored ? EI::WB() : EI::BB()).set(static_cast<std::size_t>(s), static_cast<std::uint8_t>(a.byte));
            }
            EI::setCoefficient(c.e);
            const Bitboard passed = EI::getPassedPawnsBits();
            EXPECT_EQ(mirrored ? EI::blackPassedScore(passed) : EI::whitePassedScore(passed), mirrored ? -c.white : c.white);
        }
    }
    // Below 1200 of material the enemy king's distance counts: the black king on a8 is
    // four steps from e6, 4 x 15 more for White; on d7 one step, 15.
    for (const bool mirrored : {false, true}) {
        for (const auto& [king, want] : {std::pair{"a8", -38 - 60}, std::pair{"d7", -38 - 15}}) {
            SCOPED_TRACE(std::string(king) + (mirrored ? " (mirrored)" : ""));
            const std::string position = king == std::string("a8") ? "k7/8/4P3/8/8/8/8/4K3 w - - 0 1"
                                                                   : "8/3k4/4P3/8/8/8/8/4K3 w - - 0 1";
            fen(mirrored ? mirrorFen(position) : position);
            ASSERT_LT(b.totalValue, 1200);
            EI::WB().fill(0);
            EI::BB().fill(0);
            EI::setCoefficient(0.0);
            const int enemyKing = mirrored ? sq(king) ^ 56 : sq(king);
            if (mirrored)
                EI::setKings(enemyKing, sq("e1") ^ 56);
            else
                EI::setKings(sq("e1"), enemyKing);
            const Bitboard passed = EI::getPassedPawnsBits();
            EXPECT_EQ(mirrored ? EI::blackPassedScore(passed) : EI::whitePassedScore(passed), mirrored ? -want : want);
        }
    }
}

TEST_F(EvalTest, CacheHitComputesNothingAndKeepsTheSign) {
    fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const int forBlack = Evaluation2::getEval(1);
    EXPECT_EQ(forBlack, -28);
    EXPECT_EQ(Evaluation2::getEval(-1), 28);
    EXPECT_EQ(Evaluation2::getEval(1), -28);

    // Another position's totals stay in place when the first is answered from the cache
    // (a set-up keeps the caches).
    fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Evaluation2::getEval(-1);
    const auto startLines = EI::lines();
    EXPECT_EQ(startLines[0], "score is 30");  // -1 x -30
    EXPECT_EQ(startLines[11], "tempo is -30");
    fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(Evaluation2::getEval(-1), 28);
    EXPECT_EQ(EI::lines(), startLines);

    // A new game empties both caches: the start position computes again.
    b.newGame();
    EXPECT_FALSE(EI::evalTable().hasEvalHash(static_cast<int>(b.hashValue % EI::evalTable().getSize()), b.hashValue));
    EXPECT_EQ(Evaluation2::getEval(1), 30);
    EXPECT_EQ(EI::tempo(), 30);
}

TEST_F(EvalTest, DrawnMaterialChangesOnlyTheMaterialLine) {
    fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    Evaluation2::getEval(1);
    auto before = EI::lines();
    fen("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
    EXPECT_EQ(Evaluation2::getEval(1), 0);
    EXPECT_GT(EI::material(), 100000);
    auto after = EI::lines();
    EXPECT_EQ(after[1], "material is " + std::to_string(EI::material()));
    EXPECT_EQ(after[19], "total value is 325");
    before[1] = after[1];
    before[19] = after[19];
    EXPECT_EQ(after, before);
    // Nothing was cached: the same call computes (and exits) again.
    EXPECT_FALSE(EI::evalTable().hasEvalHash(static_cast<int>(b.hashValue % EI::evalTable().getSize()), b.hashValue));
}

TEST_F(EvalTest, PawnlessPositionLeavesThePawnCacheAlone) {
    // Entry 0 holds words of an empty key, as a cleared entry would.
    TransTable& pawns = EI::pawnTable();
    pawns.addPawnHash(0, 0, 777, 0, 0x00FFFFFF, ~Bitboard{0});
    fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    ASSERT_EQ(b.getPawnHash(), 0u);
    Evaluation2::getEval(1);
    EXPECT_EQ(EI::pawnScore(), 0);
    EXPECT_EQ(EI::passScore(), 0);
    EXPECT_EQ(EI::wPawnFileVals(), (std::array<std::uint8_t, 8>{7, 7, 7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(EI::bPawnFileVals(), (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(pawns.getPawnValue(0), 777);
    EXPECT_EQ(pawns.getPawnPassed(0), ~Bitboard{0});
}

TEST_F(EvalTest, PawnCacheHitGivesTheSameTerms) {
    const char* fens[] = {"2r1k3/pp3p1p/8/3P4/8/2P5/P4PPP/1R2K3 w - - 0 1",
                          "2r1k3/pp3p1p/8/3P4/8/2P5/P4PPP/1R1K4 w - - 0 1"};
    fen(fens[0]);
    Evaluation2::getEval(1);
    const auto computed = EI::lines();
    // The same pawns again, another position: the structure comes from the cache.
    Evaluation2::setUp();
    fen(fens[0]);
    Evaluation2::getEval(1);
    fen(fens[1]);
    Evaluation2::getEval(1);
    Evaluation2::clearEvalHash();
    fen(fens[0]);
    const int key = static_cast<int>(b.getPawnHash() % EI::pawnTable().getSize());
    ASSERT_TRUE(EI::pawnTable().hasPawnHash(key, b.getPawnHash()));
    Evaluation2::getEval(1);
    EXPECT_EQ(EI::lines(), computed);
}

// ---- End to end through the binary ----

class Dump {
public:
    Dump() : engine_(VEXILO_BINARY) {
        engine_.send("uci");
        engine_.readUntil("uciok");
    }
    ~Dump() {
        engine_.send("quit");
        EXPECT_EQ(engine_.readAll(), Lines{});
        EXPECT_EQ(engine_.wait(), 0);
    }
    void send(const std::string& line) { engine_.send(line); }
    // The two printouts of one "eval_dump".
    std::pair<Lines, Lines> dump() {
        engine_.send("eval_dump");
        engine_.send("isready");
        Lines lines = engine_.readUntil("readyok");
        lines.pop_back();
        EXPECT_EQ(lines.size(), 40u) << ::testing::PrintToString(lines);
        lines.resize(40);
        return {Lines(lines.begin(), lines.begin() + 20), Lines(lines.begin() + 20, lines.end())};
    }
    std::string readLine() { return engine_.readLine().value_or("(none)"); }

private:
    EngineProcess engine_;
};

const std::array<const char*, 20> LABELS = {
    "score is ", "material is ", "pawn score is ", "weak attack is ", "mobility is ", "center is ", "develop is ",
    "castle is ", "trapped is ", "whtie king safety is ", "black king safety is ", "tempo is ", "hung is ",
    "pass score is ", "bishop eval is ", "knight eval is ", "rook eval is ", "queen eval is ",
    "end game coefficient is ", "total value is "};

Lines printout(const std::array<std::string, 20>& values) {
    Lines lines;
    for (std::size_t i = 0; i < 20; ++i) lines.push_back(LABELS[i] + values[i]);
    return lines;
}

TEST(EvalDumpTest, StartPositionPrintsTheTempoTwice) {
    Dump engine;
    const Lines expected = printout({"30", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "30", "0", "0", "0", "0",
                                     "0", "0", "0.0", "8000"});
    const auto [first, second] = engine.dump();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

TEST(EvalDumpTest, LoneKingsPrintTheDrawnMaterialBesideTheTotalsBefore) {
    Dump engine;
    engine.send("position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const auto [first, second] = engine.dump();
    // Nothing computed yet in this process: every other total is still 0.
    const Lines expected = printout({"0", "999999", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                     "0", "0", "0.0", "0"});
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

TEST(EvalDumpTest, HandWorkedPositions) {
    struct Case {
        const char* position;
        std::array<std::string, 20> values;
    };
    const Case cases[] = {
        // After e2e4: White's pawn squares 13 - 10 (-3) against Black's d7/e7 (-20) gives
        // -23. Mobility: the pawns still cancel (8 fronts each); g1 reaches e2 (-4), f1
        // five squares (-20), d1 four (-4): -28. Centre: e4 hits d5 and f5 instead of d3
        // and f3 (-4), f1 reaches d3 and c4 (-2), d1 reaches f3 (-1): -7. The bishops'
        // distances to the enemy kings are still equal. Sum -23 - 28 - 7 + 30.
        {"position startpos moves e2e4",
         {"-28", "0", "-23", "0", "-28", "-7", "0", "0", "0", "0", "0", "30", "0", "0", "0", "0", "0", "0", "0.0",
          "8000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Dump engine;
        engine.send(c.position);
        const auto [first, second] = engine.dump();
        EXPECT_EQ(first, printout(c.values));
        EXPECT_EQ(second, first);
    }
}

// The lines of the evaluator's own terms in middle-game and end-game positions.
TEST(EvalDumpTest, PawnPassedMaterialTempoAndHungLines) {
    struct Case {
        const char* fen;
        // material, pawn score, pass score, hung, coefficient, total value
        std::array<std::string, 6> values;
    };
    const Case cases[] = {
        // White: a2 isolated (+10), squares c3 1 and d5 13: -4. Black: f7 and h7 isolated:
        // -20. d5 is passed: trunc(-25 x 1/11) - trunc(10/11 x 47) = -2 - 42. The white rook
        // hits the undefended b7, Black's only hung piece: no penalty.
        {"2r1k3/pp3p1p/8/3P4/8/2P5/P4PPP/1R2K3 w - - 0 1",
         {"-200", "-24", "-44", "0", "0.9090909090909091", "2000"}},
        // White: squares d3 10 and e4 13, nothing weak: -23. Black: a7 isolated -10; c7 and
        // c6 isolated -20, doubled -20, c6 square +1; e5 square +13, relieved by f7 over
        // f6 although e4 is White's: -36. No passed pawns.
        {"r1bqkb1r/p1p2ppp/2p2n2/4p3/4P3/3P4/PPP2PPP/RNBQKB1R w KQkq - 0 6",
         {"-100", "-59", "0", "0", "0.11363636363636363", "7250"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Dump engine;
        engine.send(std::string("position fen ") + c.fen);
        const auto [first, second] = engine.dump();
        ASSERT_EQ(first.size(), 20u);
        EXPECT_EQ(first[1], "material is " + c.values[0]);
        EXPECT_EQ(first[2], "pawn score is " + c.values[1]);
        EXPECT_EQ(first[3], "weak attack is 0");
        EXPECT_EQ(first[11], "tempo is 30");
        EXPECT_EQ(first[12], "hung is " + c.values[3]);
        EXPECT_EQ(first[13], "pass score is " + c.values[2]);
        EXPECT_EQ(first[18], "end game coefficient is " + c.values[4]);
        EXPECT_EQ(first[19], "total value is " + c.values[5]);
        EXPECT_EQ(second, first);
    }
}

TEST(EvalDumpTest, TablesOfOneEntryStillServe) {
    Dump engine;
    engine.send("setoption name Pawn Table value 1");
    EXPECT_EQ(engine.readLine(), "info string pawnHash is 1");
    engine.send("setoption name Evaluation Table value 1");
    EXPECT_EQ(engine.readLine(), "info string evalHash is 1");
    engine.send("position startpos moves e2e4");
    const auto [first, second] = engine.dump();
    EXPECT_EQ(first[0], "score is -28");
    EXPECT_EQ(first[2], "pawn score is -23");
    EXPECT_EQ(second, first);
    // A second position replaces the single entries and is computed afresh.
    engine.send("position startpos");
    EXPECT_EQ(engine.dump().first[0], "score is 30");
}

// ---- Colour symmetry ----

// A FEN of the board as it stands.
std::string boardFen(Board& b) {
    static constexpr const char* letters = "RNBQKPrnbqkp";
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int piece = b.piece_in_square[8 * rank + file];
            if (piece == Global::EMPTY) {
                ++empty;
                continue;
            }
            if (empty != 0) out += static_cast<char>('0' + empty);
            empty = 0;
            out += letters[piece];
        }
        if (empty != 0) out += static_cast<char>('0' + empty);
        if (rank > 0) out += '/';
    }
    out += b.getTurn() == -1 ? " w " : " b ";
    std::string castle;
    if (b.wCastle & Global::SHORT_CASTLE) castle += 'K';
    if (b.wCastle & Global::LONG_CASTLE) castle += 'Q';
    if (b.bCastle & Global::SHORT_CASTLE) castle += 'k';
    if (b.bCastle & Global::LONG_CASTLE) castle += 'q';
    out += castle.empty() ? "-" : castle;
    const int ep = b.getTurn() == -1 ? b.getPassantB() : b.getPassantW();
    out += ep == 3 || ep == 51 ? std::string(" -") : " " + name(ep);
    return out + " 0 1";
}

// Positions reached by fixed-seed random walks of legal moves: pawns on ranks 2 to 7,
// at least one pawn a side, at most one queen and two of each other piece a side.
std::vector<std::string> walkPositions() {
    Board& b = Board::getInstance();
    MoveFunctions packer;
    HistoryWriter writer;
    Engine engine;
    std::mt19937 random(20261226);
    const char* roots[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                           "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 1",
                           "r3k2r/pp1n1ppp/2p1pn2/q7/2BP4/2N1PN2/PP3PPP/R2Q1RK1 b kq - 0 1"};
    std::vector<std::string> positions;
    for (const char* root : roots) {
        for (int walk = 0; walk < 12; ++walk) {
            b.acceptFen(root);
            const int plies = 6 + static_cast<int>(random() % 40);
            for (int ply = 0; ply < plies; ++ply) {
                Engine::MoveList list;
                const int side = b.getTurn();
                const int n = engine.GetAllMoves(side, list);
                std::vector<Move> legal;
                for (int i = 0; i < n; ++i) {
                    b.MakeMove(list[i], false);
                    if (!engine.inCheck(side)) legal.push_back(list[i]);
                    b.UnMake(list[i], false);
                }
                if (legal.empty()) break;
                b.MakeMove(legal[random() % legal.size()], false);
            }
            const auto count = [&](Bitboard set) { return std::popcount(set); };
            if (b.whitepawns == 0 || b.blackpawns == 0) continue;
            if (count(b.whitequeen) > 1 || count(b.blackqueen) > 1) continue;
            if (count(b.whiterooks) > 2 || count(b.blackrooks) > 2 || count(b.whiteknights) > 2 ||
                count(b.blackknights) > 2 || count(b.whitebishops) > 2 || count(b.blackbishops) > 2)
                continue;
            positions.push_back(boardFen(b));
        }
    }
    return positions;
}

std::string valueOf(const std::string& line, std::size_t index) { return line.substr(std::string(LABELS[index]).size()); }

std::string negated(const std::string& value) {
    if (value == "0") return value;
    return value[0] == '-' ? value.substr(1) : "-" + value;
}

TEST(EvalDumpTest, MirroredPositionNegatesEveryTerm) {
    const std::vector<std::string> positions = walkPositions();
    ASSERT_GE(positions.size(), 20u);
    Dump engine;
    for (const std::string& fen : positions) {
        const std::string mirror = mirrorFen(fen);
        SCOPED_TRACE(fen + "  /  " + mirror);
        engine.send("position fen " + fen);
        const Lines original = engine.dump().first;
        engine.send("position fen " + mirror);
        const Lines mirrored = engine.dump().first;
        ASSERT_EQ(original.size(), 20u);
        ASSERT_EQ(mirrored.size(), 20u);
        // Every term line negates; tempo and hung pieces
        // count for the side named (Black in both), and the score less them negates.
        // The two king safeties change places as the colours do.
        for (std::size_t i = 1; i < 18; ++i) {
            if (i == 11 || i == 12) continue;
            const std::size_t j = i == 9 ? 10 : (i == 10 ? 9 : i);
            EXPECT_EQ(valueOf(mirrored[i], i), negated(valueOf(original[j], j))) << LABELS[i];
        }
        EXPECT_EQ(mirrored[11], original[11]);
        const auto rest = [](const Lines& lines) {
            return std::stoi(valueOf(lines[0], 0)) - std::stoi(valueOf(lines[11], 11)) - std::stoi(valueOf(lines[12], 12));
        };
        EXPECT_EQ(rest(mirrored), -rest(original));
        EXPECT_EQ(mirrored[18], original[18]);
        EXPECT_EQ(mirrored[19], original[19]);
    }
}

}  // namespace
}  // namespace vexilo
