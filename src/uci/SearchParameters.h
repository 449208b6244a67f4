#pragma once
// Turns a "go" line and the side to move into the searcher's four limits: a search time,
// a maximum time, a depth limit and the infinite flag. Pure: it reads nothing but its
// arguments and prints nothing; a failure to parse is returned for the caller to report.

#include <string>
#include <string_view>

namespace vexilo {

struct SearchParameters {
    // Clock values a "go" line may leave out (milliseconds, moves).
    static constexpr int DEFAULT_WTIME = 1000;
    static constexpr int DEFAULT_BTIME = 1000;
    static constexpr int DEFAULT_WINC = 0;
    static constexpr int DEFAULT_BINC = 0;
    static constexpr int DEFAULT_TOGO = 35;
    // Held back from every move of the clock form, for the reply to reach the manager.
    static constexpr int TIME_RESERVE = 200;
    // The clock form never plans to leave less than this on the clock.
    static constexpr int REPLY_RESERVE = 50;
    static constexpr int UNLIMITED_TIME = 9999999;
    static constexpr int MAX_DEPTH = 40;
    static constexpr int INFINITE_TIME = 1000;

    int searchTime = 0;
    int maximumTime = 0;
    int depth = 0;
    bool infinite = false;
    // Set when a number did not parse in the clock form: what failed, for the trace.
    std::string failure{};

    bool operator==(const SearchParameters&) const = default;

    // side: +1 Black, -1 White. Keys are found anywhere in the line (first occurrence);
    // the number behind a key runs up to the next blank.
    static SearchParameters parse(std::string_view line, int side);
    // The clock form's budget for the side to move.
    static SearchParameters clockBudget(int time, int inc, int movesToGo);
};

}  // namespace vexilo
