#pragma once
// The static evaluator: scores the board in centipawns for the side named. All its
// state is class-wide and is rewritten by every computing evaluation in a fixed order:
// the term totals (Black's point of view), the attack bytes and pawn attack sets, the
// end-game coefficient, the king squares and zones and the pawn-file arrays. A cache hit or a drawn-material
// exit leaves them as the last computing evaluation left them (the exit sets material
// only), so the printout always shows that evaluation. Only getEval writes the totals.
//
// Attack byte (one per square and side, read as signed):
//    7      6       5      4       3     2    0
// +------+-------+------+-------+------+-------+
// | king | queen | rook | minor | pawn | count |
// +------+-------+------+-------+------+-------+
// Recording adds 1 to the whole byte (8-bit wrap) and then ORs the kind bit, so an
// eighth attack carries into bit 3; a square the king attacks reads negative.

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "board/Board.h"
#include "board/Global.h"
#include "board/MoveHelper.h"
#include "board/TransTable.h"
#include "eval/AttackBytes.h"

namespace vexilo {

struct EvalInspector;

namespace evalTables {
// Compile-time builders of the evaluator's square tables.
constexpr std::array<int, 64> flipRanks(const std::array<int, 64>& t) {
    std::array<int, 64> r{};
    for (int s = 0; s < 64; ++s) r[static_cast<std::size_t>(s)] = t[static_cast<std::size_t>(s ^ 56)];
    return r;
}
constexpr std::array<int, 64> byRank(const std::array<int, 8>& perRank) {
    std::array<int, 64> r{};
    for (int s = 0; s < 64; ++s) r[static_cast<std::size_t>(s)] = perRank[static_cast<std::size_t>(s >> 3)];
    return r;
}
// The squares where table t holds value.
constexpr std::uint64_t squaresOf(const std::array<int, 64>& t, int value) {
    std::uint64_t set = 0;
    for (int s = 0; s < 64; ++s)
        if (t[static_cast<std::size_t>(s)] == value) set |= std::uint64_t{1} << s;
    return set;
}
}  // namespace evalTables

class Evaluation2 {
public:
    // Sets the board reference; made once by start-up, after setUp.
    Evaluation2();

    // One-time class set-up: both caches at the current size settings, then the king
    // tables reference. The weight tables are compile-time constants.
    static void setUp();

    // The evaluation in centipawns for side (1 Black, anything else White for the tempo
    // and hung-piece choice; the sum is multiplied by side).
    static int getEval(int side);
    // The 20 term lines of the last computing evaluation and the board's total value.
    static void printEvalTerms();

    // Starts loading the evaluation-cache and pawn-cache entries of the board's current
    // position: made right after a move, so that an evaluation of the new position soon
    // after finds them in the processor's cache. Changes nothing. Always inlined, as
    // TransTable::prefetch is.
    [[gnu::always_inline]] static void prefetch() {
        if (chessBoard == nullptr || !EvalTable || !PawnTable) [[unlikely]]
            return;
        EvalTable->prefetch(EvalTable->index(chessBoard->hashValue));
        const std::uint64_t pawnKey = chessBoard->getPawnHash();
        if (pawnKey != 0) PawnTable->prefetch(PawnTable->index(pawnKey));
    }

    static void clearEvalHash();
    static void clearPawnHash();
    static void reSizeEvalHash();
    static void reSizePawnHash();

    // Whether no enemy pawn stands ahead of a pawn of side (-1 White, else Black) on
    // square, on its own or a neighbouring file. The square itself is not looked at.
    static bool isPassedPawn(int side, int square);

    // Attack-byte kind bits.
    static constexpr int COUNT_MASK = 7, PAWN_BIT = 8, MINOR_BIT = 16, ROOK_BIT = 32, QUEEN_BIT = 64,
                         KING_BIT = -128;
    // The bit numbers of the kinds, as planes of AttackBytes.
    static constexpr std::size_t PAWN_PLANE = AttackBytes::PAWN_PLANE, MINOR_PLANE = AttackBytes::MINOR_PLANE,
                                 ROOK_PLANE = AttackBytes::ROOK_PLANE, QUEEN_PLANE = AttackBytes::QUEEN_PLANE,
                                 KING_PLANE = AttackBytes::KING_PLANE;

