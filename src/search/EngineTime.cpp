// The clock and the console during a search: the deadline's time states, the poll and
// its spacing over the nodes, and the wait that ends a "go infinite" whose search has
// finished by itself.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "search/Engine.h"
#include "uci/Console.h"

namespace vexilo {

std::int64_t Engine::now() { return millisAt(realMicros()); }

std::int64_t Engine::millisAt(std::int64_t micros) { return clockSource != nullptr ? clockSource() : micros / 1000; }

std::int64_t Engine::nowMicros() {
    if (clockSource != nullptr) return clockSource() * 1000;
    return realMicros();
}

std::int64_t Engine::realMicros() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

void Engine::setClock(std::int64_t (*clock)()) { clockSource = clock; }

void Engine::setTimeBudget(int time, int maxTime, bool infinite) {
    // 1. The allowance for an iteration's first root move: the larger of the normal one
    //    and 45% of the cap, or the normal one when the two are the same.
    if (time == maxTime) {
        maximumRootGetAScoreTime = time;
    } else {
        const auto share = static_cast<std::int64_t>(std::trunc(static_cast<double>(maxTime) * 0.55));
        maximumRootGetAScoreTime = std::max<std::int64_t>(time, maxTime - share);
    }
    // 2. The cap, the normal allowance and the deadline it gives.
    maximumTime = maxTime;
    searchTime = time;
    startTime = now();
    startMicros = nowMicros();
    // The first poll always looks at the console.
    consoleLook = realMicros() - CONSOLE_MICROS;
    endTime = startTime + time;
    // 3. Nothing is known of the node rate yet, so the first polls come early.
    stop = false;
    consoleStop = false;
    nps = 15;
    nextTimeCheck = std::min<std::int64_t>(15 * static_cast<std::int64_t>(time), 1000);
    infiniteTimeControl = infinite;
}

std::int64_t Engine::pollSpacing(std::int64_t time) {
    const std::int64_t half = (endTime - time) / 2 * (nps / 1000);
    const std::int64_t spacing = std::max(half, nps / 100);
    return std::min(spacing, pollCap(time));
}

std::int64_t Engine::pollCap(std::int64_t time) {
    // The rate of this search so far, counted low: a whole millisecond more than the
    // clock shows may have passed. The last iteration's rate is no guide here, since a
    // short iteration measured in whole milliseconds can make it look many times higher.
    const std::int64_t elapsed = std::max<std::int64_t>(time - startTime, 0) + 1;
    return std::min(POLL_MILLIS * nodes / elapsed, POLL_NODES);
}

void Engine::GotoTimeState(int state) {
    switch (state) {
        case TIME_STATE_HAVE_1ST_MOVE:
            endTime = startTime + searchTime;
            break;
        case TIME_STATE_FAIL_LOW: {
            // A fail low may buy time: twice and four times 60% of the first-move
            // allowance, never beyond the cap.
            const std::int64_t time = now();
            const auto w = static_cast<std::int64_t>(static_cast<float>(maximumRootGetAScoreTime) * 0.6f);
            if (time + w > endTime) {
                searchTime = std::min(maximumRootGetAScoreTime + 2 * w, maximumTime);
                endTime = startTime + searchTime;
                maximumRootGetAScoreTime = std::min(maximumRootGetAScoreTime + 4 * w, maximumTime);
            }
            break;
        }
        case TIME_STATE_FAIL_HIGH:
        case TIME_STATE_ITERATION_START:
            endTime = startTime + maximumRootGetAScoreTime;
            break;
        default:
            break;
    }
    nextTimeCheck = nodes + pollSpacing(now());
}

bool Engine::consoleLine(const std::optional<std::string>& line) {
    if (!line || *line == "stop") return false;
    if (line->starts_with("quit")) {
        // The command loop ends the program as soon as "bestmove" is out, before any
        // line kept earlier could start something new.
        Console::keepPendingFirst(*line);
        return false;
    }
    if (*line == "isready")
        Console::println("readyok");
    else
        Console::keepPending(*line);
    return true;
}

bool Engine::timeLeft() {
    // 1. Console: every line already waiting is read; "stop", "quit" and the end of
    //    input end the search, the rest is answered or kept for the command loop. Asking
    //    the console is a system call, so it is asked at most every CONSOLE_MICROS of
    //    real time however often the nodes poll (a test's hand-set clock always asks).
    const std::int64_t micros = realMicros();
    if (!consoleStop && consoleDue(micros)) {
        try {
            while (!consoleStop && Console::sourceReady())
                if (!consoleLine(Console::readSource())) consoleStop = true;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            Console::println("Exception Caught and Swallowed !!!");
        }
    }
    if (consoleStop) return false;
    // 2. The clock, from the same reading.
    const std::int64_t time = millisAt(micros);
    // 3. In infinite mode the clock never ends the search.
    if (infiniteTimeControl) {
        nextTimeCheck = nodes + pollCap(time);
        return true;
    }
    // 4. The deadline.
    if (time >= endTime) return false;
    // 5. The next poll.
    nextTimeCheck = nodes + pollSpacing(time);
    return true;
}

bool Engine::consoleDue(std::int64_t micros) {
    if (clockSource != nullptr) return true;
    if (micros - consoleLook < CONSOLE_MICROS) return false;
    consoleLook = micros;
    return true;
}

void Engine::waitForStop() {
    while (!consoleStop)
        if (!consoleLine(Console::readSource())) consoleStop = true;
}

}  // namespace vexilo
