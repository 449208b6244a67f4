#pragma once
// A fixed-size table of 64-bit words in one of three roles chosen at construction:
// the searcher's transposition table (two slots per index), the evaluator's pawn
// cache (four words per entry) and its evaluation cache (two words per entry). It
// knows nothing of chess: a key's index is its remainder by the size. Only the
// array of the table's own role is allocated; a table is never resized.
//
// Transposition data word:
//  63  60 59 57  56   55   51 50  48 47           32 31                 0
// +------+-----+----+-------+------+---------------+--------------------+
// |  0   | age |null| depth | type | value + 21000 |     move word      |
// +------+-----+----+-------+------+---------------+--------------------+

#include <cstddef>
#include <cstdint>

#include "board/Global.h"
#include "board/MoveFunctions.h"

namespace vexilo {

class TransTable {
public:
    // Roles.
    static constexpr int TRANSPOSITION = 0, PAWN_CACHE = 1, EVAL_CACHE = 2;
    // Entry types of the transposition table.
    static constexpr int HASH_ALPHA = 0, HASH_EXACT = 1, HASH_BETA = 2, HASH_TERMINAL = 4;
    // Slot offsets named by probes and getters; a probe answers MISS when nothing matched.
    static constexpr int DEPTH_SLOT = 0, MISS = 1, ALWAYS_SLOT = 2;
    // Clears the age bits 57-59 of a data word.
    static constexpr std::uint64_t mask3 = 0xF1FFFFFFFFFFFFFFULL;
    static constexpr int MAX_DEPTH = 31;

    // size is the number of indexes (at least 1, else std::invalid_argument); a type
    // other than the three roles allocates nothing.
    TransTable(int size, int type);

    int getSize() const { return size; }
    // The index of a key: its remainder by the size, taken by a mask when the size is a
    // power of two (the transposition table at every Hash setting), else by a multiply
    // with the size's reciprocal in place of a division. The quotient estimate
    // floor(key * floor((2^64 - 1) / size) / 2^64) is the true quotient or one less, so
    // one subtraction corrects the remainder: exactly key % size for every 64-bit key.
    int index(std::uint64_t key) const {
        if (indexMask != 0) return static_cast<int>(key & indexMask);
        const auto divisor = static_cast<std::uint64_t>(size);
#ifdef __SIZEOF_INT128__
        const auto quotient = static_cast<std::uint64_t>((static_cast<unsigned __int128>(key) * reciprocal) >> 64);
        std::uint64_t rest = key - quotient * divisor;
        if (rest >= divisor) rest -= divisor;
        return static_cast<int>(rest);
#else
        return static_cast<int>(key % divisor);
#endif
    }
    int getRole() const { return type; }

    // Transposition table. Indexes outside 0..size-1 throw std::out_of_range.
    void addHash(int i, std::uint64_t key, Move move, int value, int depth, int type, bool nullFail, int age);
    int hasHash(int i, std::uint64_t key) const;
    int hasSecondHash(int i, std::uint64_t key) const;
    std::int64_t getValue(int i, int slot) const { return valueOf(data(i, slot)); }
    int getType(int i, int slot) const { return typeOf(data(i, slot)); }
    int getDepth(int i, int slot) const { return depthOf(data(i, slot)); }
    bool getNullFail(int i, int slot) const { return nullFailOf(data(i, slot)); }
    Move getMove(int i, int slot) const { return moveOf(data(i, slot)); }
    // The fields of a data word.
    static std::int64_t valueOf(std::uint64_t word) { return static_cast<std::int64_t>((word >> 32) & 0xFFFF) - 21000; }
    static int typeOf(std::uint64_t word) { return static_cast<int>((word >> 48) & 7); }
    static int depthOf(std::uint64_t word) { return static_cast<int>((word >> 51) & 31); }
    static bool nullFailOf(std::uint64_t word) { return ((word >> 56) & 1) != 0; }
    static Move moveOf(std::uint64_t word) { return static_cast<Move>(word); }
    // The searcher's probe at an index that index() gave, which lies in the table by
    // construction: the four words of the index (key and data word of the
    // depth-preferred slot, then of the always-replace slot) without the range test of
    // the getters. A transposition table only.
    const std::uint64_t* entry(int i) const { return &Table2[4 * static_cast<std::size_t>(i)]; }
    // The slot of entry e that holds key, or MISS, as hasHash answers it.
    static int slotOf(const std::uint64_t* e, std::uint64_t key) {
        return e[0] == key ? DEPTH_SLOT : e[2] == key ? ALWAYS_SLOT : MISS;
    }
    void setNew(int i, int slot, int age);
    int getCount() const { return hashCount; }

