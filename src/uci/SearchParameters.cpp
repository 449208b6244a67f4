#include "uci/SearchParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "uci/Console.h"

namespace vexilo {

namespace {

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The text behind the first occurrence of key, from its first non-blank up to the next
// blank; nullopt when the line lacks the key.
std::optional<std::string_view> numberText(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = Console::trim(line.substr(at + key.size()));
    const auto end = std::find_if(rest.begin(), rest.end(), blank);
    return rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
}

int numberOr(std::string_view line, std::string_view key, int absent) {
    const auto text = numberText(line, key);
    return text ? Console::parseInt(*text) : absent;
}

// Truncates toward zero; values beyond the 32-bit range become its nearest limit.
int truncate(double value) {
    if (!(value > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(value < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int saturate(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

SearchParameters SearchParameters::clockBudget(int time, int inc, int movesToGo) {
    if (movesToGo <= 0) movesToGo = DEFAULT_TOGO;
    // 1. An even share of the clock up to the next control, plus the increment, less the
    //    reserve for the reply.
    const std::int64_t x = std::max<std::int64_t>(
        std::int64_t{time} / movesToGo + inc - TIME_RESERVE, 0);
    // 2. The normal allowance and the cap: four times it, but no more than 60% of what
    //    the clock and the increment hold.
    const int t1 = truncate(static_cast<double>(x) * 0.85);
    const std::int64_t t2 = std::min<std::int64_t>(
        std::int64_t{4} * t1, truncate((static_cast<double>(time) + inc) * 0.6));
    // 3. Neither may run the clock down: a large increment with a low clock would plan
    //    more than the clock holds.
    const std::int64_t room = std::max<std::int64_t>(std::int64_t{time} - REPLY_RESERVE, 0);
    SearchParameters limits;
    limits.searchTime = saturate(std::min<std::int64_t>(t1, room));
    limits.maximumTime = saturate(std::min<std::int64_t>(std::max<std::int64_t>(t1, t2), room));
    limits.depth = MAX_DEPTH;
    limits.scoringTime = saturate(room);
    return limits;
}

SearchParameters SearchParameters::parse(std::string_view line, int side) {
    SearchParameters limits = parseForms(line, side);
    if (limits.scoringTime < limits.maximumTime) limits.scoringTime = limits.maximumTime;
    return limits;
}

SearchParameters SearchParameters::parseForms(std::string_view line, int side) {
    SearchParameters limits;
    if (const auto depth = numberText(line, "depth")) {
        // A fixed depth; a number that does not parse leaves every limit at 0.
        try {
            limits.depth = Console::parseInt(*depth);
            limits.searchTime = limits.maximumTime = UNLIMITED_TIME;
        } catch (const NumberFormatError&) {
            limits.depth = 0;
        }
        return limits;
    }
    if (const auto movetime = numberText(line, "movetime")) {
        try {
            limits.searchTime = limits.maximumTime = Console::parseInt(*movetime);
            limits.depth = MAX_DEPTH;
        } catch (const NumberFormatError&) {
            limits.searchTime = limits.maximumTime = 0;
        }
        return limits;
    }
    if (line.find("infinite") != std::string_view::npos) {
        limits.searchTime = limits.maximumTime = INFINITE_TIME;
        limits.depth = MAX_DEPTH;
        limits.infinite = true;
        return limits;
    }
    try {
        const int wtime = numberOr(line, "wtime", DEFAULT_WTIME);
        const int btime = numberOr(line, "btime", DEFAULT_BTIME);
        const int winc = numberOr(line, "winc", DEFAULT_WINC);
        const int binc = numberOr(line, "binc", DEFAULT_BINC);
        const int togo = numberOr(line, "movestogo", DEFAULT_TOGO);
        return side == 1 ? clockBudget(btime, binc, togo) : clockBudget(wtime, winc, togo);
    } catch (const NumberFormatError& failure) {
        limits.depth = MAX_DEPTH;
        limits.failure = failure.what();
        return limits;
    }
}

}  // namespace vexilo
