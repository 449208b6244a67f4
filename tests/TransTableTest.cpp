#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "board/Global.h"
#include "board/TransTable.h"

namespace vexilo {
namespace {

constexpr std::uint64_t KEY_A = 0x1234567890ABCDEULL;
constexpr std::uint64_t KEY_B = 0x0FEDCBA987654321ULL;
constexpr Move MOVE = 0x00305B1CU;

TEST(TransTableTest, StoreIntoEmptyIndexFillsBothSlots) {
    TransTable t(16, TransTable::TRANSPOSITION);
    t.addHash(5, KEY_A, MOVE, 123, 7, TransTable::HASH_EXACT, true, 3);
    EXPECT_EQ(t.getCount(), 2);
    for (int slot : {TransTable::DEPTH_SLOT, TransTable::ALWAYS_SLOT}) {
        EXPECT_EQ(t.getMove(5, slot), MOVE);
        EXPECT_EQ(t.getValue(5, slot), 123);
        EXPECT_EQ(t.getType(5, slot), TransTable::HASH_EXACT);
        EXPECT_EQ(t.getDepth(5, slot), 7);
        EXPECT_TRUE(t.getNullFail(5, slot));
    }
    EXPECT_EQ(t.hasHash(5, KEY_A), TransTable::DEPTH_SLOT);
    EXPECT_EQ(t.hasSecondHash(5, KEY_A), TransTable::ALWAYS_SLOT);
    EXPECT_EQ(t.hasHash(4, KEY_A), TransTable::MISS);
    EXPECT_EQ(t.hasHash(5, KEY_B), TransTable::MISS);
}

TEST(TransTableTest, ShallowerStoreOfSameAgeOnlyReplacesAlwaysSlot) {
    TransTable t(4, TransTable::TRANSPOSITION);
    t.addHash(1, KEY_A, MOVE, 10, 5, TransTable::HASH_BETA, false, 2);
    t.addHash(1, KEY_B, 0, -10, 3, TransTable::HASH_ALPHA, false, 2);
    EXPECT_EQ(t.getCount(), 2);
    EXPECT_EQ(t.hasHash(1, KEY_A), TransTable::DEPTH_SLOT);
    EXPECT_EQ(t.hasHash(1, KEY_B), TransTable::ALWAYS_SLOT);
    EXPECT_EQ(t.getDepth(1, TransTable::DEPTH_SLOT), 5);
    EXPECT_EQ(t.getDepth(1, TransTable::ALWAYS_SLOT), 3);

    // The same store from a search of another age (older or newer) takes both slots.
    for (int age : {1, 3}) {
        TransTable u(4, TransTable::TRANSPOSITION);
        u.addHash(1, KEY_A, MOVE, 10, 5, TransTable::HASH_BETA, false, 2);
        u.addHash(1, KEY_B, 0, -10, 3, TransTable::HASH_ALPHA, false, age);
        EXPECT_EQ(u.hasHash(1, KEY_B), TransTable::DEPTH_SLOT) << age;
        EXPECT_EQ(u.getDepth(1, TransTable::DEPTH_SLOT), 3);
    }
    // An equal depth of the same age replaces the depth-preferred slot too.
    t.addHash(1, KEY_B, 0, -10, 5, TransTable::HASH_ALPHA, false, 2);
    EXPECT_EQ(t.hasHash(1, KEY_B), TransTable::DEPTH_SLOT);
    EXPECT_EQ(t.getCount(), 2);
}

TEST(TransTableTest, ProbePrefersDepthSlot) {
    TransTable t(2, TransTable::TRANSPOSITION);
    t.addHash(0, KEY_A, MOVE, 1, 4, TransTable::HASH_EXACT, false, 0);
    // Both slots hold KEY_A: the probe names the depth-preferred one.
    EXPECT_EQ(t.hasHash(0, KEY_A), TransTable::DEPTH_SLOT);
    EXPECT_EQ(t.hasSecondHash(0, KEY_A), TransTable::ALWAYS_SLOT);
    // A third position evicts only the always-replace entry.
    t.addHash(0, KEY_B, MOVE, 1, 1, TransTable::HASH_EXACT, false, 0);
    t.addHash(0, KEY_B ^ 1, MOVE, 1, 1, TransTable::HASH_EXACT, false, 0);
    EXPECT_EQ(t.hasHash(0, KEY_A), TransTable::DEPTH_SLOT);
    EXPECT_EQ(t.hasHash(0, KEY_B), TransTable::MISS);
    EXPECT_EQ(t.hasSecondHash(0, KEY_B ^ 1), TransTable::ALWAYS_SLOT);
}

TEST(TransTableTest, SetNewRefreshesAgeAndPromotesStaleAlwaysSlot) {
    TransTable t(8, TransTable::TRANSPOSITION);
    t.addHash(3, KEY_A, MOVE, 50, 9, TransTable::HASH_BETA, true, 1);
    t.addHash(3, KEY_B, MOVE + 1, -50, 2, TransTable::HASH_ALPHA, false, 1);
    ASSERT_EQ(t.hasHash(3, KEY_B), TransTable::ALWAYS_SLOT);

    // Stale age: the always-replace slot is refreshed and copied over the depth slot.
    t.setNew(3, TransTable::ALWAYS_SLOT, 4);
    EXPECT_EQ(t.hasHash(3, KEY_B), TransTable::DEPTH_SLOT);
    EXPECT_EQ(t.getMove(3, TransTable::DEPTH_SLOT), MOVE + 1);
    EXPECT_EQ(t.getValue(3, TransTable::DEPTH_SLOT), -50);
    EXPECT_EQ(t.getDepth(3, TransTable::DEPTH_SLOT), 2);
    // The refreshed entry is current: a shallower store of age 4 leaves it.
    t.addHash(3, KEY_A, MOVE, 50, 1, TransTable::HASH_BETA, false, 4);
    EXPECT_EQ(t.hasHash(3, KEY_B), TransTable::DEPTH_SLOT);

    // Current age at slot 2: nothing moves.
    TransTable u(8, TransTable::TRANSPOSITION);
    u.addHash(3, KEY_A, MOVE, 50, 9, TransTable::HASH_BETA, true, 1);
    u.addHash(3, KEY_B, MOVE, -50, 2, TransTable::HASH_ALPHA, false, 1);
    u.setNew(3, TransTable::ALWAYS_SLOT, 1);
    EXPECT_EQ(u.hasHash(3, KEY_A), TransTable::DEPTH_SLOT);

    // Slot 0: only the age changes, so a shallower store of the new age is refused,
    // while one of the old age now takes the slot.
    u.setNew(3, TransTable::DEPTH_SLOT, 6);
    EXPECT_EQ(u.getDepth(3, TransTable::DEPTH_SLOT), 9);
    EXPECT_TRUE(u.getNullFail(3, TransTable::DEPTH_SLOT));
    u.addHash(3, KEY_B, MOVE, 0, 1, TransTable::HASH_EXACT, false, 6);
    EXPECT_EQ(u.hasHash(3, KEY_A), TransTable::DEPTH_SLOT);
    u.addHash(3, KEY_B, MOVE, 0, 1, TransTable::HASH_EXACT, false, 1);
    EXPECT_EQ(u.hasHash(3, KEY_B), TransTable::DEPTH_SLOT);

    // Any other slot value changes nothing.
    u.setNew(3, TransTable::MISS, 2);
    EXPECT_EQ(u.hasHash(3, KEY_B), TransTable::DEPTH_SLOT);
}

TEST(TransTableTest, ValuesAndFieldsKeepTheirWidths) {
    struct Case {
        int value, depth, type;
        bool nullFail;
        int age;
        int wantDepth;
    };
    const Case cases[] = {
        {-20000, 0, TransTable::HASH_TERMINAL, false, 7, 0},
        {0, 31, TransTable::HASH_EXACT, true, 0, 31},
        {21000, 12, TransTable::HASH_BETA, false, 5, 12},
        {-21000, 1, TransTable::HASH_ALPHA, true, 1, 1},
        {44535, 3, TransTable::HASH_EXACT, false, 2, 3},
        // Depths beyond the field are kept at its top and never touch the flag or age.
        {5, 32, TransTable::HASH_EXACT, false, 0, 31},
        {5, 63, TransTable::HASH_EXACT, false, 0, 31},
        {5, 40, TransTable::HASH_BETA, true, 6, 31},
    };
    for (const Case& c : cases) {
        TransTable t(1, TransTable::TRANSPOSITION);
        t.addHash(0, KEY_A, 0x7FFFFFFFU, c.value, c.depth, c.type, c.nullFail, c.age);
        EXPECT_EQ(t.getValue(0, 0), c.value);
        EXPECT_EQ(t.getDepth(0, 0), c.wantDepth);
        EXPECT_EQ(t.getType(0, 0), c.type);
        EXPECT_EQ(t.getNullFail(0, 0), c.nullFail);
        EXPECT_EQ(t.getMove(0, 2), 0x7FFFFFFFU);
        // The age reads back through the replacement rule: a shallower store of the
        // same age keeps the depth slot, one of any other age replaces it.
        t.addHash(0, KEY_B, 0, 0, -1, 0, false, c.age);
        EXPECT_EQ(t.hasHash(0, KEY_A), TransTable::DEPTH_SLOT);
        t.addHash(0, KEY_B, 0, 0, -1, 0, false, c.age + 1);
        EXPECT_EQ(t.hasHash(0, KEY_B), TransTable::DEPTH_SLOT);
    }
}

// A value outside the field's range wraps within its 16 bits (in unsigned arithmetic,
// so the extremes of int are no overflow) and leaves the fields above it alone.
TEST(TransTableTest, ValueBeyondItsFieldKeepsTheOtherFields) {
    for (const int value : {2147483647, -2147483647 - 1, 44536, -21001}) {
        SCOPED_TRACE(value);
        TransTable t(1, TransTable::TRANSPOSITION);
        t.addHash(0, KEY_A, MOVE, value, 9, TransTable::HASH_BETA, true, 5);
        EXPECT_EQ(t.getValue(0, 0), static_cast<std::int64_t>((static_cast<std::uint32_t>(value) + 21000U) & 0xFFFF) - 21000);
        EXPECT_EQ(t.getType(0, 0), TransTable::HASH_BETA);
        EXPECT_EQ(t.getDepth(0, 0), 9);
        EXPECT_TRUE(t.getNullFail(0, 0));
        EXPECT_EQ(t.getMove(0, 0), MOVE);
    }
}

TEST(TransTableTest, PawnCacheWordsAndClear) {
    TransTable t(3, TransTable::PAWN_CACHE);
    const int white = 0x00E4D21F, black = 0x00123456;
    t.addPawnHash(2, KEY_A, -37, white, black, 0x0000FF0000001000ULL);
    EXPECT_TRUE(t.hasPawnHash(2, KEY_A));
    EXPECT_FALSE(t.hasPawnHash(1, KEY_A));
    EXPECT_EQ(t.getPawnValue(2), -37);
    EXPECT_EQ(t.getWPawnFile(2), white);
    EXPECT_EQ(t.getBPawnFile(2), black);
    EXPECT_EQ(t.getPawnPassed(2), 0x0000FF0000001000ULL);

    t.clearPawnHash();
    EXPECT_FALSE(t.hasPawnHash(2, KEY_A));
    // Clearing empties the key words only; a key of 0 matches every cleared entry.
    EXPECT_TRUE(t.hasPawnHash(0, 0));
    EXPECT_TRUE(t.hasPawnHash(2, 0));
    EXPECT_EQ(t.getPawnValue(2), -37);
    EXPECT_EQ(t.getWPawnFile(2), white);
    EXPECT_EQ(t.getPawnPassed(2), 0x0000FF0000001000ULL);
}

TEST(TransTableTest, EvalCacheWordsAndClear) {
    TransTable t(5, TransTable::EVAL_CACHE);
    t.addEvalHash(4, KEY_B, -123456);
    t.addEvalHash(0, KEY_A, 77);
    EXPECT_TRUE(t.hasEvalHash(4, KEY_B));
    EXPECT_EQ(t.getEvalValue(4), -123456);
    EXPECT_EQ(t.getEvalValue(0), 77);
    // Overwriting is unconditional.
    t.addEvalHash(4, KEY_A, 9);
    EXPECT_FALSE(t.hasEvalHash(4, KEY_B));
    EXPECT_EQ(t.getEvalValue(4), 9);

    t.clearEvalHash();
    EXPECT_FALSE(t.hasEvalHash(4, KEY_A));
    EXPECT_FALSE(t.hasEvalHash(0, KEY_A));
    EXPECT_TRUE(t.hasEvalHash(3, 0));
    EXPECT_EQ(t.getEvalValue(4), 9);
    EXPECT_EQ(t.getEvalValue(0), 77);
}

// New tables read as zeros at every index, also those in large pages (2 MiB and more) and
// those whose size rounds up to a whole large page; each clear that follows a store
// empties the cache again, however often the two alternate.
TEST(TransTableTest, NewTablesReadAsZerosAndEachClearAfterAStoreEmpties) {
    for (int size : {1, 3, 65537, Global::HASHSIZE}) {
        TransTable trans(size, TransTable::TRANSPOSITION);
        TransTable pawn(size, TransTable::PAWN_CACHE);
        TransTable eval(size, TransTable::EVAL_CACHE);
        int nonZero = 0;
        for (int i = 0; i < size; ++i) {
            for (int slot : {TransTable::DEPTH_SLOT, TransTable::ALWAYS_SLOT})
                if (trans.getMove(i, slot) != 0 || trans.getValue(i, slot) != -21000 || trans.getType(i, slot) != 0 ||
                    trans.getDepth(i, slot) != 0 || trans.getNullFail(i, slot))
                    ++nonZero;
            if (trans.hasHash(i, 0) != TransTable::DEPTH_SLOT || !pawn.hasPawnHash(i, 0) || pawn.getPawnValue(i) != 0 ||
                pawn.getWPawnFile(i) != 0 || pawn.getBPawnFile(i) != 0 || pawn.getPawnPassed(i) != 0 ||
                !eval.hasEvalHash(i, 0) || eval.getEvalValue(i) != 0)
                ++nonZero;
        }
        EXPECT_EQ(nonZero, 0) << size;
        EXPECT_EQ(trans.getCount(), 0) << size;

        const int last = size - 1;
        for (int round = 0; round < 3; ++round) {
            pawn.clearPawnHash();
            eval.clearEvalHash();
            EXPECT_FALSE(pawn.hasPawnHash(last, KEY_A)) << size << " round " << round;
            EXPECT_FALSE(eval.hasEvalHash(last, KEY_B)) << size << " round " << round;
            pawn.addPawnHash(last, KEY_A, round, 0, 0, 0);
            eval.addEvalHash(last, KEY_B, round);
            EXPECT_TRUE(pawn.hasPawnHash(last, KEY_A));
            EXPECT_TRUE(eval.hasEvalHash(last, KEY_B));
        }
    }
}

TEST(TransTableTest, RoleSizesAndBounds) {
    EXPECT_EQ(Global::HASHSIZE, 262144);
    EXPECT_EQ(Global::PawnHASHSIZE, 174762);
    EXPECT_EQ(Global::EvalHASHSIZE, 349524);
    TransTable trans(Global::HASHSIZE, TransTable::TRANSPOSITION);
    TransTable pawn(Global::PawnHASHSIZE, TransTable::PAWN_CACHE);
    TransTable eval(Global::EvalHASHSIZE, TransTable::EVAL_CACHE);
    EXPECT_EQ(trans.getSize(), 262144);
    EXPECT_EQ(trans.getRole(), TransTable::TRANSPOSITION);
    // Last index of each role is usable, one past it fails.
    trans.addHash(262143, KEY_A, MOVE, 0, 1, 0, false, 0);
    EXPECT_EQ(trans.hasHash(262143, KEY_A), TransTable::DEPTH_SLOT);
    pawn.addPawnHash(174761, KEY_A, 1, 0, 0, 0);
    EXPECT_TRUE(pawn.hasPawnHash(174761, KEY_A));
    eval.addEvalHash(349523, KEY_A, 1);
    EXPECT_TRUE(eval.hasEvalHash(349523, KEY_A));
    EXPECT_THROW(trans.hasHash(262144, KEY_A), std::out_of_range);
    EXPECT_THROW(trans.hasHash(-1, KEY_A), std::out_of_range);
    EXPECT_THROW(pawn.hasPawnHash(174762, KEY_A), std::out_of_range);
    EXPECT_THROW(eval.getEvalValue(349524), std::out_of_range);
    EXPECT_THROW(trans.getValue(0, 1), std::out_of_range);
    // Each table has only its own role's words.
    EXPECT_THROW(pawn.hasEvalHash(0, KEY_A), std::out_of_range);
    EXPECT_THROW(eval.hasHash(0, KEY_A), std::out_of_range);
    EXPECT_THROW(TransTable(0, TransTable::EVAL_CACHE), std::invalid_argument);
    TransTable none(4, 3);
    EXPECT_THROW(none.hasPawnHash(0, 0), std::out_of_range);
}

// The index is the key's remainder by the size at every size an option can set, the
// defaults and size 1, for keys at the edges of the range and of each multiple of the
// size, and for random keys of every magnitude.
TEST(TransTableTest, IndexIsTheRemainderAtEverySize) {
    std::vector<int> sizes{1, 2, 3, 7, 262144, 174762, 349524, 0x7FFFFFFF};
    for (int v = 8; v <= 512; ++v) sizes.push_back(v << 15);
    for (int v = 1; v <= 64; ++v) {
        sizes.push_back(v * 87381);
        sizes.push_back(v * 43690);
    }
    std::mt19937_64 random(11);
    constexpr std::uint64_t TOP = ~std::uint64_t{0};
    for (const int size : sizes) {
        // A role that allocates nothing: only the index rule is under test.
        const TransTable table(size, 3);
        const auto d = static_cast<std::uint64_t>(size);
        std::vector<std::uint64_t> keys{0, 1, d - 1, d, d + 1, TOP >> 1, (TOP >> 1) - 1, TOP, TOP - 1};
        for (const std::uint64_t edge : {TOP >> 1, TOP}) {
            const std::uint64_t multiple = edge / d * d;
            keys.insert(keys.end(), {multiple, multiple - 1, multiple - d, multiple - d + 1, multiple - d - 1});
        }
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t key = random() >> (i % 64);
            const std::uint64_t multiple = key / d * d;
            keys.insert(keys.end(), {key, multiple, multiple + d - 1, multiple - 1});
        }
        for (const std::uint64_t key : keys) ASSERT_EQ(table.index(key), static_cast<int>(key % d)) << size << " " << key;
    }
}

}  // namespace
}  // namespace vexilo
