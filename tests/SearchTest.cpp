// The search on the board itself: the info line's score text and terminator words, the
// killer test and update, the principal-variation table, quiescence, the table's mate
// entries, the move phases, the guard on hash moves, and the root search's answers
// with no legal move, a draw or a low depth limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "eval/Evaluation2.h"
#include "search/Engine.h"
#include "search/MovePicker.h"
#include "support/BoardFixture.h"
#include "uci/Console.h"

namespace vexilo {

struct SearchAccess {
    static int& thisDepth() { return Engine::thisDepth; }
    static auto& killers() { return Engine::killerMoves; }
    static auto& PV() { return Engine::PV; }
    static auto& lengthPV() { return Engine::lengthPV; }
    static TransTable& table() { return *Engine::HashTable; }
    static void updateKillers(Move move, std::int64_t score) { Engine::updateKillers(move, score); }
    static void copyLineUp() { Engine::copyLineUp(); }
    static std::string infoLine(Engine& engine, int depth, std::int64_t score, Move best) {
        return engine.infoLine(depth, score, best);
    }
    static std::int64_t& nodes() { return Engine::nodes; }
    static std::int64_t& nps() { return Engine::nps; }
    static bool hashMoveFits(const Engine& engine, int side, Move move) { return engine.hashMoveFits(side, move); }
    static int rootMoves(Engine& engine, int side, Engine::MoveList& list, std::array<int, Engine::MOVE_LIST_SIZE>& keys) {
        return engine.rootMoves(side, list, keys, 0);
    }
    static void clearHistory() {
        for (auto* table : {&Engine::Hist, &Engine::Hist2})
            for (auto& row : *table) row.fill(0);
    }
    // Every move the phases deliver at the current node, with its phase.
    static std::vector<std::pair<Move, int>> phases(Engine& engine, int side, int depth, std::int64_t alpha,
                                                    std::int64_t beta, bool inCheck) {
        const std::uint64_t key = Board::getInstance().hashValue;
        Engine::MovePicker picker(engine, side, depth, alpha, beta, inCheck,
                                  static_cast<int>(key % static_cast<std::uint64_t>(Global::HASHSIZE)));
        std::vector<std::pair<Move, int>> moves;
        int phase = 0;
        for (Move m; (m = picker.next(phase)) != 0;) moves.emplace_back(m, phase);
        return moves;
    }
};

namespace {

// Squares by name, a1 = 0 ... h8 = 63.
enum Square {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
};
constexpr int WHITE = -1, BLACK = 1;

bool silentReady() { return false; }
std::optional<std::string> silentRead() { return std::string(); }

Move mv(int to, int from, int piece, int capture = -1, int type = Global::ORDINARY_MOVE) {
    return MoveFunctions::makeMove(to, from, piece, capture, type);
}

class SearchTest : public BoardFixture {
protected:
    void SetUp() override {
        Evaluation2::setUp();
        BoardFixture::SetUp();
        // The search polls the console: a silent one, so nothing ends it early.
        Console::setLineSource({silentReady, silentRead});
        for (auto& row : SearchAccess::killers()) row = {0, 0};
        SearchAccess::thisDepth() = 0;
        Engine::setTimeBudget(9999999, 9999999, false);
    }
    void TearDown() override {
        Console::useStandardInput();
        Engine::setClock(nullptr);
    }

    void setFen(const std::string& fen) { b.acceptFen(fen); }
    // The moves of side that leave its king safe.
    std::set<Move> legalMoves(int side) {
        Engine::MoveList list;
        const int n = engine.inCheck(side) ? engine.getCheckEscapes(side, list) : engine.GetAllMoves(side, list);
        std::set<Move> legal;
        for (int i = 0; i < n; ++i) {
            b.MakeMove(list[i], false);
            if (!engine.inCheck(side)) legal.insert(list[i]);
            b.UnMake(list[i], false);
        }
        return legal;
    }
    std::set<std::string> legalTexts(int side) {
        std::set<std::string> texts;
        for (Move m : legalMoves(side)) texts.insert(HistoryWriter::getUCIMove(m));
        return texts;
    }

    Evaluation2 evaluator;
    Engine engine;
};

TEST(SearchText, ScoreTextShowsMateCountsBeyondTenThousand) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {19999, " score mate 1"},  {19997, " score mate 2"},  {19998, " score mate 1"},
        {-19998, " score mate -1"}, {-19996, " score mate -2"}, {-19999, " score mate 0"},
        {10000, " score cp 10000"}, {-10000, " score cp -10000"}, {10001, " score mate 5000"},
        {0, " score cp 0"},         {-35, " score cp -35"},
    };
    for (const auto& [score, text] : cases) EXPECT_EQ(Engine::scoreText(score), text) << score;
}

TEST(SearchText, TerminatorsHaveBothSquaresOnA1) {
    for (Move code : {Engine::TT_PV, Engine::STANDPAT_PV, Engine::ROOTDRAW_PV, Engine::SEARCHDRAW_PV, Engine::MATE_PV})
        EXPECT_TRUE(Engine::isTerminator(code));
    EXPECT_FALSE(Engine::isTerminator(mv(E4, E2, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE)));
    EXPECT_FALSE(Engine::isTerminator(mv(B1, A1, Global::wRook)));
}