    // Named weights.
    static constexpr int CONNECTED_PASSED_BONUS = 20, PROTECTED_PASSED_BONUS = 8, ISOLATED_PAWN = 10,
                         WEAK_PAWN = 10, WEAK_OPEN_PAWN = 4, DOUBLED_PAWN = 20, TRIPLE_PAWN = 50,
                         MOBILITY_BONUS = 1, BISHOP_MOBILITY = 4, ROOK_MOBILITY = 1, KNIGHT_MOBILITY = 4,
                         QUEEN_MOBILITY = 1, PAWN_MOBILITY = 2, CENTER_BONUS = 1, ROOK_OPEN = 20, ROOK_SEMI = 10,
                         ROOK_DOUBLED = 20, DOUBLED_ROOKS_7TH = 60, ROOK_IN_FRONT_QUEEN = 25,
                         ROOK_BEHIND_QUEEN = 12, ROOK_7TH_RANK = 35, QUEEN_ROOK_7TH_RANK = 100, HUNG_PENALTY = 30,
                         KING_PAWN_OPEN_FILE = 5, ENEMY_KING_PAWN_OPEN_FILE = 20, ENEMY_KING_PAWN_SEMI_OPEN = 8,
                         TEMPO_BONUS = 30, BACKRANK_MINOR = 20;

private:
    friend struct EvalInspector;

    using FileVals = std::array<std::uint8_t, 8>;

    // A byte read as the signed number the comparisons expect.
    static int signedByte(std::uint8_t b) { return static_cast<std::int8_t>(b); }
    // One attack of the given kind on square sq (0..63, from an attack set).
    static void addAttack(AttackBytes& bytes, int sq, int kindBit) { bytes.add(Bitboard{1} << sq, kindBit); }
    // Truncation toward zero; values beyond the 32-bit range become its nearest limit and
    // NaN becomes 0. Written as selects and limits, so it compiles without branches.
    static int truncate(double value) {
        const double number = value == value ? value : 0.0;
        const double low = number < -2147483648.0 ? -2147483648.0 : number;
        return static_cast<int>(low > 2147483647.0 ? 2147483647.0 : low);
    }
    // Shortest text that reads back as the same double, with a digit after the point.
    static std::string formatCoefficient(double value);
    static std::array<std::string, 20> termLines();

    // Hung pieces of the side named (30 for two, 60 for three or more; Black's negative).
    static int whiteHungPieces();
    static int blackHungPieces();
    template <bool White> static int hungPieces();

    // Pawn structure and passed pawns.
    static int getWhitePawnFile();
    static int getBlackPawnFile();
    static void bitToArrayWhitePawnFile(int word);
    static void bitToArrayBlackPawnFile(int word);
    static int getWPawnsScore2();
    static int getBPawnsScore2();
    static Bitboard getPassedPawnsBits();
    static int GetWhitePassedPawnScore(Bitboard passed);
    static int GetBlackPassedPawnScore(Bitboard passed);
    // Pawn words, structure score and passed set of the current pawns, from the pawn
    // cache where it holds them.
    static void setPawnStructure();
    // The colour twins' shared bodies; White selects the colour, every result is from
    // Black's point of view.
    template <bool White> static int pawnStructure();
    template <bool White> static int passedPawnScore(Bitboard passed);

    // ---- Piece, development, trap and king terms (EvaluationPieces.cpp, EvaluationKing.cpp) ----
    friend struct EvalTermsInspector;

    static void setDevelopmentBonus();
    static void setPawnAttack();
    static void setTrapPenalties();
    static int getWKnightEval();
    static int getBKnightEval();
    static int getWQueenEval();
    static int getBQueenEval();
    static int getWBishopEval();
    static int getBBishopEval();
    static int getWRookEval();
    static int getBRookEval();
    static void setWKingEval();
    static void setBKingEval();
    static int getKingSafetyWhite();
    static int getKingSafetyBlack();
    static int getEndGameKing();

