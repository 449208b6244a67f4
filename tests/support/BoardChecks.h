#pragma once
// Whole-board checks: the state the board keeps incrementally, worked out again from
// the mailbox and the key tables.

#include <cstdint>

#include "board/Board.h"

namespace vexilo {

// The position key from scratch, built from the key tables alone.
std::uint64_t fullKey(const Board& b);

// The pawn key from scratch.
std::uint64_t pawnKey(const Board& b);

// The mailbox, every set, count, total, queen count and key agree with each other.
void expectBoardConsistent(const Board& b);

}  // namespace vexilo
