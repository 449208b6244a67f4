#pragma once
// The engine objects a test needs, made once as start-up makes them, on a new game.

#include <gtest/gtest.h>

#include "board/Board.h"
#include "board/MoveFunctions.h"
#include "search/SEE.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override { b.newGame(); }

    Board& b = Board::getInstance();
    MoveFunctions m;
    HistoryWriter w;
    SEE s;
};

}  // namespace vexilo
