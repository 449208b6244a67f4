// The deadline's time states, the poll's spacing over the nodes and its handling of the
// console during a search, driven by a fake clock and a scripted console.

#include "search/Engine.h"
#include "uci/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexilo {

struct EngineTimeAccess {
    static std::int64_t& startTime() { return Engine::startTime; }
    static std::int64_t& searchTime() { return Engine::searchTime; }
    static std::int64_t& maximumTime() { return Engine::maximumTime; }
    static std::int64_t& maximumRootGetAScoreTime() { return Engine::maximumRootGetAScoreTime; }
    static std::int64_t& endTime() { return Engine::endTime; }
    static std::int64_t& nodes() { return Engine::nodes; }
    static std::int64_t& nps() { return Engine::nps; }
    static std::int64_t& nextTimeCheck() { return Engine::nextTimeCheck; }
    static bool& infiniteTimeControl() { return Engine::infiniteTimeControl; }
    static bool& stop() { return Engine::stop; }
};

namespace {

using T = EngineTimeAccess;

std::int64_t fakeTime = 0;
std::int64_t fakeClock() { return fakeTime; }

// nullopt in the script stands for the end of input; an empty script has nothing waiting.
std::deque<std::optional<std::string>> script;
bool throwOnReady = false;
bool scriptReady() {
    if (throwOnReady) throw std::runtime_error("console broken");
    return !script.empty();
}
std::optional<std::string> scriptRead() {
    if (script.empty()) throw std::logic_error("a blocking read on an empty script");
    auto line = script.front();
    if (line) script.pop_front();  // the end of input stays the end of input
    return line;
}

std::vector<std::string> drainPending() {
    std::vector<std::string> lines;
    while (Console::hasPending()) lines.push_back(*Console::readLine());
    return lines;
}

class TimeControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeTime = 100000;
        script.clear();
        throwOnReady = false;
        Engine::setClock(fakeClock);
        Console::setLineSource({scriptReady, scriptRead});
        drainPending();
        T::nodes() = 0;
    }
    void TearDown() override {
        drainPending();
        Console::useStandardInput();
        Engine::setClock(nullptr);
    }
    // The poll as the nodes call it, with stdout captured.
    static bool poll(std::string& output) {
        ::testing::internal::CaptureStdout();
        const bool left = Engine::timeLeft();
        output = ::testing::internal::GetCapturedStdout();
        return left;
    }
};

TEST_F(TimeControlTest, BudgetSetUpGivesTheFirstMoveTheLongerAllowance) {
    struct Case {
        int time, maxTime;
        bool infinite;
        std::int64_t rootTime, firstCheck;
    };
    const Case cases[] = {
        {1286, 5144, false, 2315, 1000},  // 5144 - trunc(5144 x 0.55)
        {1000, 1000, true, 1000, 1000},   // equal allowances: the normal one
        {50, 60, false, 50, 750},         // 60 - 33 = 27 is below the normal allowance
        {0, 0, false, 0, 0},              // a "go" with no parameters polls at once
    };
    for (const Case& c : cases) {
        T::stop() = true;
        Engine::setTimeBudget(c.time, c.maxTime, c.infinite);
        EXPECT_EQ(T::maximumRootGetAScoreTime(), c.rootTime) << c.time << "/" << c.maxTime;
        EXPECT_EQ(T::searchTime(), c.time);
        EXPECT_EQ(T::maximumTime(), c.maxTime);
        EXPECT_EQ(T::startTime(), fakeTime);
        EXPECT_EQ(T::endTime(), fakeTime + c.time);
        EXPECT_EQ(T::nextTimeCheck(), c.firstCheck);
        EXPECT_EQ(T::nps(), 15);
        EXPECT_EQ(T::infiniteTimeControl(), c.infinite);
        EXPECT_FALSE(T::stop());
        EXPECT_FALSE(Engine::stopRequested());
    }
}

TEST_F(TimeControlTest, DeadlineFollowsTheTimeStates) {
    Engine::setTimeBudget(1286, 5144, false);
    const std::int64_t start = fakeTime;
    Engine::GotoTimeState(Engine::TIME_STATE_ITERATION_START);
    EXPECT_EQ(T::endTime(), start + 2315);
    Engine::GotoTimeState(Engine::TIME_STATE_HAVE_1ST_MOVE);
    EXPECT_EQ(T::endTime(), start + 1286);
    Engine::GotoTimeState(Engine::TIME_STATE_FAIL_HIGH);
    EXPECT_EQ(T::endTime(), start + 2315);
    Engine::GotoTimeState(7);  // no such state: the deadline stays
    EXPECT_EQ(T::endTime(), start + 2315);

    // A fail low with time to spare changes nothing.
    Engine::GotoTimeState(Engine::TIME_STATE_FAIL_LOW);
    EXPECT_EQ(T::searchTime(), 1286);
    EXPECT_EQ(T::maximumRootGetAScoreTime(), 2315);

    // One that would overrun (w = 1389) extends both allowances, the longer to the cap.
    fakeTime = start + 1000;
    Engine::GotoTimeState(Engine::TIME_STATE_FAIL_LOW);
    EXPECT_EQ(T::searchTime(), 5093);
    EXPECT_EQ(T::endTime(), start + 5093);
    EXPECT_EQ(T::maximumRootGetAScoreTime(), 5144);
    // A second one is held at the cap.
    fakeTime = start + 5000;
    Engine::GotoTimeState(Engine::TIME_STATE_FAIL_LOW);
    EXPECT_EQ(T::searchTime(), 5144);
    EXPECT_EQ(T::maximumRootGetAScoreTime(), 5144);
}

