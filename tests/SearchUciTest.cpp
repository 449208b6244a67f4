// Searches through the engine binary over pipes: mates found and reported, no legal
// move at the root, draws at the root, the info lines of a low depth limit, and node
// counts that are the same in every fresh process.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/EngineProcess.h"

namespace vexilo {
namespace {

using Lines = EngineProcess::Lines;
constexpr std::chrono::milliseconds SLOW{120000};

// A fresh engine after the handshake.
struct Engine {
    Engine() : process(VEXILO_BINARY) {
        process.readUntil("to play in UCI mode");
        process.send("uci");
        process.readUntil("uciok");
    }
    // The info lines and the bestmove line of one search.
    Lines go(const std::string& position, const std::string& go) {
        process.send(position);
        process.send(go);
        return process.readUntil("bestmove", SLOW);
    }
    EngineProcess process;
};

std::vector<std::string> infoLines(const Lines& lines) {
    std::vector<std::string> info;
    for (const auto& line : lines)
        if (line.starts_with("info depth")) info.push_back(line);
    return info;
}

// The line without its time and nodes-per-second figures, which depend on the machine.
std::string withoutRate(std::string line) {
    for (const char* key : {" time ", " nps "}) {
        const auto at = line.find(key);
        if (at == std::string::npos) continue;
        const auto end = line.find(' ', at + std::string_view(key).size());
        line = line.substr(0, at) + (end == std::string::npos ? "" : line.substr(end));
    }
    return line;
}

bool isNumber(const std::string& word, bool sign) {
    std::size_t i = sign && word.starts_with('-') ? 1 : 0;
    if (i == word.size()) return false;
    for (; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

// A square pair with an optional queen letter, as the search writes its moves.
bool isMoveText(const std::string& word) {
    const auto square = [&](std::size_t i) {
        return word[i] >= 'a' && word[i] <= 'h' && word[i + 1] >= '1' && word[i + 1] <= '8';
    };
    return (word.size() == 4 || (word.size() == 5 && word[4] == 'q')) && square(0) && square(2);
}

// "info depth D score cp|mate S time T nodes N nps R pv M..." with moves only in the pv.
bool isInfoLine(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.size() < 14 || w[0] != "info" || w[1] != "depth" || !isNumber(w[2], false) || w[3] != "score" ||
        (w[4] != "cp" && w[4] != "mate") || !isNumber(w[5], true) || w[6] != "time" || !isNumber(w[7], false) ||
        w[8] != "nodes" || !isNumber(w[9], false) || w[10] != "nps" || !isNumber(w[11], false) || w[12] != "pv")
        return false;
    for (std::size_t i = 13; i < w.size(); ++i)
        if (!isMoveText(w[i])) return false;
    return true;
}

TEST(SearchUciTest, MateInOneIsFoundAndReported) {
    Engine engine;
    const Lines lines = engine.go("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 4");
    const auto info = infoLines(lines);
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" score mate 1 "), std::string::npos) << info.back();
    EXPECT_TRUE(info.back().ends_with(" pv d1d8")) << info.back();
    EXPECT_EQ(lines.back(), "bestmove d1d8");
}

TEST(SearchUciTest, MateInTwoIsFoundAndReported) {
    // Either rook cuts the king off on the seventh rank; the other mates on the eighth.
    Engine engine;
    const Lines lines = engine.go("position fen 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "go depth 5");
    const auto info = infoLines(lines);
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" score mate 2 "), std::string::npos) << info.back();
    EXPECT_TRUE(lines.back() == "bestmove a2a7" || lines.back() == "bestmove b1b7") << lines.back();
}

TEST(SearchUciTest, BeingMatedShowsANegativeCount) {
    // Only the knight can move, and whatever it does the rook mates on the back rank.
    Engine engine;
    const auto info = infoLines(engine.go("position fen 7k/5K1p/7P/8/8/8/8/n3R3 b - - 0 1", "go depth 4"));
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" score mate -1 "), std::string::npos) << info.back();
}

