#pragma once
// Process-wide constants shared by the board, the evaluator and the searcher:
// piece codes and per-piece tables, castle states, move types, square masks and
// rays, and the three hash-table size settings (the only members that change).
// Every table is computed at compile time; nothing here is written after start-up
// except the size settings, which only option handling changes.

#include <array>
#include <cstdint>

namespace vexilo {

using Bitboard = std::uint64_t;

namespace masks {
// Compile-time builders of the square tables below.
using Table = std::array<Bitboard, 64>;
constexpr int fileOf(int s) { return s & 7; }
constexpr int rankOf(int s) { return s >> 3; }

constexpr Table ray(int step, bool stopOnFileA, bool stopOnFileH) {
    Table t{};
    for (int s = 0; s < 64; ++s) {
        for (int q = s + step; q >= 0 && q <= 63; q += step) {
            if (stopOnFileA && fileOf(q) == 0) break;
            if (stopOnFileH && fileOf(q) == 7) break;
            t[s] |= Bitboard{1} << q;
        }
    }
    return t;
}
constexpr std::array<Bitboard, 8> lines(bool files) {
    std::array<Bitboard, 8> t{};
    for (int s = 0; s < 64; ++s) t[files ? fileOf(s) : rankOf(s)] |= Bitboard{1} << s;
    return t;
}
constexpr std::array<int, 64> squareTable(int (*f)(int)) {
    std::array<int, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = f(s);
    return t;
}
constexpr std::array<Bitboard, 15> diagonals(bool anti) {
    std::array<Bitboard, 15> t{};
    for (int s = 0; s < 64; ++s) t[anti ? fileOf(s) + rankOf(s) : fileOf(s) - rankOf(s) + 7] |= Bitboard{1} << s;
    return t;
}
constexpr Table passedPawnMasks(bool white) {
    const Table up = ray(8, false, false), down = ray(-8, false, false);
    const Table& r = white ? up : down;
    Table t{};
    for (int s = 0; s < 64; ++s) {
        if (white ? s < 8 : s > 55) continue;
        t[s] = r[s];
        if (fileOf(s) != 0) t[s] |= r[s - 1];
        if (fileOf(s) != 7) t[s] |= r[s + 1];
    }
    return t;
}
constexpr std::array<Bitboard, 8> kingMasks(int lowRank) {
    std::array<Bitboard, 8> t{};
    for (int f = 0; f < 8; ++f) {
        const int c = f < 1 ? 1 : (f > 6 ? 6 : f);
        for (int r = lowRank; r < lowRank + 3; ++r)
            for (int x = c - 1; x <= c + 1; ++x) t[f] |= Bitboard{1} << (8 * r + x);
    }
    return t;
}
constexpr int absInt(int x) { return x < 0 ? -x : x; }

}  // namespace masks

class Global {
public:
    Global() = delete;

    // Piece codes: a black piece is the white code plus 6; the code modulo 6 is the kind.
    static constexpr int wRook = 0, wKnight = 1, wBishop = 2, wQueen = 3, wKing = 4, wPawn = 5;
    static constexpr int bRook = 6, bKnight = 7, bBishop = 8, bQueen = 9, bKing = 10, bPawn = 11;
    static constexpr int EMPTY = -1;

    static constexpr std::array<int, 12> values{500, 325, 325, 900, 2000, 100, 500, 325, 325, 900, 2000, 100};
    // Capture-ordering rank of a capturing piece: cheaper attackers rank higher.
    static constexpr std::array<int, 12> invValues{2, 3, 3, 1, 0, 4, 2, 3, 3, 1, 0, 4};
    static constexpr std::array<bool, 12> slides{true, false, true, true, false, false,
                                                 true, false, true, true, false, false};

    // Castle states; a side may castle while its state is 2 or more.
    static constexpr int NO_CASTLE = 0, CASTLED = 1, SHORT_CASTLE = 2, LONG_CASTLE = 4, BOTH_CASTLE = 6;

    // Move types (SHORT_CASTLE and LONG_CASTLE share the castle-state values).
    static constexpr int ORDINARY_MOVE = 0, EN_PASSANT_CAP = 1, PROMO_Q = 3, PROMO_N = 5, PROMO_R = 6,
                         PROMO_B = 7, DOUBLE_PAWN_WHITE = 8, DOUBLE_PAWN_BLACK = 9;

    // Weight of each piece in the material key (mixed radix, see Board::materialKey).
    static constexpr std::array<int, 12> materialOffset{1, 81, 9, 729, 0, 2916, 3, 243, 27, 1458, 0, 26244};
    static constexpr int materialDraw = 999999;

    // Hash-table sizes in entries; options overwrite them.
    static inline int HASHSIZE = 262144;
    static inline int PawnHASHSIZE = 174762;
    static inline int EvalHASHSIZE = 349524;

    using Table = masks::Table;
    static constexpr Table set_Mask = [] {
        Table t{};
        for (int s = 0; s < 64; ++s) t[s] = Bitboard{1} << s;
        return t;
    }();
    // Rays from a square to the board's edge, the square itself excluded.
    static constexpr Table plus9 = masks::ray(9, true, false);
    static constexpr Table plus7 = masks::ray(7, false, true);
    static constexpr Table plus8 = masks::ray(8, false, false);
    static constexpr Table plus1 = masks::ray(1, true, false);
    static constexpr Table minus8 = masks::ray(-8, false, false);

    static constexpr std::array<Bitboard, 8> fileMasks = masks::lines(true);
    static constexpr std::array<Bitboard, 8> rankMasks = masks::lines(false);

    // Diag1 runs from the a8 side toward h1 (file + rank constant), Diag2 from a1 toward h8.
    static constexpr std::array<int, 64> Diag1Groups = masks::squareTable([](int s) { return masks::fileOf(s) + masks::rankOf(s); });
    static constexpr std::array<int, 64> Diag2Groups = masks::squareTable([](int s) { return masks::fileOf(s) - masks::rankOf(s) + 7; });
    static constexpr std::array<Bitboard, 15> diag1Masks = masks::diagonals(true);
    static constexpr std::array<Bitboard, 15> diag2Masks = masks::diagonals(false);
    static constexpr std::array<int, 64> Diag1Length =
        masks::squareTable([](int s) { return 8 - masks::absInt(masks::fileOf(s) + masks::rankOf(s) - 7); });
    static constexpr std::array<int, 64> Diag2Length =
        masks::squareTable([](int s) { return 8 - masks::absInt(masks::fileOf(s) - masks::rankOf(s)); });

    static constexpr Table whitePassedPawnMasks = masks::passedPawnMasks(true);
    static constexpr Table blackPassedPawnMasks = masks::passedPawnMasks(false);

    // 3 x 3 king blocks on the home ranks; files a/b and g/h share a block.
    static constexpr std::array<Bitboard, 8> wKingMask = masks::kingMasks(0);
    static constexpr std::array<Bitboard, 8> bKingMask = masks::kingMasks(5);

    // Corner squares where a rook is trapped by its own king: [0] queen side, [1] king side.
    static constexpr std::array<Bitboard, 2> wRookTrap{0x0000000000000303ULL, 0x000000000000C0C0ULL};
    static constexpr std::array<Bitboard, 2> bRookTrap{0x0303000000000000ULL, 0xC0C0000000000000ULL};
};

}  // namespace vexilo
