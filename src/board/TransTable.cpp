#include "board/TransTable.h"

#include <cstring>
#include <new>
#include <stdexcept>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vexilo {

namespace {

constexpr std::size_t CACHE_LINE = 64, LARGE_PAGE = std::size_t{1} << 21;

// Alignment of an array of n words, and its size rounded up to whole large pages where
// it is given them.
std::size_t tableAlignment(std::size_t n) { return n * 8 >= LARGE_PAGE ? LARGE_PAGE : CACHE_LINE; }
std::size_t tableBytes(std::size_t n) {
    const std::size_t align = tableAlignment(n);
    return (n * 8 + align - 1) / align * align;
}

// Words in the smallest page the system maps.
constexpr std::size_t PAGE_WORDS = 4096 / 8;

}  // namespace

TransTable::Words::Words(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / 16) throw std::bad_array_new_length();
    if (n == 0) return;
    const std::size_t bytes = tableBytes(n), align = tableAlignment(n);
#ifdef __linux__
    // Map room for the alignment too, then give back the unaligned head and the tail.
    const std::size_t mapped = align > CACHE_LINE ? bytes + align : bytes;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + align - 1) / align * align;
    const std::uintptr_t end = start + mapped, alignedEnd = aligned + bytes;
    if (aligned > start) munmap(p, aligned - start);
    if (end > alignedEnd) munmap(reinterpret_cast<void*>(alignedEnd), end - alignedEnd);
    words = reinterpret_cast<std::uint64_t*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: where the system declines, the array stays in ordinary pages.
    if (align == LARGE_PAGE) madvise(words, bytes, MADV_HUGEPAGE);
#endif
    // Every page is touched now, when the table is made (at start-up, a new game or an
    // option), so that no search pays for a first touch on the clock: with large pages
    // such a fault can stall for many milliseconds while the system gathers a free
    // block. The pages come zeroed; one store per page maps them.
    for (std::size_t i = 0; i < bytes / 8; i += PAGE_WORDS) words[i] = 0;
#else
    words = static_cast<std::uint64_t*>(::operator new(bytes, std::align_val_t{align}));
    std::memset(words, 0, bytes);
#endif
    count = n;
}

TransTable::Words& TransTable::Words::operator=(Words&& other) noexcept {
    if (this != &other) {
        release();
        words = other.words;
        count = other.count;
        other.words = nullptr;
        other.count = 0;
    }
    return *this;
}

void TransTable::Words::release() noexcept {
    if (words == nullptr) return;
#ifdef __linux__
    munmap(words, tableBytes(count));
#else
    ::operator delete(words, std::align_val_t{tableAlignment(count)});
#endif
    words = nullptr;
    count = 0;
}

TransTable::TransTable(int size, int type) : type(type), size(size) {
    if (size < 1) throw std::invalid_argument("hash table size must be at least 1");
    const auto n = static_cast<std::size_t>(size);
    if (size > 1 && (n & (n - 1)) == 0) indexMask = n - 1;
    if (type == TRANSPOSITION) Table2 = Words(4 * n);
    else if (type == PAWN_CACHE) Table = Words(4 * n);
    else if (type == EVAL_CACHE) Table3 = Words(2 * n);
}

void TransTable::outOfRange() { throw std::out_of_range("hash table index out of range"); }

std::uint64_t TransTable::data(int i, int slot) const {
    if (slot != DEPTH_SLOT && slot != ALWAYS_SLOT) [[unlikely]]
        throw std::out_of_range("hash table slot out of range");
    return Table2[transBase(i) + static_cast<std::size_t>(slot) + 1];
}

void TransTable::addHash(int i, std::uint64_t key, Move move, int value, int depth, int type, bool nullFail,
                         int age) {
    const std::size_t b = transBase(i);
    // 1. Pack the data word. Every field is cut to its width so that an out-of-range
    //    value never spills into its neighbours; a depth beyond the field is stored as
    //    the deepest the field holds.
    const int storedDepth = depth < 0 ? 0 : (depth > MAX_DEPTH ? MAX_DEPTH : depth);
    const std::uint64_t word = static_cast<std::uint64_t>(move) |
                               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(value) + 21000U) & 0xFFFF) << 32 |
                               (static_cast<std::uint64_t>(type) & 7) << 48 |
                               static_cast<std::uint64_t>(storedDepth) << 51 |
                               static_cast<std::uint64_t>(nullFail ? 1 : 0) << 56 |
                               (static_cast<std::uint64_t>(age) & 7) << 57;
    // 2. Depth-preferred slot: empty, not deeper, or from a search of another age.
    if (Table2[b] == 0) {
        ++hashCount;
        Table2[b] = key;
        Table2[b + 1] = word;
    } else {
        const int oldDepth = static_cast<int>((Table2[b + 1] >> 51) & 31);
        const int oldAge = static_cast<int>((Table2[b + 1] >> 57) & 7);
        if (depth >= oldDepth || oldAge != (age & 7)) {
            Table2[b] = key;
            Table2[b + 1] = word;
        }
    }
    // 3. Always-replace slot takes every store.
    if (Table2[b + 2] == 0) ++hashCount;
    Table2[b + 2] = key;
    Table2[b + 3] = word;
}

int TransTable::hasHash(int i, std::uint64_t key) const {
    const std::size_t b = transBase(i);
    if (Table2[b] == key) return DEPTH_SLOT;
    if (Table2[b + 2] == key) return ALWAYS_SLOT;
    return MISS;
}

int TransTable::hasSecondHash(int i, std::uint64_t key) const {
    return Table2[transBase(i) + 2] == key ? ALWAYS_SLOT : MISS;
}

void TransTable::setNew(int i, int slot, int age) {
    const std::size_t b = transBase(i);
    const std::uint64_t ageBits = (static_cast<std::uint64_t>(age) & 7) << 57;
    if (slot == DEPTH_SLOT) {
        Table2[b + 1] = (Table2[b + 1] & mask3) | ageBits;
    } else if (slot == ALWAYS_SLOT) {
        // A hit in the always-replace slot from an older search moves up into the
        // depth-preferred slot, where it now counts as current.
        if (((Table2[b + 3] >> 57) & 7) != static_cast<std::uint64_t>(age & 7)) {
            Table2[b + 3] = (Table2[b + 3] & mask3) | ageBits;
            Table2[b] = Table2[b + 2];
            Table2[b + 1] = Table2[b + 3];
        }
    }
}

void TransTable::addPawnHash(int i, std::uint64_t key, int score, int whiteFiles, int blackFiles, Bitboard passed) {
    const std::size_t b = pawnBase(i);
    Table[b] = key;
    Table[b + 1] = signExtend(score);
    Table[b + 2] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(whiteFiles)) << 32 |
                   static_cast<std::uint32_t>(blackFiles);
    Table[b + 3] = passed;
    stored = true;
}

// A cache that has taken no store since it was made or cleared is all zeros already:
// its clear walks nothing. Otherwise the key words are cleared.
void TransTable::clearPawnHash() {
    if (!stored) return;
    for (std::size_t b = 0; b < Table.size(); b += 4) Table[b] = 0;
    stored = false;
}

void TransTable::addEvalHash(int i, std::uint64_t key, int score) {
    const std::size_t b = evalBase(i);
    Table3[b] = key;
    Table3[b + 1] = signExtend(score);
    stored = true;
}

void TransTable::clearEvalHash() {
    if (!stored) return;
    for (std::size_t b = 0; b < Table3.size(); b += 2) Table3[b] = 0;
    stored = false;
}

}  // namespace vexilo