TEST(SearchUciTest, NoLegalMoveAnswersNullMove) {
    Engine engine;
    for (const char* fen : {"6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        const Lines lines = engine.go(std::string("position fen ") + fen, "go depth 5");
        EXPECT_EQ(lines.back(), "bestmove 0000") << fen;
    }
    // The engine goes on: the next position is searched as usual.
    EXPECT_EQ(engine.go("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 3").back(), "bestmove d1d8");
}

TEST(SearchUciTest, ADrawAtTheRootEndsTheLineWithRootDraw) {
    Engine engine;
    // The third occurrence: down a queen, Black takes the repetition.
    const Lines third = engine.go(
        "position fen k5n1/8/8/8/8/8/8/3Q3K w - - 0 1 moves d1e1 g8f6 e1d1 f6g8 d1e1 g8f6 e1d1", "go depth 4");
    const std::string last = infoLines(third).back();
    EXPECT_NE(last.find(" score cp 0 "), std::string::npos) << last;
    EXPECT_TRUE(last.ends_with(" pv f6g8")) << last;
    EXPECT_EQ(third.back(), "bestmove f6g8");
    // A half-move clock of 100: every move draws.
    const auto fifty = infoLines(engine.go("position fen 4k3/8/8/8/8/8/8/4K2R w K - 100 80", "go depth 3"));
    ASSERT_FALSE(fifty.empty());
    EXPECT_NE(fifty.back().find(" score cp 0 "), std::string::npos) << fifty.back();
    // The drawing move alone.
    EXPECT_EQ(fifty.back().find(' ', fifty.back().find(" pv ") + 4), std::string::npos) << fifty.back();
}

TEST(SearchUciTest, TheHashOptionRebuildsTheTableAtItsNewSize) {
    Engine engine;
    for (const char* size : {"64", "8"}) {
        engine.process.send(std::string("setoption name Hash value ") + size);
        EXPECT_EQ(engine.process.readUntil("info string"), Lines{std::string("info string hashsize is ") + size});
        const Lines lines = engine.go("position startpos", "go depth 6");
        EXPECT_TRUE(lines.back().starts_with("bestmove ")) << lines.back();
    }
}

TEST(SearchUciTest, DepthsBeyondTheTablesDepthFieldSearchOn) {
    // Bare kings search quickly to any depth; from 32 on the stored depth is the field's
    // largest, and the entries stay sound.
    Engine engine;
    const auto info = infoLines(engine.go("position fen 8/8/4k3/8/8/3K4/8/8 w - - 0 1", "go depth 36"));
    ASSERT_EQ(info.size(), 35u);
    EXPECT_TRUE(info.back().starts_with("info depth 36 score cp 0 ")) << info.back();
    EXPECT_EQ(engine.go("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 3").back(), "bestmove d1d8");
}

TEST(SearchUciTest, ASearchWithoutTimeStillPlaysItsBestPreScoredMove) {
    // "go" alone has a budget of 0: the search stops at once, yet the rook takes the
    // queen, as the quiescence pre-scoring of the root moves found, which may take what
    // the (default) clock holds.
    Engine engine;
    const Lines lines = engine.go("position fen 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "go");
    const auto info = infoLines(lines);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0].starts_with("info depth 2 score cp 0 ")) << info[0];
    EXPECT_EQ(lines.back(), "bestmove d2d5");
}

TEST(SearchUciTest, APreScoringStoppedAtOncePlaysALegalMove) {
    // "go movetime 0" stops the pre-scoring at its first node. The knight is pinned, so
    // the first moves generated are illegal; a king move is played.
    Engine engine;
    const Lines lines = engine.go("position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "go movetime 0");
    const auto info = infoLines(lines);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0].starts_with("info depth 2 score cp 0 ")) << info[0];
    const std::vector<std::string> legal = {"bestmove e1d1", "bestmove e1f1", "bestmove e1d2", "bestmove e1f2"};
    EXPECT_NE(std::find(legal.begin(), legal.end(), lines.back()), legal.end()) << lines.back();
}

TEST(SearchUciTest, LowDepthLimitsRunOneIteration) {
    for (const char* go : {"go depth 2", "go depth 1", "go depth 0"}) {
        Engine engine;
        const Lines lines = engine.go("position startpos", go);
        const auto info = infoLines(lines);
        ASSERT_EQ(info.size(), 1u) << go;
        EXPECT_TRUE(info[0].starts_with("info depth 2 score cp ")) << info[0];
        EXPECT_TRUE(lines.back().starts_with("bestmove ") && lines.back().size() == 13 && isMoveText(lines.back().substr(9)))
            << lines.back();
    }
}

TEST(SearchUciTest, InfoLinesFollowTheirFormat) {
    Engine engine;
    const auto info = infoLines(engine.go("position startpos", "go depth 5"));
    ASSERT_EQ(info.size(), 4u);
    for (std::size_t i = 0; i < info.size(); ++i) {
        EXPECT_TRUE(isInfoLine(info[i])) << info[i];
        EXPECT_TRUE(info[i].starts_with("info depth " + std::to_string(i + 2) + " ")) << info[i];
    }
}

TEST(SearchUciTest, NodeCountsAreTheSameInEveryFreshProcess) {
    const std::vector<std::pair<std::string, std::string>> searches = {
        {"position startpos", "go depth 7"},
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go depth 6"},
        {"position startpos moves e2e4 e7e5 g1f3", "go depth 6"},
    };
    std::vector<std::string> runs[2];
    for (auto& run : runs) {
        Engine engine;
        for (const auto& [position, go] : searches) {
            engine.process.send("ucinewgame");
            for (const auto& line : engine.go(position, go)) run.push_back(withoutRate(line));
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_GT(runs[0].size(), searches.size());
}

}  // namespace
}  // namespace vexilo
