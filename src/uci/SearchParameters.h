#pragma once
// Turns a "go" line and the side to move into the searcher's limits: a search time, a
// maximum time, a depth limit, the infinite flag, and the time the pre-scoring of the
// root moves may take. Pure: it reads nothing but its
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
    // The pre-scoring of the root moves may run up to what the clock holds less the reply
    // reserve in the clock form (the budget may be 0 on a short clock, where a finished
    // pre-scoring still picks a sound move); the maximum time in the other forms.
    int scoringTime = 0;
    // Set when a number did not parse in the clock form: what failed, for the trace.
    std::string failure{};

    bool operator==(const SearchParameters&) const = default;

    // side: +1 Black, -1 White. Keys are found anywhere in the line (first occurrence);
    // the number behind a key runs up to the next blank.
    static SearchParameters parse(std::string_view line, int side);
    // The clock form's budget for the side to move.
    static SearchParameters clockBudget(int time, int inc, int movesToGo);

private:
    // The limits of the line's form, before the pre-scoring time is brought up to the cap.
    static SearchParameters parseForms(std::string_view line, int side);
};

}  // namespace vexilo