    // Asks the processor to start loading the entry of index i of the table's role, so
    // that a probe made soon after finds it in the cache. Reads and changes nothing; an
    // index outside the table is ignored. Always inlined: g++ takes a function whose only
    // effect is a prefetch for one without effects and drops the calls to it.
    [[gnu::always_inline]] void prefetch(int i) const {
        if (i < 0 || i >= size) [[unlikely]]
            return;
        const auto n = static_cast<std::size_t>(i);
        const std::uint64_t* entry = type == TRANSPOSITION ? &Table2[4 * n]
                                     : type == PAWN_CACHE  ? &Table[4 * n]
                                     : type == EVAL_CACHE  ? &Table3[2 * n]
                                                           : nullptr;
        if (entry == nullptr) return;
        // The arrays are line-aligned and an entry is 16 or 32 bytes: it lies in one line.
        __builtin_prefetch(entry);
    }

    // Pawn cache.
    void addPawnHash(int i, std::uint64_t key, int score, int whiteFiles, int blackFiles, Bitboard passed);
    bool hasPawnHash(int i, std::uint64_t key) const { return Table[pawnBase(i)] == key; }
    int getPawnValue(int i) const { return low32(Table[pawnBase(i) + 1]); }
    int getWPawnFile(int i) const { return low32(Table[pawnBase(i) + 2] >> 32); }
    int getBPawnFile(int i) const { return low32(Table[pawnBase(i) + 2]); }
    Bitboard getPawnPassed(int i) const { return Table[pawnBase(i) + 3]; }
    // Empties every entry by its key word; the other words stay.
    void clearPawnHash();

    // Evaluation cache.
    void addEvalHash(int i, std::uint64_t key, int score);
    bool hasEvalHash(int i, std::uint64_t key) const { return Table3[evalBase(i)] == key; }
    int getEvalValue(int i) const { return low32(Table3[evalBase(i) + 1]); }
    void clearEvalHash();

private:
    static int low32(std::uint64_t word) { return static_cast<int>(static_cast<std::uint32_t>(word)); }
    static std::uint64_t signExtend(int value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }
    // First word of index i in the role's array; an index outside the table throws.
    std::size_t base(int i, int role, std::size_t words) const {
        if (type != role || i < 0 || i >= size) [[unlikely]]
            outOfRange();
        return static_cast<std::size_t>(i) * words;
    }
    [[noreturn]] static void outOfRange();
    std::size_t transBase(int i) const { return base(i, TRANSPOSITION, 4); }
    std::size_t pawnBase(int i) const { return base(i, PAWN_CACHE, 4); }
    std::size_t evalBase(int i) const { return base(i, EVAL_CACHE, 2); }
    // The data word of a slot (DEPTH_SLOT or ALWAYS_SLOT); another slot throws.
    std::uint64_t data(int i, int slot) const;

    // An array of words that reads as all zeros when made. On Linux its memory is mapped
    // straight from the system, which supplies zeroed pages: making it maps each page
    // with one store instead of writing every word. Cache-line aligned, so that no entry
    // straddles two lines;
    // an array of 2 MiB or more lies in large pages where the system offers them, so that
    // probes at random indexes do not each need a fresh address translation.
    class Words {
    public:
        Words() = default;
        explicit Words(std::size_t n);
        Words(Words&& other) noexcept : words(other.words), count(other.count) {
            other.words = nullptr;
            other.count = 0;
        }
        Words& operator=(Words&& other) noexcept;
        ~Words() { release(); }
        std::uint64_t& operator[](std::size_t i) { return words[i]; }
        const std::uint64_t& operator[](std::size_t i) const { return words[i]; }
        std::size_t size() const { return count; }

    private:
        void release() noexcept;
        std::uint64_t* words = nullptr;
        std::size_t count = 0;
    };

    Words Table;   // pawn cache, 4 words per entry
    Words Table2;  // transposition table, 4 words per index
    Words Table3;  // evaluation cache, 2 words per entry
    int hashCount = 0;
    // A cache entry has been stored since the table was made or last cleared.
    bool stored = false;
    int type = 0;
    int size = 0;
    // size - 1 when the size is a power of two above 1, else 0 (remainder by reciprocal).
    std::uint64_t indexMask = 0;
    // floor((2^64 - 1) / size), the multiplier of index; made from the size set above.
    std::uint64_t reciprocal = size > 0 ? ~std::uint64_t{0} / static_cast<std::uint64_t>(size) : 0;
};

}  // namespace vexilo