TEST_F(SearchTest, VerifyKillerAcceptsOnlyQuietMovesThatFitTheBoard) {
    struct Case {
        const char* fen;
        int side;
        Move move;
        bool playable;
        const char* what;
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* open = "r3k2r/8/8/8/8/4n3/4P3/R3K2R w KQkq - 0 1";
    const Case cases[] = {
        {start, WHITE, mv(E4, E2, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE), true, "double push"},
        {start, WHITE, mv(F3, G1, Global::wKnight), true, "knight"},
        {start, WHITE, MoveFunctions::setValue(mv(F3, G1, Global::wKnight), 200), true, "value ignored"},
        {start, BLACK, mv(E5, E7, Global::bPawn, -1, Global::DOUBLE_PAWN_BLACK), true, "black double push"},
        {start, BLACK, mv(F3, G1, Global::wKnight), false, "other colour"},
        {start, WHITE, mv(F6, G8, Global::bKnight), false, "other colour's piece"},
        {start, WHITE, mv(E5, F3, Global::wKnight), false, "no piece on its square"},
        {start, WHITE, mv(E2, G1, Global::wKnight), false, "target occupied"},
        {start, WHITE, mv(F3, E2, Global::wBishop), false, "wrong piece on the square"},
        {start, WHITE, 0, false, "empty word"},
        {open, WHITE, mv(G1, E1, Global::wKing, -1, Global::SHORT_CASTLE), false, "castling"},
        {open, WHITE, mv(E4, E2, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE), false, "blocked double push"},
        {open, WHITE, mv(F1, E1, Global::wKing), true, "king step"},
        {open, WHITE, mv(A8, A1, Global::wRook), false, "capture square"},
    };
    for (const Case& c : cases) {
        setFen(c.fen);
        EXPECT_EQ(engine.verifyKiller(c.side, c.move), c.playable) << c.what;
    }
}

TEST_F(SearchTest, KillerUpdateKeepsTheNewestFirstAndMarksMateKillers) {
    SearchAccess::thisDepth() = 5;
    const auto& row = SearchAccess::killers()[5];
    const Move a = mv(F3, G1, Global::wKnight), c = mv(C3, B1, Global::wKnight);
    const Move cMate = MoveFunctions::setValue(c, 200);
    SearchAccess::updateKillers(a, 50);
    EXPECT_EQ(row[0], a);
    EXPECT_EQ(row[1], 0u);
    SearchAccess::updateKillers(c, 19000);
    EXPECT_EQ(row[0], cMate);
    EXPECT_EQ(row[1], a);
    SearchAccess::updateKillers(c, 19500);  // the same word again changes nothing
    EXPECT_EQ(row[0], cMate);
    EXPECT_EQ(row[1], a);
    SearchAccess::updateKillers(c, 18999);  // the plain word is another killer
    EXPECT_EQ(row[0], c);
    EXPECT_EQ(row[1], cMate);
    EXPECT_EQ(SearchAccess::killers()[4][0], 0u);
    EXPECT_EQ(SearchAccess::killers()[6][0], 0u);
}

TEST_F(SearchTest, PhasesDeliverEveryMoveOnceInTheirOrder) {
    // White: a pawn can take the queen (good), the queen can take a defended pawn
    // (losing), knights and others move quietly; a mate killer and a killer are stored.
    setFen("4k3/8/1p6/p2q4/2P5/8/3Q4/4K1N1 w - - 0 1");
    SearchAccess::thisDepth() = 1;
    const Move mateKiller = mv(F3, G1, Global::wKnight);
    const Move killer = mv(E2, E1, Global::wKing);
    const Move hashMove = mv(D3, D2, Global::wQueen);
    SearchAccess::killers()[1] = {killer, MoveFunctions::setValue(mateKiller, 200)};
    const std::uint64_t key = b.hashValue;
    SearchAccess::table().addHash(static_cast<int>(key % static_cast<std::uint64_t>(Global::HASHSIZE)), key, hashMove,
                                  0, 3, TransTable::HASH_ALPHA, false, 0);

    const auto moves = SearchAccess::phases(engine, WHITE, 3, -100, -99, false);
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[0], std::make_pair(hashMove, int(Engine::SEARCH_HASH)));
    EXPECT_EQ(moves[1], std::make_pair(mateKiller, int(Engine::MATE_KILLER)));
    const Move pawnTakesQueen = mv(D5, C4, Global::wPawn, Global::bQueen);
    EXPECT_EQ(moves[2], std::make_pair(pawnTakesQueen, int(Engine::GOOD_CAPTURES)));
    // The plain killer comes before the quiet moves; the losing capture after them all.
    const auto at = [&](Move m) {
        return std::find_if(moves.begin(), moves.end(), [&](const auto& e) { return e.first == m; }) - moves.begin();
    };
    const Move queenTakesPawn = mv(A5, D2, Global::wQueen, Global::bPawn);
    EXPECT_EQ(moves[at(killer)].second, Engine::KILLER_MOVES);
    EXPECT_EQ(moves.back(), std::make_pair(queenTakesPawn, int(Engine::BAD_CAPS)));
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].second == Engine::NON_CAPS) {
            EXPECT_GT(static_cast<std::ptrdiff_t>(i), at(killer));
        }
    }
    // Every generated move exactly once, and nothing else.
    Engine::MoveList list;
    const int n = engine.GetAllMoves(WHITE, list);
    std::multiset<Move> delivered, generated(list.begin(), list.begin() + n);
    for (const auto& [m, phase] : moves) delivered.insert(m);
    EXPECT_EQ(delivered, generated);
}

