#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Global.h"
#include "support/BoardFixture.h"
#include "support/BoardInspector.h"

namespace vexilo {
namespace {

constexpr int DRAW = 999999;

// One side's material: counts of queens, rooks, bishops, knights and pawns.
struct Side {
    int q = 0, r = 0, b = 0, n = 0, p = 0;
    std::string text() const {
        return "K" + std::string(q, 'Q') + std::string(r, 'R') + std::string(b, 'B') + std::string(n, 'N') +
               std::string(p, 'P');
    }
};

Side parseSide(const std::string& text) {
    Side s;
    for (char c : text.substr(1)) {
        switch (c) {
            case 'Q': ++s.q; break;
            case 'R': ++s.r; break;
            case 'B': ++s.b; break;
            case 'N': ++s.n; break;
            case 'P': ++s.p; break;
            default: ADD_FAILURE() << "bad material text " << text;
        }
    }
    return s;
}

// "KBN-KR": White's material, a dash, Black's.
std::pair<Side, Side> parse(const std::string& text) {
    const auto dash = text.find('-');
    return {parseSide(text.substr(0, dash)), parseSide(text.substr(dash + 1))};
}

std::string canonical(const std::string& text) {
    const auto [w, b] = parse(text);
    return w.text() + "-" + b.text();
}

// A position with the kings on e1 and e8, pawns on the second (seventh) rank and the
// other pieces on the home rank, then the third (sixth) rank.
std::string fenOf(const std::string& material) {
    const auto [white, black] = parse(material);
    std::array<char, 64> board{};
    board.fill(' ');
    board[4] = 'K';
    board[60] = 'k';
    const auto place = [&board](const Side& side, bool isWhite) {
        const int home = isWhite ? 0 : 56, third = isWhite ? 16 : 40, pawnRank = isWhite ? 8 : 48;
        std::vector<int> squares;
        for (int f : {0, 1, 2, 3, 5, 6, 7}) squares.push_back(home + f);
        for (int f = 0; f < 8; ++f) squares.push_back(third + f);
        std::size_t next = 0;
        const auto put = [&](int count, char letter) {
            for (int i = 0; i < count; ++i)
                board[squares.at(next++)] = isWhite ? letter : static_cast<char>(std::tolower(letter));
        };
        put(side.q, 'Q');
        put(side.r, 'R');
        put(side.b, 'B');
        put(side.n, 'N');
        for (int i = 0; i < side.p; ++i) board[pawnRank + i] = isWhite ? 'P' : 'p';
    };
    place(white, true);
    place(black, false);
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[8 * rank + file];
            if (c == ' ') {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    return fen + " w - - 0 1";
}

const std::vector<std::string> DRAWN_SETS = {
    "K-K",     "K-KB",    "K-KN",   "KB-K",    "KN-K",    "KB-KB",   "KB-KN",   "KN-KB",   "KN-KN",   "K-KNN",
    "KB-KNN",  "KN-KNN",  "KBN-KNN", "KNN-KNN", "KNN-K",   "KNN-KB",  "KNN-KN",  "KNN-KBN", "KP-KB",   "KP-KN",
    "KB-KP",   "KN-KP",   "KBN-KB",  "KBN-KN",  "KB-KBN",  "KN-KBN",  "KBN-KR",  "KNN-KR",  "KR-KBN",  "KR-KNN",
};

class MaterialTest : public BoardFixture {
protected:
    void setUp(const std::string& material) {
        const std::string fen = fenOf(material);
        SCOPED_TRACE(fen);
        b.acceptFen(fen);
    }
};

TEST_F(MaterialTest, StartPositionIsBalanced) {
    EXPECT_EQ(b.materialKey, 236195);
    EXPECT_EQ(b.materialValues.at(236195), 0);
    EXPECT_EQ(BoardInspector::materialAdjust(b), 0);
    EXPECT_EQ(b.GetRawMaterialScore(), 0);
    EXPECT_EQ(b.GetMaterialScore(-1), 0);
    EXPECT_EQ(b.GetMaterialScore(1), 0);
    EXPECT_EQ(b.getTotalValue(), 8000);
    EXPECT_EQ(b.materialValues.size(), static_cast<std::size_t>(Board::MATERIAL_SIZE));
}

TEST_F(MaterialTest, KeyWeightsAndLoneKings) {
    const std::array<int, 12> weights{1, 81, 9, 729, 0, 2916, 3, 243, 27, 1458, 0, 26244};
    EXPECT_EQ(Global::materialOffset, weights);
    EXPECT_EQ(Global::materialDraw, DRAW);

    setUp("K-K");
    EXPECT_EQ(b.materialKey, 0);
    EXPECT_EQ(b.GetRawMaterialScore(), DRAW);
    EXPECT_EQ(b.GetMaterialScore(-1), 0);
    EXPECT_EQ(b.GetMaterialScore(1), 0);

    setUp("KR-K");
    EXPECT_EQ(b.materialKey, 1);
    EXPECT_EQ(b.GetRawMaterialScore(), -500);
    EXPECT_EQ(b.GetMaterialScore(-1), 500);
    EXPECT_EQ(b.GetMaterialScore(1), -500);
}

// Worked balances, each bonus term from both colours.
TEST_F(MaterialTest, BalancesWithBonusTerms) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"KBB-K", -700},     {"K-KBB", 700},      // bishop pair
        {"KBB-KBB", 0},      {"KBB-KBN", -50},    // the pair counts only when the other side lacks it
        {"KRR-KNN", -350},   {"KNN-KRR", 350},    // not drawn
        {"KRP-KBN", 75},     {"KBN-KRP", -75},    // two minor pieces against a rook
        {"KQ-KRBP", -50},    {"KRBP-KQ", 50},     // queen against rook, minor piece and pawn
        {"KPPP-KN", 100},    {"KN-KPPP", -100},   // minor piece against pawns
        {"KPPP-K", -300},    {"KPP-KN", 125},     // ... which needs a minor piece more and three pawns more
    };
    for (const auto& [material, value] : cases) {
        setUp(material);
        EXPECT_EQ(b.GetRawMaterialScore(), value) << material;
        EXPECT_EQ(b.GetMaterialScore(1), value) << material;
        EXPECT_EQ(b.GetMaterialScore(-1), -value) << material;
    }
}

