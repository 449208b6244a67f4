// Offline search for the rook and bishop magic multipliers used by the engine.
//
// Build and run:
//   g++ -O2 -std=c++20 -o find_magics tools/find_magics.cpp && ./find_magics
//
// The search is deterministic (fixed-seed std::mt19937_64), so every run prints
// the same two tables. A multiplier is accepted only if it maps the 2^n subsets
// of its square's relevant mask one to one onto the indexes 0 .. 2^n - 1, which
// is stronger than the usual "no destructive collision" requirement. After the
// search every entry (the pinned ones included) is re-checked exhaustively, and
// table lookups are compared with a plain ray walk for every subset.

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <vector>

using Bitboard = std::uint64_t;

namespace {

constexpr std::uint64_t SEED = 0x5645584C4F4D4147ull;

constexpr int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BISHOP_DIRS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Attack set of a slider on `sq` given the blockers in `occ`, walking each ray
// until it leaves the board or hits a blocker (the blocker square included).
Bitboard ray_attacks(int sq, Bitboard occ, bool rook) {
    const auto& dirs = rook ? ROOK_DIRS : BISHOP_DIRS;
    Bitboard att = 0;
    for (const auto& d : dirs) {
        int f = sq % 8 + d[0];
        int r = sq / 8 + d[1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            const Bitboard b = Bitboard{1} << (8 * r + f);
            att |= b;
            if (occ & b) break;
            f += d[0];
            r += d[1];
        }
    }
    return att;
}

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = 0x8080808080808080ull;
constexpr Bitboard RANK_1 = 0x00000000000000FFull;
constexpr Bitboard RANK_8 = 0xFF00000000000000ull;

Bitboard rook_mask(int sq) {
    Bitboard m = ray_attacks(sq, 0, true);
    const int f = sq % 8, r = sq / 8;
    if (f != 7) m &= ~FILE_H;
    if (f != 0) m &= ~FILE_A;
    if (r != 0) m &= ~RANK_1;
    if (r != 7) m &= ~RANK_8;
    return m;
}

Bitboard bishop_mask(int sq) { return ray_attacks(sq, 0, false) & 0x007E7E7E7E7E7E00ull; }

Bitboard relevant_mask(int sq, bool rook) { return rook ? rook_mask(sq) : bishop_mask(sq); }

unsigned index_of(Bitboard subset, Bitboard magic, int bits) {
    return static_cast<unsigned>((subset * magic) >> (64 - bits));
}

// Every subset of the mask, in carry-rippler order (starting with the empty set).
std::vector<Bitboard> subsets_of(Bitboard mask) {
    std::vector<Bitboard> out;
    out.reserve(std::size_t{1} << std::popcount(mask));
    Bitboard x = 0;
    do {
        out.push_back(x);
        x = (x - mask) & mask;
    } while (x != 0);
    return out;
}

// True if `magic` sends the subsets onto 0 .. 2^bits - 1 one to one. With
// exactly 2^bits subsets, "no two share an index" is the same as a bijection.
// `stamp` is scratch space of size 2^bits; `epoch` lets it be reused without
// clearing.
bool one_to_one(const std::vector<Bitboard>& subs, Bitboard magic, int bits,
                std::vector<std::uint32_t>& stamp, std::uint32_t& epoch) {
    ++epoch;
    for (const Bitboard x : subs) {
        const unsigned i = index_of(x, magic, bits);
        if (stamp[i] == epoch) return false;
        stamp[i] = epoch;
    }
    return true;
}

struct Pinned {
    int sq;
    Bitboard magic;
};

constexpr Pinned ROOK_PINNED[] = {
    {0, 0x0080001020400080ull},  {7, 0x0080002040800100ull},  {27, 0x0000080080100080ull},
    {36, 0x0000040080800800ull}, {56, 0x0000102040800101ull}, {63, 0x0000002040810402ull},
};
constexpr Pinned BISHOP_PINNED[] = {
    {0, 0x0002020202020200ull},  {7, 0x0000104104104000ull},  {27, 0x0000404004010200ull},
    {36, 0x0000404040040100ull}, {56, 0x0000104104104000ull}, {63, 0x0002020202020200ull},
};

struct SearchStats {
    std::uint64_t candidates = 0;
};

// Random search with sparse candidates. The mask bits have to spread over the
// top `bits` bits of the product, so candidates whose product with the full
// mask leaves that window mostly empty are skipped before the exhaustive check.
Bitboard search_square(int sq, bool rook, std::mt19937_64& rng, SearchStats& stats) {
    const Bitboard mask = relevant_mask(sq, rook);
    const int bits = std::popcount(mask);
    const auto subs = subsets_of(mask);
    std::vector<std::uint32_t> stamp(std::size_t{1} << bits, 0);
    std::uint32_t epoch = 0;
    for (;;) {
        const Bitboard k = rng() & rng() & rng();
        ++stats.candidates;
        if (std::popcount((mask * k) >> (64 - bits)) < bits - 2) continue;
        if (one_to_one(subs, k, bits, stamp, epoch)) return k;
    }
}

// Exhaustive check of one table: every entry one to one, and the index lookup
// reproduces the ray walk for every subset of the mask as well as for a batch
// of random full-board occupancies (bits outside the mask must not matter).
bool verify(const std::array<Bitboard, 64>& magics, bool rook, std::mt19937_64& rng) {
    bool ok = true;
    for (int sq = 0; sq < 64; ++sq) {
        const Bitboard mask = relevant_mask(sq, rook);
        const int bits = std::popcount(mask);
        const auto subs = subsets_of(mask);
        std::vector<std::uint32_t> stamp(std::size_t{1} << bits, 0);
        std::uint32_t epoch = 0;
        if (!one_to_one(subs, magics[sq], bits, stamp, epoch)) {
            std::fprintf(stderr, "%s square %d: 0x%016llX is NOT one to one\n",
                         rook ? "rook" : "bishop", sq,
                         static_cast<unsigned long long>(magics[sq]));
            ok = false;
            continue;
        }
        std::vector<Bitboard> table(std::size_t{1} << bits, 0);
        for (const Bitboard x : subs) table[index_of(x, magics[sq], bits)] = ray_attacks(sq, x, rook);
        for (const Bitboard x : subs) {
            if (table[index_of(x, magics[sq], bits)] != ray_attacks(sq, x, rook)) {
                std::fprintf(stderr, "%s square %d: lookup differs from ray walk\n",
                             rook ? "rook" : "bishop", sq);
                ok = false;
                break;
            }
        }
        for (int t = 0; t < 4096; ++t) {
            const Bitboard occ = rng() & rng();
            if (table[index_of(occ & mask, magics[sq], bits)] != ray_attacks(sq, occ, rook)) {
                std::fprintf(stderr, "%s square %d: full-board lookup differs from ray walk\n",
                             rook ? "rook" : "bishop", sq);
                ok = false;
                break;
            }
        }
    }
    return ok;
}

void print_table(const char* name, const std::array<Bitboard, 64>& magics) {
    std::printf("inline constexpr std::array<std::uint64_t, 64> %s = {\n", name);
    for (int sq = 0; sq < 64; sq += 4) {
        std::printf("   ");
        for (int j = 0; j < 4; ++j)
            std::printf(" 0x%016llXull,", static_cast<unsigned long long>(magics[sq + j]));
        std::printf("\n");
    }
    std::printf("};\n");
}

}  // namespace