TEST_F(SearchTest, MateKillerAndKillerOfTheSameMoveCountAsOne) {
    SearchAccess::thisDepth() = 2;
    const Move knight = mv(F3, G1, Global::wKnight);
    SearchAccess::killers()[2] = {knight, MoveFunctions::setValue(knight, 200)};
    const auto moves = SearchAccess::phases(engine, WHITE, 2, 0, 1, false);
    EXPECT_EQ(moves.front(), std::make_pair(knight, int(Engine::MATE_KILLER)));
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [&](const auto& e) { return e.first == knight; }), 1);
    EXPECT_EQ(moves.size(), 20u);
}

TEST_F(SearchTest, InCheckOnlyHashMovesAndEvasionsArrive) {
    setFen("4k3/8/8/8/8/8/3q4/R3K3 w Q - 0 1");
    SearchAccess::thisDepth() = 1;
    SearchAccess::killers()[1] = {mv(A2, A1, Global::wRook), MoveFunctions::setValue(mv(A3, A1, Global::wRook), 200)};
    const auto moves = SearchAccess::phases(engine, WHITE, 3, -21000, 21000, true);
    std::set<Move> delivered;
    for (const auto& [m, phase] : moves) {
        EXPECT_EQ(phase, Engine::BAD_CAPS);
        delivered.insert(m);
    }
    EXPECT_EQ(delivered, legalMoves(WHITE));
    EXPECT_EQ(delivered.size(), moves.size());
}

TEST_F(SearchTest, SavePVEndsTheRowOfTheNodeAndCopyUpTakesTheChildsLine) {
    const Move e2e4 = mv(E4, E2, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE);
    const Move e7e5 = mv(E5, E7, Global::bPawn, -1, Global::DOUBLE_PAWN_BLACK);
    const Move g1f3 = mv(F3, G1, Global::wKnight);
    for (Move m : {e2e4, e7e5, g1f3}) b.MakeMove(m, true);
    // A node at ply 3 is mated: row 2 is (the move into it, the terminator).
    SearchAccess::thisDepth() = 3;
    Engine::SavePV(Engine::MATE_PV);
    EXPECT_EQ(Engine::pvEntry(2, 2), g1f3);
    EXPECT_EQ(Engine::pvEntry(2, 3), Engine::MATE_PV);
    EXPECT_EQ(Engine::pvLength(2), 3);
    // Its parent at ply 2 takes the line over, terminator included.
    SearchAccess::thisDepth() = 2;
    SearchAccess::copyLineUp();
    EXPECT_EQ(Engine::pvEntry(1, 1), e7e5);
    EXPECT_EQ(Engine::pvEntry(1, 2), g1f3);
    EXPECT_EQ(Engine::pvEntry(1, 3), Engine::MATE_PV);
    EXPECT_EQ(Engine::pvLength(1), 3);
}

std::int64_t stillClock() { return 500; }

TEST_F(SearchTest, InfoLinePrintsTheBestMovesOwnLineOfLegalMoves) {
    const Move e2e4 = mv(E4, E2, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE);
    const Move e7e5 = mv(E5, E7, Global::bPawn, -1, Global::DOUBLE_PAWN_BLACK);
    const Move f7f6 = mv(F6, F7, Global::bPawn);
    const Move d1h5 = mv(H5, D1, Global::wQueen);
    const Move a7a6 = mv(A6, A7, Global::bPawn);
    const Move g1f3 = mv(F3, G1, Global::wKnight), f3g1 = mv(G1, F3, Global::wKnight);
    const Move g8f6 = mv(F6, G8, Global::bKnight), f6g8 = mv(G8, F6, Global::bKnight);
    const Move d2d4 = mv(D4, D2, Global::wPawn, -1, Global::DOUBLE_PAWN_WHITE);
    const Move b7b8 = mv(B8, B7, Global::wPawn, -1, Global::PROMO_Q);
    // A clock that stands still: no time has passed, and the rate is taken over a
    // microsecond.
    Engine::setClock(stillClock);
    Engine::setTimeBudget(9999999, 9999999, false);
    SearchAccess::nodes() = 12345;
    const std::string head = " time 0 nodes 12345 nps 12345000000 pv ";
    const std::uint64_t key = b.hashValue;
    auto& row = SearchAccess::PV()[0];
    const auto line = [&](std::vector<Move> moves) {
        for (std::size_t l = 0; l < moves.size(); ++l) row[l] = moves[l];
        return SearchAccess::infoLine(engine, 5, 23, e2e4);
    };
    // The line ends at its terminator, which is not printed.
    EXPECT_EQ(line({e2e4, e7e5, g1f3, Engine::STANDPAT_PV}), "info depth 5 score cp 23" + head + "e2e4 e7e5 g1f3");
    for (Move code : {Engine::TT_PV, Engine::ROOTDRAW_PV, Engine::SEARCHDRAW_PV, Engine::MATE_PV})
        EXPECT_EQ(line({e2e4, code}), "info depth 5 score cp 23" + head + "e2e4");
    // ... or at a move that cannot be played where it stands, or that leaves its own
    // king in check.
    EXPECT_EQ(line({e2e4, e7e5, b7b8, g1f3, Engine::TT_PV}), "info depth 5 score cp 23" + head + "e2e4 e7e5");
    EXPECT_EQ(line({e2e4, f7f6, d1h5, a7a6, Engine::TT_PV}), "info depth 5 score cp 23" + head + "e2e4 f7f6 d1h5");
    // A line that another root move left in the table is not the best move's.
    row[0] = e2e4;
    EXPECT_EQ(SearchAccess::infoLine(engine, 5, 19999, d2d4), "info depth 5 score mate 1" + head + "d2d4");
    // Without any terminator the line stops after entry 63.
    row[0] = e2e4;
    const Move dance[] = {g8f6, f3g1, f6g8, g1f3};
    row[1] = e7e5;
    row[2] = g1f3;
    for (int l = 3; l < Engine::MAX_PLY; ++l) row[l] = dance[(l - 3) % 4];
    const std::string full = SearchAccess::infoLine(engine, 3, 0, e2e4);
    EXPECT_EQ(std::count(full.begin(), full.end(), ' '), 13 + 63) << full;
    // The board is as it was.
    EXPECT_EQ(b.hashValue, key);
}