    // What a castle state is worth to its side.
    static int castleStateValue(int state);
    // The colour twins share the bodies below; the White parameter picks the colour.
    // walkAttacks records one piece's attack set and its centre control and returns the
    // squares that count for mobility (empty or enemy; a knight's not guarded by an
    // enemy pawn).
    template <bool White, bool Knight>
    static int walkAttacks(Bitboard attacks, int kindBit);
    // The centre control of an attack set: centreArr summed over its squares.
    static int centreControl(Bitboard attacks) {
        return 5 * std::popcount(attacks & CENTRE_INNER) + std::popcount(attacks & CENTRE_RING);
    }
    template <bool White> static int knightTerm();
    template <bool White> static int queenTerm();
    template <bool White> static int bishopTerm();
    template <bool White> static int rookTerm();
    template <bool White> static void kingStep();
    template <bool White> static int kingSafety();

    static constexpr Bitboard FILE_A = 0x0101010101010101ULL, FILE_H = FILE_A << 7;
    // Centre squares: 5 on d4-e5, 1 on the ring c3-f6 around them.
    static constexpr std::array<int, 64> centreArr = [] {
        std::array<int, 64> t{};
        for (int s = 0; s < 64; ++s) {
            const int f = s & 7, r = s >> 3;
            const bool inner = (f == 3 || f == 4) && (r == 3 || r == 4);
            if (f >= 2 && f <= 5 && r >= 2 && r <= 5) t[static_cast<std::size_t>(s)] = inner ? 5 : 1;
        }
        return t;
    }();
    // The squares of centreArr worth 5 (d4-e5) and worth 1 (the ring).
    static constexpr Bitboard CENTRE_INNER = evalTables::squaresOf(centreArr, 5);
    static constexpr Bitboard CENTRE_RING = evalTables::squaresOf(centreArr, 1);
    // Knight square tables, a1 first; Black's is White's with the ranks flipped.
    static constexpr std::array<int, 64> wKnightVals{
        -2, -2, -2, -2, -2, -2, -2, -2,  //
        -2, 1,  1,  1,  1,  1,  1,  -2,  //
        -2, 1,  4,  4,  4,  4,  1,  -2,  //
        -2, 1,  5,  6,  6,  5,  1,  -2,  //
        -2, 1,  6,  8,  8,  6,  1,  -2,  //
        -2, 1,  6,  8,  8,  6,  1,  -2,  //
        -2, 1,  1,  1,  1,  1,  1,  -2,  //
        -2, -2, -2, -2, -2, -2, -2, -2};
    static constexpr std::array<int, 64> bKnightVals = evalTables::flipRanks(wKnightVals);

    // King safety: pawn shield by the pawn's rank, attack value by index, attacker-kind
    // pattern (bit 0 pawn, 1 minor, 2 rook, 3 queen, 4 king), the king square's own share.
    static constexpr std::array<int, 8> whitePawnProtection{0, 15, 8, 2, 1, 0, 0, 0};
    static constexpr std::array<int, 8> blackPawnProtection{0, 0, 0, 1, 2, 8, 15, 0};
    static constexpr std::array<int, 35> kingSafetyEval = [] {
        std::array<int, 35> t{0, 2, 3, 6, 12, 18, 25, 37, 50};
        for (std::size_t i = 9; i < t.size(); ++i) t[i] = i <= 30 ? 75 + 25 * static_cast<int>(i - 9) : 600;
        return t;
    }();
    static constexpr std::array<int, 32> TABLE{0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 2, 3, 3, 3,
                                               0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3};
    static constexpr std::array<int, 64> wKingAttackVal = [] {
        std::array<int, 64> t{};
        constexpr std::array<int, 3> inner{0, 1, 3}, edge{2, 2, 4};
        for (int s = 0; s < 64; ++s) {
            const int f = s & 7, r = s >> 3;
            const bool side = f == 0 || f == 7;
            t[static_cast<std::size_t>(s)] = r > 2 ? 4 : (side ? edge : inner)[static_cast<std::size_t>(r)];
        }
        return t;
    }();
    static constexpr std::array<int, 64> bKingAttackVal = evalTables::flipRanks(wKingAttackVal);
    // End-game king: -2 on the edge, 1, 4 and 8 ring by ring toward the centre.
    static constexpr std::array<int, 64> kingVals = [] {
        std::array<int, 64> t{};
        constexpr std::array<int, 4> ring{-2, 1, 4, 8};
        for (int s = 0; s < 64; ++s) {
            const int f = s & 7, r = s >> 3;
            const int fileEdge = f < 7 - f ? f : 7 - f, rankEdge = r < 7 - r ? r : 7 - r;
            const int fromEdge = fileEdge < rankEdge ? fileEdge : rankEdge;
            t[static_cast<std::size_t>(s)] = ring[static_cast<std::size_t>(fromEdge)];
        }
        return t;
    }();
    // ---- end of the piece and king terms ----