TEST_F(TimeControlTest, FixedMoveTimeCannotBeExtended) {
    Engine::setTimeBudget(1000, 1000, false);
    const std::int64_t start = fakeTime;
    fakeTime = start + 900;
    Engine::GotoTimeState(Engine::TIME_STATE_FAIL_LOW);
    EXPECT_EQ(T::searchTime(), 1000);
    EXPECT_EQ(T::maximumRootGetAScoreTime(), 1000);
    EXPECT_EQ(T::endTime(), start + 1000);
}

TEST_F(TimeControlTest, PollsAreSpacedByNodesAndBoundedInTime) {
    Engine::setTimeBudget(60000, 60000, false);
    const std::int64_t start = fakeTime;
    T::nodes() = 5000;

    // First iteration, nothing known of the node rate: the next node polls.
    Engine::GotoTimeState(Engine::TIME_STATE_HAVE_1ST_MOVE);
    EXPECT_EQ(T::nextTimeCheck(), 5000);

    // Half a minute left at a million nodes a second would be 30 million nodes; the
    // spacing stops at POLL_MILLIS worth of nodes at the rate this search has shown,
    // counted low (5000 nodes in at most 10 ms), whatever the last iteration measured.
    T::nps() = 1000000;
    fakeTime = start + 9;
    Engine::GotoTimeState(Engine::TIME_STATE_HAVE_1ST_MOVE);
    EXPECT_EQ(T::nextTimeCheck(), 5000 + 5000 * Engine::POLL_MILLIS / 10);
    T::nps() = 100000000;
    Engine::GotoTimeState(Engine::TIME_STATE_HAVE_1ST_MOVE);
    EXPECT_EQ(T::nextTimeCheck(), 5000 + 5000 * Engine::POLL_MILLIS / 10);

    // Near the deadline a hundredth of a second at the last rate (10000 nodes) is still
    // held to POLL_MILLIS at this search's rate (1000 nodes a millisecond).
    T::nps() = 1000000;
    T::nodes() = 30000000;
    fakeTime = start + 59998;
    std::string output;
    EXPECT_TRUE(poll(output));
    EXPECT_EQ(T::nextTimeCheck(), 30000000 + 30000000 * Engine::POLL_MILLIS / 59999);
    fakeTime = start + 29999;
    EXPECT_TRUE(poll(output));
    EXPECT_EQ(T::nextTimeCheck(), 30000000 + std::min<std::int64_t>(30000000 * Engine::POLL_MILLIS / 30000,
                                                                     Engine::POLL_NODES));
    // A fast search is held to POLL_NODES.
    fakeTime = start + 999;
    EXPECT_TRUE(poll(output));
    EXPECT_EQ(T::nextTimeCheck(), 30000000 + Engine::POLL_NODES);

    // At the deadline the poll answers false.
    fakeTime = start + 60000;
    EXPECT_FALSE(poll(output));
    EXPECT_EQ(output, "");
}

TEST_F(TimeControlTest, CheckTimePollsOnlyWhenDue) {
    Engine::setTimeBudget(1000, 1000, false);
    T::nextTimeCheck() = 10;
    T::nodes() = 9;
    script = {"stop"};
    EXPECT_FALSE(Engine::checkTime());
    EXPECT_EQ(script.size(), 1u) << "polled before it was due";
    T::nodes() = 10;
    EXPECT_TRUE(Engine::checkTime());
    EXPECT_TRUE(T::stop());
    EXPECT_TRUE(Engine::checkTime()) << "a stopped search stays stopped";
}

int readyCalls = 0;
bool countedReady() {
    ++readyCalls;
    return false;
}

TEST_F(TimeControlTest, TheConsoleIsAskedAtMostEveryTenthOfAMillisecond) {
    // The real clock: however often the nodes poll, the console is asked once when the
    // search starts and then at most once per CONSOLE_MICROS.
    Engine::setClock(nullptr);
    Console::setLineSource({countedReady, scriptRead});
    readyCalls = 0;
    Engine::setTimeBudget(60000, 60000, false);
    const auto start = std::chrono::steady_clock::now();
    int polls = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3)) {
        EXPECT_TRUE(Engine::timeLeft());
        ++polls;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(readyCalls, 1);
    EXPECT_LE(readyCalls, micros.count() / Engine::CONSOLE_MICROS + 1);
    EXPECT_GT(polls, readyCalls);
}