TEST_F(SearchTest, QuiescenceStandsPatAndEndsTheLineWithIt) {
    // Nothing to capture: the stand-pat score, inside the window, ends the line.
    const std::int64_t eval = Evaluation2::getEval(WHITE);
    const std::int64_t before = Engine::getNodes();
    EXPECT_EQ(engine.Quies(WHITE, 0, -21000, 21000), eval);
    EXPECT_EQ(SearchAccess::thisDepth(), 1);
    EXPECT_EQ(Engine::pvEntry(0, 1), Engine::STANDPAT_PV);
    EXPECT_EQ(Engine::pvLength(0), 1);
    EXPECT_EQ(Engine::getNodes(), before + 1);
    // Below the window it still answers the stand-pat score.
    SearchAccess::thisDepth() = 0;
    EXPECT_EQ(engine.Quies(WHITE, 0, eval + 50, eval + 100), eval);
}

TEST_F(SearchTest, QuiescenceAtOrAboveBetaSearchesNoCapture) {
    setFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const std::int64_t eval = Evaluation2::getEval(WHITE);
    const std::int64_t before = Engine::getNodes();
    EXPECT_EQ(engine.Quies(WHITE, 0, eval - 10, eval), eval);
    EXPECT_EQ(Engine::getNodes(), before + 1);
}