TEST_F(MaterialTest, EveryListedDrawnSetScoresAsDraw) {
    ASSERT_EQ(DRAWN_SETS.size(), 30u);
    for (const std::string& material : DRAWN_SETS) {
        setUp(material);
        EXPECT_EQ(b.GetRawMaterialScore(), DRAW) << material;
        EXPECT_EQ(b.GetMaterialScore(-1), 0) << material;
        EXPECT_EQ(b.GetMaterialScore(1), 0) << material;
    }
}

// Over every key (each colour with at most one queen, two of each other piece and eight
// pawns), the entry is the draw marker exactly for the listed sets; the other entries
// are bounded and change sign when the colours are exchanged.
TEST_F(MaterialTest, NothingElseIsDrawnAndEntriesAreColourSymmetric) {
    std::set<std::string> drawn;
    for (const std::string& material : DRAWN_SETS) drawn.insert(canonical(material));
    ASSERT_EQ(drawn.size(), 30u);

    const auto decode = [](int key) {
        Side w, bl;
        w.r = key % 3;
        bl.r = key / 3 % 3;
        w.b = key / 9 % 3;
        bl.b = key / 27 % 3;
        w.n = key / 81 % 3;
        bl.n = key / 243 % 3;
        w.q = key / 729 % 2;
        bl.q = key / 1458 % 2;
        w.p = key / 2916 % 9;
        bl.p = key / 26244 % 9;
        return std::pair<Side, Side>{w, bl};
    };
    const auto encode = [](const Side& w, const Side& bl) {
        return w.r + 3 * bl.r + 9 * w.b + 27 * bl.b + 81 * w.n + 243 * bl.n + 729 * w.q + 1458 * bl.q + 2916 * w.p +
               26244 * bl.p;
    };

    int drawnKeys = 0;
    for (int key = 0; key < Board::MATERIAL_SIZE; ++key) {
        const auto [w, bl] = decode(key);
        ASSERT_EQ(encode(w, bl), key);
        const std::string material = w.text() + "-" + bl.text();
        const int entry = b.materialValues[key];
        const bool listed = drawn.count(material) != 0;
        EXPECT_EQ(entry == DRAW, listed) << material << " entry " << entry;
        if (entry == DRAW) {
            ++drawnKeys;
        } else {
            EXPECT_GE(entry, -4050) << material;
            EXPECT_LE(entry, 4050) << material;
        }
        const int mirrored = b.materialValues[encode(bl, w)];
        if (entry == DRAW)
            EXPECT_EQ(mirrored, DRAW) << material;
        else
            EXPECT_EQ(mirrored, -entry) << material;
    }
    EXPECT_EQ(drawnKeys, 30);
}