TEST_F(TimeControlTest, InfiniteSearchEndsOnlyOnTheConsole) {
    Engine::setTimeBudget(1000, 1000, true);
    T::nps() = 2000000;
    T::nodes() = 10000000;
    fakeTime += 2000;
    std::string output;
    EXPECT_TRUE(poll(output)) << "long past the deadline";
    EXPECT_EQ(T::nextTimeCheck(), 10000000 + Engine::POLL_NODES);
    script = {"isready", "stop"};
    EXPECT_FALSE(poll(output));
    EXPECT_EQ(output, "readyok\n");
    EXPECT_TRUE(Engine::stopRequested());
}

TEST_F(TimeControlTest, ConsoleLinesDuringASearchAreAnsweredOrKept) {
    struct Case {
        std::deque<std::optional<std::string>> input;
        bool searchGoesOn;
        std::string printed;
        std::vector<std::string> kept;
        std::size_t leftInInput;
    };
    const std::vector<Case> cases = {
        {{"isready"}, true, "readyok\n", {}, 0},
        {{"stop"}, false, "", {}, 0},
        {{"stop", "position startpos", "go depth 3"}, false, "", {}, 2},  // read after the search
        {{"quit"}, false, "", {"quit"}, 0},
        {{"quitting"}, false, "", {"quitting"}, 0},
        // Nothing kept before a "quit" may start anything once the search is over.
        {{"position startpos", "go depth 3", "quit", "isready"},
         false, "", {"quit", "position startpos", "go depth 3"}, 1},
        {{"position startpos moves e2e4", "ucinewgame", "isready", "stop "},
         true, "readyok\n", {"position startpos moves e2e4", "ucinewgame", "stop "}, 0},
        {{"debug on", std::nullopt}, false, "", {"debug on"}, 1},
        {{"Stop", "stop"}, false, "", {"Stop"}, 0},
    };
    for (const Case& c : cases) {
        Engine::setTimeBudget(1000, 1000, false);
        script = c.input;
        std::string output;
        EXPECT_EQ(poll(output), c.searchGoesOn) << ::testing::PrintToString(c.kept);
        EXPECT_EQ(Engine::stopRequested(), !c.searchGoesOn);
        EXPECT_EQ(output, c.printed);
        EXPECT_EQ(drainPending(), c.kept);
        EXPECT_EQ(script.size(), c.leftInInput);
    }
}

TEST_F(TimeControlTest, DeadlineEndsThePollEvenAfterAKeptLine) {
    Engine::setTimeBudget(100, 100, false);
    fakeTime += 100;
    script = {"ucinewgame"};
    std::string output;
    EXPECT_FALSE(poll(output));
    EXPECT_FALSE(Engine::stopRequested()) << "the clock ended it, not the console";
    EXPECT_EQ(drainPending(), std::vector<std::string>{"ucinewgame"});
}

TEST_F(TimeControlTest, ConsoleFailureIsSwallowed) {
    Engine::setTimeBudget(1000, 1000, false);
    throwOnReady = true;
    std::string output;
    EXPECT_TRUE(poll(output));
    EXPECT_EQ(output, "Exception Caught and Swallowed !!!\n");
    fakeTime += 1000;
    EXPECT_FALSE(poll(output)) << "the clock is still tested";
}

TEST_F(TimeControlTest, WaitForStopAfterAnInfiniteSearchEndedByItself) {
    Engine::setTimeBudget(1000, 1000, true);
    script = {"isready", "position startpos", "stop", "go"};
    ::testing::internal::CaptureStdout();
    Engine::waitForStop();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "readyok\n");
    EXPECT_EQ(drainPending(), std::vector<std::string>{"position startpos"});
    EXPECT_EQ(script.size(), 1u);

    Engine::setTimeBudget(1000, 1000, true);
    script = {"quit"};
    Engine::waitForStop();
    EXPECT_EQ(drainPending(), std::vector<std::string>{"quit"});

    Engine::setTimeBudget(1000, 1000, true);
    script = {std::nullopt};
    Engine::waitForStop();
    EXPECT_EQ(Console::readLine(), std::nullopt) << "the command loop meets the end of input";

    // The search already ended on a "stop": nothing more is read.
    Engine::setTimeBudget(1000, 1000, true);
    script = {"stop", "go depth 2"};
    std::string output;
    EXPECT_FALSE(poll(output));
    Engine::waitForStop();
    EXPECT_EQ(script.size(), 1u);
}

}  // namespace
}  // namespace vexilo