TEST_F(SearchTest, QuiescenceInCheckIsMateBelowItsFirstPlyOnly) {
    // Black is mated by the queen on g7, guarded by the king.
    setFen("6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    SearchAccess::thisDepth() = 0;
    EXPECT_EQ(engine.Quies(BLACK, 1, -21000, 21000), 1 - 20000);
    EXPECT_EQ(Engine::pvEntry(0, 1), Engine::MATE_PV);
    SearchAccess::thisDepth() = 0;
    EXPECT_EQ(engine.Quies(BLACK, 0, -21000, 21000), Evaluation2::getEval(BLACK));
}

TEST_F(SearchTest, QuiescenceTakesOverTheLineOfACaptureThatRaisesAlpha) {
    // Black's king step leads to a node where White's knight wins the queen; Black then
    // has nothing to take and stands pat. The line keeps the child's terminator.
    setFen("4k3/8/8/3q4/8/2N5/8/4K3 b - - 0 1");
    const Move kingStep = mv(D8, E8, Global::bKing);
    const Move takesQueen = mv(D5, C3, Global::wKnight, Global::bQueen);
    b.MakeMove(kingStep, false);
    SearchAccess::thisDepth() = 0;
    const std::int64_t before = Engine::getNodes();
    EXPECT_GT(engine.Quies(WHITE, 0, -21000, 21000), Evaluation2::getEval(WHITE));
    EXPECT_EQ(Engine::getNodes(), before + 2);
    EXPECT_EQ(Engine::pvLength(0), 2);
    EXPECT_EQ(Engine::pvEntry(0, 0), kingStep);
    EXPECT_EQ(Engine::pvEntry(0, 1), takesQueen);
    EXPECT_EQ(Engine::pvEntry(0, 2), Engine::STANDPAT_PV);
    b.UnMake(kingStep, false);
}

TEST_F(SearchTest, QuiescenceSkipsCapturesThatCannotReachAlpha) {
    // White to move, alpha set relative to the stand pat; the margin is alpha minus the
    // stand pat, at least 0. A skipped capture searches nothing below the node, which
    // then answers the current alpha.
    const struct {
        const char* fen;
        int alphaOffset;
        bool skipped;
        const char* what;
    } cases[] = {
        {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", 300, true, "knight takes a defended pawn, margin 300"},
        {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", -100, true, "a losing exchange at margin 0"},
        {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", 50, false, "an undefended pawn wins 100, margin 50"},
        {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", 300, true, "an undefended pawn wins 100, margin 300"},
        {"4k3/8/8/4q3/8/5N2/8/4K3 w - - 0 1", 300, false, "the material taken is enough"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 300, false, "en passant"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 300, false, "a promotion onto an empty square"},
    };
    for (const auto& c : cases) {
        setFen(c.fen);
        SearchAccess::thisDepth() = 0;
        const std::int64_t standPat = Evaluation2::getEval(WHITE);
        const std::int64_t alpha = standPat + c.alphaOffset;
        const std::int64_t before = Engine::getNodes();
        const std::int64_t score = engine.Quies(WHITE, 0, alpha, alpha + 1000);
        EXPECT_EQ(SearchAccess::thisDepth(), 1) << c.what;
        if (c.skipped) {
            EXPECT_EQ(Engine::getNodes(), before + 1) << c.what;
            EXPECT_EQ(score, std::max(alpha, standPat)) << c.what;
        } else {
            EXPECT_GT(Engine::getNodes(), before + 1) << c.what;
        }
    }
}

TEST_F(SearchTest, NodesSixtyThreePliesDownStandPat) {
    // Captures everywhere, yet nothing is searched at the last ply the tables hold.
    setFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const std::int64_t eval = Evaluation2::getEval(WHITE);
    const std::uint64_t key = b.hashValue;
    for (bool quiescence : {true, false}) {
        SearchAccess::thisDepth() = Engine::HORIZON_PLY - 1;
        const std::int64_t before = Engine::getNodes();
        const std::int64_t score = quiescence ? engine.Quies(WHITE, 0, -21000, 21000)
                                              : engine.Max(WHITE, 5, -21000, 21000, false, false, false, false);
        EXPECT_EQ(score, eval);
        EXPECT_EQ(Engine::getNodes(), before + 1);
        EXPECT_EQ(SearchAccess::thisDepth(), Engine::HORIZON_PLY);
        EXPECT_EQ(Engine::pvEntry(Engine::HORIZON_PLY - 1, Engine::HORIZON_PLY), Engine::STANDPAT_PV);
        EXPECT_EQ(b.hashValue, key);
    }
}

TEST_F(SearchTest, CheckmateIsStoredOnceAndScoredAtTheProbingPly) {
    setFen("6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(engine.Max(BLACK, 2, -21000, 21000, false, true, false, false), 1 - 20000);
    const std::uint64_t key = b.hashValue;
    const int index = static_cast<int>(key % static_cast<std::uint64_t>(Global::HASHSIZE));
    const TransTable& table = Engine::getHashTable();
    ASSERT_EQ(table.hasHash(index, key), TransTable::DEPTH_SLOT);
    EXPECT_EQ(table.getType(index, TransTable::DEPTH_SLOT), TransTable::HASH_TERMINAL);
    EXPECT_EQ(table.getValue(index, TransTable::DEPTH_SLOT), -20000);
    // Met again four plies down, even without table cut-offs and at a greater depth:
    // the mate at that ply, and no node counted beyond the entry itself.
    SearchAccess::thisDepth() = 3;
    const std::int64_t before = Engine::getNodes();
    EXPECT_EQ(engine.Max(BLACK, 9, -21000, 21000, true, true, false, true), 4 - 20000);
    EXPECT_EQ(Engine::getNodes(), before + 1);
    EXPECT_EQ(Engine::pvEntry(3, 4), Engine::TT_PV);
}

TEST_F(SearchTest, StalemateIsADrawAlsoFromTheTable) {
    setFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(engine.Max(BLACK, 2, -21000, 21000, false, false, false, false), 0);
    EXPECT_EQ(Engine::pvEntry(0, 1), Engine::SEARCHDRAW_PV);
    SearchAccess::thisDepth() = 5;
    EXPECT_EQ(engine.Max(BLACK, 2, -50, 50, false, false, false, false), 0);
    EXPECT_EQ(Engine::pvEntry(5, 6), Engine::TT_PV);
}

TEST_F(SearchTest, HashMovesMustFitTheBoard) {
    setFen("r3k2r/8/8/3p4/4P3/8/8/R3K1NR w Qkq - 0 1");
    const struct {
        Move move;
        bool fits;
        const char* what;
    } cases[] = {
        {mv(F3, G1, Global::wKnight), true, "knight move"},
        {mv(D5, E4, Global::wPawn, Global::bPawn), true, "capture as recorded"},
        {mv(D5, E4, Global::wPawn), false, "capture not recorded"},
        {mv(E5, E4, Global::wPawn, Global::bPawn), false, "capture of nothing"},
        {mv(F3, G1, Global::wBishop), false, "other piece on the square"},
        {mv(F6, G8, Global::bKnight), false, "no piece on its square"},
        {mv(C6, D5, Global::bPawn), false, "other colour"},
        {mv(E8, A1, Global::wRook, Global::bKing), false, "king capture"},
        {mv(G1, E1, Global::wKing, -1, Global::SHORT_CASTLE), false, "castling without its rook"},
        {mv(C1, E1, Global::wKing, -1, Global::LONG_CASTLE), true, "castling"},
        {mv(D5, E4, Global::wPawn, -1, Global::EN_PASSANT_CAP), false, "en passant without its square"},
        {mv(E5, E4, Global::wPawn, -1, Global::PROMO_Q), false, "promotion short of the last rank"},
        {mv(H2, H1, Global::wRook, Global::wRook), false, "own piece captured"},
        {mv(E5, E4, Global::wPawn), true, "pawn step"},
        {mv(E3, E4, Global::wPawn), false, "pawn step back"},
        {mv(D3, G1, Global::wKnight), false, "knight out of its reach"},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchAccess::hashMoveFits(engine, WHITE, c.move), c.fits) << c.what;
}

TEST_F(SearchTest, HashMoveGuardPassesExactlyTheGeneratedMoves) {
    // Every word with a real piece, capture and type field is put to the guard; it passes
    // only what the generators make in the position (without their ordering value), and
    // all of that. Among the positions: castling through an attacked square, castling
    // out of check, pawns one step from their first rank, en passant, promotions.
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1",
        "4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1",
        "r3k2r/8/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
        "4k3/8/8/8/8/8/4P3/6K1 w - - 0 1",
        "6k1/4p3/8/8/8/8/8/4K3 b - - 0 1",
    };
    for (const char* fen : fens) {
        setFen(fen);
        const int side = b.getTurn();
        Engine::MoveList list;
        const int n = engine.GetAllMoves(side, list);
        std::set<Move> generated;
        for (int i = 0; i < n; ++i) generated.insert(list[i] & 0xFFFFFF);
        int passed = 0;
        for (Move low = 0; low < 0x10000; ++low)
            for (Move capture = 0; capture <= 12; ++capture)
                for (Move type = 0; type <= 9; ++type) {
                    const Move move = low | capture << 16 | type << 20;
                    const bool fits = SearchAccess::hashMoveFits(engine, side, move);
                    passed += fits;
                    if (fits != generated.contains(move))
                        ADD_FAILURE() << fen << ": " << HistoryWriter::getUCIMove(move) << " type " << type
                                      << " capture " << static_cast<int>(capture) - 1 << (fits ? " passes" : " is refused");
                }
        EXPECT_EQ(passed, static_cast<int>(generated.size())) << fen;
    }
}

TEST_F(SearchTest, AForeignHashMoveNeverReachesTheBoard) {
    // Stored under this position's key: moves that do not fit it. The search goes on
    // as if there were none and leaves the board as it was.
    const std::uint64_t key = b.hashValue;
    const int index = static_cast<int>(key % static_cast<std::uint64_t>(Global::HASHSIZE));
    const auto mailbox = b.piece_in_square;
    SearchAccess::table().addHash(index, key, mv(E5, E4, Global::wQueen, Global::bKing), 0, 0, TransTable::HASH_ALPHA,
                                  false, 0);
    SearchAccess::table().addHash(index, key, mv(E8, E1, Global::wKing, -1, Global::PROMO_Q), 0, 1,
                                  TransTable::HASH_ALPHA, false, 0);
    const std::int64_t score = engine.Max(WHITE, 4, -21000, 21000, false, false, false, false);
    EXPECT_GT(score, -500);
    EXPECT_LT(score, 500);
    EXPECT_EQ(b.hashValue, key);
    EXPECT_EQ(b.piece_in_square, mailbox);
}

// The entry the node search left for the board's position.
struct StoredEntry {
    int slot, type, depth;
    std::int64_t value;
    Move move;
};
StoredEntry storedEntry() {
    const std::uint64_t key = Board::getInstance().hashValue;
    const int index = static_cast<int>(key % static_cast<std::uint64_t>(Global::HASHSIZE));
    const TransTable& table = Engine::getHashTable();
    const int slot = table.hasHash(index, key);
    if (slot == TransTable::MISS) return {slot, -1, -1, 0, 0};
    return {slot, table.getType(index, slot), table.getDepth(index, slot), table.getValue(index, slot),
            table.getMove(index, slot)};
}

TEST_F(SearchTest, AFutileNodeThatPrunesAndRaisesNothingReturnsAndStoresAlpha) {
    // White's king and knight against queen and king: at depth 1 with alpha 300 above
    // the material every quiet move is pruned, nothing is searched below the node.
    setFen("kq6/8/8/8/8/8/8/K6N w - - 0 1");
    Engine::resetHash();
    const std::int64_t alpha = b.GetMaterialScore(WHITE) + 300;
    const std::int64_t before = Engine::getNodes();
    EXPECT_EQ(engine.Max(WHITE, 1, alpha, alpha + 100, false, false, false, false), alpha);
    EXPECT_EQ(Engine::getNodes(), before + 1);
    const StoredEntry entry = storedEntry();
    ASSERT_NE(entry.slot, TransTable::MISS);
    EXPECT_EQ(entry.type, TransTable::HASH_ALPHA);
    EXPECT_EQ(entry.value, alpha);
    EXPECT_EQ(entry.depth, 1);
    // A knight fork that gives check is never pruned: it raises alpha, and with moves
    // pruned beside it the exact result is stored as a lower bound.
    setFen("8/8/8/7k/4q3/8/8/K6N w - - 0 1");
    Engine::resetHash();
    const std::int64_t low = b.GetMaterialScore(WHITE) + 300;
    const std::int64_t score = engine.Max(WHITE, 1, low, 21000, false, false, false, false);
    EXPECT_GT(score, low);
    const StoredEntry raised = storedEntry();
    EXPECT_EQ(raised.type, TransTable::HASH_BETA);
    EXPECT_EQ(raised.value, score);
    EXPECT_EQ(raised.move, mv(G3, H1, Global::wKnight));
}

TEST_F(SearchTest, OnTheFiftyMoveLimitOnlyLegalMovesCountAsDraws) {
    // 99 reversible game plies without a repetition (Black's knights roam the upper
    // ranks, White's king walks d1 to f1), so every move below the root reaches the
    // hundredth and draws. The rook on the second rank makes White's king steps onto it
    // illegal, and they come first in the walk: the draw that raises alpha, and the move
    // stored and printed with it, must be a legal one.
    for (const char* fen : {"1n2k1n1/8/8/8/8/8/r7/4K3 b - - 0 1", "1n2k1n1/8/8/8/8/8/7r/4K3 b - - 0 1"}) {
        setFen(fen);
        // Black's knights never stand on the same two squares twice, so no position repeats.
        std::set<Bitboard> seen{b.blackknights};
        for (int ply = 0; ply < 99; ++ply) {
            const int side = b.getTurn();
            Move chosen = 0;
            for (Move m : legalMoves(side)) {
                const int to = MoveFunctions::getTo(m);
                const Bitboard knights =
                    (b.blackknights ^ Global::set_Mask[MoveFunctions::getFrom(m)]) | Global::set_Mask[to];
                if (side == BLACK &&
                    (MoveFunctions::getPiece(m) != Global::bKnight || to / 8 < 3 || seen.contains(knights)))
                    continue;
                if (side == WHITE && (to % 8 < 3 || to % 8 > 5)) continue;
                chosen = m;
                break;
            }
            ASSERT_NE(chosen, 0) << fen << " ply " << ply;
            b.AddMove(chosen);
            b.MakeMove(chosen, false);
            b.AddRepetitionRoot();
            seen.insert(b.blackknights);
        }
        ASSERT_EQ(b.getTurn(), WHITE);
        Engine::resetHash();
        SearchAccess::clearHistory();
        const std::set<Move> legal = legalMoves(WHITE);
        SearchAccess::thisDepth() = 1;
        EXPECT_EQ(engine.Max(WHITE, 1, -100, 100, false, false, true, false), 0) << fen;
        const StoredEntry entry = storedEntry();
        ASSERT_NE(entry.slot, TransTable::MISS) << fen;
        EXPECT_TRUE(legal.contains(entry.move)) << fen << " " << HistoryWriter::getUCIMove(entry.move);
        EXPECT_TRUE(legal.contains(Engine::pvEntry(1, 2))) << fen;
        EXPECT_EQ(Engine::pvEntry(1, 3), Engine::SEARCHDRAW_PV) << fen;
    }
}

TEST_F(SearchTest, ANullMoveCutOffIsStoredWithoutAMoveAtTheNodesDepth) {
    struct Case {
        const char* fen;
        bool nullMove;
        const char* what;
    } cases[] = {
        {"4k3/7p/8/8/8/8/8/R3K3 w - - 0 1", true, "a rook and two units a side"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, "a bare king"},
        {"4k3/7p/8/8/8/8/P7/4K3 w - - 0 1", false, "kings and pawns only"},
    };
    for (const Case& c : cases) {
        setFen(c.fen);
        Engine::resetHash();
        SearchAccess::thisDepth() = 0;
        // Far above beta: a null move, where allowed, cuts the node off at once.
        const std::int64_t score = engine.Max(WHITE, 4, -5001, -5000, false, false, false, false);
        EXPECT_GE(score, -5000) << c.what;
        const StoredEntry entry = storedEntry();
        ASSERT_NE(entry.slot, TransTable::MISS) << c.what;
        EXPECT_EQ(entry.type, TransTable::HASH_BETA) << c.what;
        EXPECT_EQ(entry.depth, 4) << c.what;
        EXPECT_EQ(entry.value, score) << c.what;
        EXPECT_EQ(entry.move == 0, c.nullMove) << c.what;
    }
}

TEST_F(SearchTest, OnlyQuietCutOffsMakeKillersAndEveryCutOffCountsInTheHistory) {
    // A capture of the hanging queen cuts off: history, no killer.
    setFen("4k3/8/8/3q4/8/2N5/8/4K3 w - - 0 1");
    Engine::resetHash();
    SearchAccess::clearHistory();
    SearchAccess::thisDepth() = 0;
    const Move takesQueen = mv(D5, C3, Global::wKnight, Global::bQueen);
    EXPECT_GE(engine.Max(WHITE, 1, -1001, -1000, true, false, false, false), -1000);
    EXPECT_EQ(storedEntry().move, takesQueen);
    EXPECT_EQ(Engine::historyCount(WHITE, C3, D5), 1);
    EXPECT_EQ(Engine::killerMove(1, 0), 0u);
    // A quiet mate cuts off: it becomes the mate killer of the ply, and counts.
    setFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    Engine::resetHash();
    SearchAccess::thisDepth() = 0;
    const Move mate = mv(D8, D1, Global::wRook);
    EXPECT_EQ(engine.Max(WHITE, 2, 18999, 19000, true, false, false, false), 20000 - 2);
    EXPECT_EQ(Engine::killerMove(1, 0), MoveFunctions::setValue(mate, 200));
    EXPECT_EQ(Engine::historyCount(WHITE, D1, D8), 1);
    EXPECT_EQ(Engine::historyCount(WHITE, C3, D5), 1);
}

TEST_F(SearchTest, NoLegalMoveAnswersNullMoveAndLeavesTheBoard) {
    for (const char* fen : {"6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        setFen(fen);
        const std::uint64_t key = b.hashValue;
        const int count = b.getCount();
        EXPECT_EQ(engine.search(9999999, 9999999, 4, false), "0000") << fen;
        EXPECT_EQ(b.hashValue, key);
        EXPECT_EQ(b.getCount(), count);
        EXPECT_EQ(b.getTurn(), BLACK);
    }
}

TEST_F(SearchTest, DepthLimitsBelowTwoStillPlayALegalMove) {
    for (int depth : {1, 0, -3}) {
        b.newGame();
        const auto legal = legalTexts(WHITE);
        const std::string move = engine.search(9999999, 9999999, depth, false);
        EXPECT_TRUE(legal.count(move)) << move;
        EXPECT_EQ(b.getCount(), 1);
        EXPECT_EQ(b.getTurn(), BLACK);
    }
}

TEST_F(SearchTest, EveryMoveDrawingAtOnceEndsTheLineWithRootDraw) {
    // A half-move clock of 100 makes every root move a draw.
    setFen("4k3/8/8/8/8/8/8/R3K3 w Q - 100 80");
    const std::string move = engine.search(9999999, 9999999, 3, false);
    EXPECT_TRUE(legalTexts(BLACK).size() > 0);
    EXPECT_EQ(Engine::pvEntry(0, 1), Engine::ROOTDRAW_PV);
    EXPECT_EQ(HistoryWriter::getUCIMove(Engine::pvEntry(0, 0)), move);
}

TEST_F(SearchTest, MateInOneIsPlayed) {
    setFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    EXPECT_EQ(engine.search(9999999, 9999999, 4, false), "d1d8");
}

// A clock that stands at 0 until the search has counted cutAtNodes nodes, then jumps.
std::int64_t cutAtNodes = 0, clockAfterCut = 0;
std::int64_t cutClock() { return cutAtNodes > 0 && Engine::getNodes() >= cutAtNodes ? clockAfterCut : 0; }

// The number after a key word of an info line.
std::int64_t infoField(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + " ");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size() + 2));
}

TEST_F(SearchTest, AnIterationCutBeforeItsFirstMoveReportsTheDepthBeforeAndEndsTheSearch) {
    // Full-move 15 puts the table age at 7, which clears the history: both searches
    // start from the same state.
    const auto searchLines = [&](std::string& move) {
        b.newGame();
        setFen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 15");
        for (auto& row : SearchAccess::killers()) row = {0, 0};
        for (auto& row : SearchAccess::PV()) row.fill(0);
        SearchAccess::nodes() = 0;
        ::testing::internal::CaptureStdout();
        move = engine.search(5, 5, 6, false);
        std::vector<std::string> lines;
        std::string out = ::testing::internal::GetCapturedStdout();
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            if (out.compare(at, 10, "info depth") == 0) lines.push_back(out.substr(at, end - at));
        return lines;
    };
    Engine::setClock(cutClock);
    // The clock never moves: every iteration runs; with no elapsed millisecond the poll
    // takes the rate as 100000, and each line shows time 0.
    cutAtNodes = 0;
    std::string full;
    const auto fullLines = searchLines(full);
    ASSERT_EQ(fullLines.size(), 5u);
    for (std::size_t i = 0; i < fullLines.size(); ++i) {
        EXPECT_TRUE(fullLines[i].starts_with("info depth " + std::to_string(i + 2) + " ")) << fullLines[i];
        EXPECT_EQ(infoField(fullLines[i], "time"), 0) << fullLines[i];
    }
    EXPECT_EQ(SearchAccess::nps(), 100000);
    // Again, with the deadline passing as the last iteration starts: its first root move
    // never gets a score, so the line repeats depth 5 with its score and best move, no
    // further iteration starts, and the depth-5 move is played.
    const std::int64_t depth5Nodes = infoField(fullLines[3], "nodes");
    cutAtNodes = depth5Nodes + 1;
    clockAfterCut = 8;
    std::string cut;
    const auto cutLines = searchLines(cut);
    Engine::setClock(nullptr);
    ASSERT_EQ(cutLines.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(cutLines[i], fullLines[i]);
    const std::string& last = cutLines[4];
    const std::string depth5 = fullLines[3];
    const auto scoreOf = [](const std::string& line) { return line.substr(0, line.find(" time ")); };
    const auto firstMove = [](const std::string& line) { return line.substr(line.find(" pv ") + 4, 4); };
    EXPECT_EQ(scoreOf(last), scoreOf(depth5));
    EXPECT_EQ(firstMove(last), firstMove(depth5));
    EXPECT_EQ(cut, firstMove(depth5));
    // The line shows the 8 elapsed milliseconds and the real rate over them; the poll's
    // own rate is taken in single precision (where double precision gives one more,
    // with this search's node count).
    const std::int64_t nodes = infoField(last, "nodes");
    EXPECT_GT(nodes, depth5Nodes);
    EXPECT_EQ(infoField(last, "time"), 8);
    EXPECT_EQ(infoField(last, "nps"), nodes * 1000 / 8);
    EXPECT_EQ(SearchAccess::nps(), static_cast<std::int64_t>(static_cast<float>(nodes) / (8.0f / 1000.0f)));
}

TEST_F(SearchTest, APreScoringCutShortPlaysTheBestMoveScoredSoFar) {
    // The root moves are scored from the last generated down, the captures last. The
    // clock runs out on the last node of the full scoring, inside the rook's capture of
    // the queen: that cut score counts for nothing, and the best of the others is played.
    const char* fen = "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";
    setFen(fen);
    Engine::MoveList list;
    std::array<int, Engine::MOVE_LIST_SIZE> keys{};
    SearchAccess::nodes() = 0;
    const int count = SearchAccess::rootMoves(engine, WHITE, list, keys);
    const std::int64_t scoringNodes = Engine::getNodes();
    // The capture is the best move by far when the scoring completes.
    ASSERT_EQ(HistoryWriter::getUCIMove(list[count - 1]), "d2d5");
    int best = -1;
    for (int i = 0; i < count - 1; ++i)
        if (best < 0 || keys[i] >= keys[best]) best = i;
    const std::string expected = HistoryWriter::getUCIMove(list[best]);

    setFen(fen);
    SearchAccess::nodes() = 0;
    cutAtNodes = scoringNodes;
    clockAfterCut = 100;
    Engine::setClock(cutClock);
    ::testing::internal::CaptureStdout();
    const std::string played = engine.search(1, 1, 6, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    Engine::setClock(nullptr);
    EXPECT_EQ(played, expected) << out;
    EXPECT_TRUE(out.starts_with("info depth 2 score cp 0 ")) << out;
}

}  // namespace
}  // namespace vexilo