TEST_F(MaterialTest, QueenCorrectionTable) {
    for (int wq = 0; wq < 8; ++wq)
        for (int bq = 0; bq < 8; ++bq) {
            int want = 0;
            if (wq == 2 && bq == 0) want = -2700;
            if (wq == 2 && (bq == 1 || bq == 2)) want = -800;
            if (bq == 2 && (wq == 0 || wq == 1)) want = 1900;
            EXPECT_EQ(BoardInspector::queenAdjust(b, wq, bq), want) << wq << " white, " << bq << " black queens";
        }
}

// With a second queen of a colour the key reads other material; the correction restores
// the true balance.
TEST_F(MaterialTest, SecondQueenIsCorrected) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"KQQ-K", -1800}, {"KQQ-KQ", -900}, {"KQQ-KQQ", 0}, {"KQ-KQQ", 900}, {"K-KQQ", 1800},
    };
    for (const auto& [material, value] : cases) {
        setUp(material);
        EXPECT_EQ(b.GetRawMaterialScore(), value) << material;
        EXPECT_EQ(b.GetMaterialScore(1), value) << material;
        EXPECT_EQ(b.GetMaterialScore(-1), -value) << material;
    }

    setUp("KQQ-K");
    EXPECT_EQ(b.materialKey, 1458);  // reads as a lone white king against king and queen
    EXPECT_EQ(b.materialValues.at(1458), 900);
    EXPECT_EQ(BoardInspector::materialAdjust(b), -2700);
    EXPECT_EQ(b.getTotalValue(), 1800);

    // The correction follows the queen count as queens come and go.
    const int queen = 0;  // a1, the first square the position builder fills
    ASSERT_EQ(b.piece_in_square[queen], Global::wQueen);
    b.clearBoard(queen);
    EXPECT_EQ(BoardInspector::materialAdjust(b), 0);
    EXPECT_EQ(b.GetRawMaterialScore(), -900);
    b.setBoard(queen, Global::wQueen);
    EXPECT_EQ(BoardInspector::materialAdjust(b), -2700);
    EXPECT_EQ(b.GetRawMaterialScore(), -1800);

    // Three queens of a colour have no correction.
    setUp("KQQQ-K");
    EXPECT_EQ(BoardInspector::whiteQueens(b), 3);
    EXPECT_EQ(BoardInspector::materialAdjust(b), 0);
}

// Only the material part is corrected: the draw test is that of the set the key reads.
TEST_F(MaterialTest, CorrectionKeepsTheDrawOfTheSetTheKeyReads) {
    setUp("K-KQQB");
    EXPECT_EQ(b.materialValues.at(b.materialKey), DRAW);  // reads as KP-KB
    EXPECT_EQ(b.GetMaterialScore(-1), 0);
    EXPECT_EQ(b.GetMaterialScore(1), 0);
    EXPECT_EQ(b.GetRawMaterialScore(), DRAW + 1900);
}

}  // namespace
}  // namespace vexilo