    // Pawn tables by rank index (rank 1 = 0).
    static constexpr std::array<int, 8> wPassedPawnBonus{0, 7, 13, 17, 25, 38, 80, 0};
    static constexpr std::array<int, 8> wPassedPawnBonusEndGame{0, 15, 23, 35, 47, 90, 200, 0};
    static constexpr std::array<int, 8> bPassedPawnBonus{0, 80, 38, 25, 17, 13, 7, 0};
    static constexpr std::array<int, 8> bPassedPawnBonusEndGame{0, 200, 90, 47, 35, 23, 15, 0};
    // Pawn square tables, a1 first; Black's is White's with the ranks flipped.
    static constexpr std::array<int, 64> wPawnVals{
        0,  0,  0,  0,   0,   0,  0,  0,   //
        0,  0,  0,  -10, -10, 0,  0,  0,   //
        1,  1,  1,  10,  10,  1,  1,  1,   //
        3,  3,  3,  13,  13,  3,  3,  3,   //
        6,  6,  6,  13,  13,  6,  6,  6,   //
        10, 10, 10, 20,  20,  10, 10, 10,  //
        10, 10, 10, 20,  20,  10, 10, 10,  //
        0,  0,  0,  0,   0,   0,  0,  0};
    static constexpr std::array<int, 64> bPawnVals = evalTables::flipRanks(wPawnVals);
    static constexpr std::array<int, 64> wPawnEnemyKingTropism = evalTables::byRank({0, 1, 3, 5, 8, 15, 30, 0});
    static constexpr std::array<int, 64> bPawnEnemyKingTropism = evalTables::flipRanks(wPawnEnemyKingTropism);

    // Class-wide references.
    constinit static inline Board* chessBoard = nullptr;
    constinit static inline std::unique_ptr<TransTable> PawnTable{};
    constinit static inline std::unique_ptr<TransTable> EvalTable{};
    constinit static inline MoveHelper* Helper = nullptr;

    // Term totals, Black's point of view except finalScore.
    constinit static inline int finalScore = 0;
    constinit static inline int material = 0;
    constinit static inline int pawnScore = 0;
    constinit static inline int passScore = 0;
    constinit static inline int weakAttackScore = 0;
    constinit static inline int hungPenalty = 0;
    constinit static inline int centre = 0;
    constinit static inline int mobility = 0;
    constinit static inline int develop = 0;
    constinit static inline int castle = 0;
    constinit static inline int trapped = 0;
    constinit static inline int wkingSafety = 0;
    constinit static inline int bkingSafety = 0;
    constinit static inline int endKingSafety = 0;
    constinit static inline int tempo = 0;
    constinit static inline int bishopEval = 0;
    constinit static inline int knightEval = 0;
    constinit static inline int queenEval = 0;
    constinit static inline int rookEval = 0;

    constinit static inline double endGameCoefficient = 0.0;
    constinit static inline AttackBytes WB{};
    constinit static inline AttackBytes BB{};
    constinit static inline FileVals wPawnFileVals{};
    constinit static inline FileVals bPawnFileVals{};
    // Squares attacked by White's and by Black's pawns, from the pawn attack step.
    constinit static inline Bitboard whitePawnAttacks = 0;
    constinit static inline Bitboard blackPawnAttacks = 0;
    // Passed pawns of both colours, from the pawn step.
    constinit static inline Bitboard passedPawns = 0;
    constinit static inline int wKingPos = 0;
    constinit static inline int bKingPos = 0;
    constinit static inline Bitboard whiteKingZone = 0;
    constinit static inline Bitboard blackKingZone = 0;
    constinit static inline int noWhitePawns = 0;
    constinit static inline int noBlackPawns = 0;
};

}  // namespace vexilo