int main() {
    // Sanity checks on the mask definition and index widths.
    if (rook_mask(0) != 0x000101010101017Eull || rook_mask(27) != 0x0008080876080800ull ||
        bishop_mask(0) != 0x0040201008040200ull || bishop_mask(63) != 0x0040201008040200ull ||
        bishop_mask(27) != 0x0040221400142200ull) {
        std::fprintf(stderr, "mask definition mismatch\n");
        return 1;
    }

    std::mt19937_64 rng(SEED);
    std::array<Bitboard, 64> rook{}, bishop{};
    std::array<bool, 64> rook_fixed{}, bishop_fixed{};
    for (const auto& p : ROOK_PINNED) rook[p.sq] = p.magic, rook_fixed[p.sq] = true;
    for (const auto& p : BISHOP_PINNED) bishop[p.sq] = p.magic, bishop_fixed[p.sq] = true;

    // Check the pinned multipliers before searching for the rest.
    bool pinned_ok = true;
    for (int pass = 0; pass < 2; ++pass) {
        const bool is_rook = pass == 0;
        for (const auto& p : is_rook ? std::span<const Pinned>(ROOK_PINNED) : std::span<const Pinned>(BISHOP_PINNED)) {
            const Bitboard mask = relevant_mask(p.sq, is_rook);
            const int bits = std::popcount(mask);
            std::vector<std::uint32_t> stamp(std::size_t{1} << bits, 0);
            std::uint32_t epoch = 0;
            const bool ok = one_to_one(subsets_of(mask), p.magic, bits, stamp, epoch);
            std::fprintf(stderr, "pinned %s %2d 0x%016llX: %s\n", is_rook ? "rook  " : "bishop", p.sq,
                         static_cast<unsigned long long>(p.magic), ok ? "one to one" : "NOT one to one");
            pinned_ok &= ok;
        }
    }

    const auto t0 = std::chrono::steady_clock::now();
    SearchStats stats;
    for (int sq = 0; sq < 64; ++sq) {
        if (!bishop_fixed[sq]) bishop[sq] = search_square(sq, false, rng, stats);
    }
    for (int sq = 0; sq < 64; ++sq) {
        if (!rook_fixed[sq]) rook[sq] = search_square(sq, true, rng, stats);
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double secs = std::chrono::duration<double>(t1 - t0).count();
    std::fprintf(stderr, "search: %.2f s, %llu candidates\n", secs,
                 static_cast<unsigned long long>(stats.candidates));

    const bool ok = verify(rook, true, rng) && verify(bishop, false, rng);
    std::fprintf(stderr, "verification: %s\n", ok ? "all 128 entries one to one, lookups match ray walk" : "FAILED");

    print_table("ROOK_MAGICS", rook);
    std::printf("\n");
    print_table("BISHOP_MAGICS", bishop);
    return ok && pinned_ok ? 0 : 1;
}
