#pragma once
// Square arithmetic for tests, worked out here rather than taken from the engine.

#include <string>
#include <string_view>

#include "board/Global.h"

namespace vexilo {

constexpr int fileOf(int s) { return s & 7; }
constexpr int rankOf(int s) { return s >> 3; }
constexpr Bitboard bit(int s) { return Bitboard{1} << s; }
constexpr bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// "e4" -> 28.
inline int sq(std::string_view name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// 28 -> "e4", for readable failures.
inline std::string name(int s) {
    return std::string{static_cast<char>('a' + fileOf(s)), static_cast<char>('1' + rankOf(s))};
}

}  // namespace vexilo
