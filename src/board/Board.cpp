#include "board/Board.h"

#include <stdexcept>

#include "eval/Evaluation2.h"
#include "search/Engine.h"

namespace vexilo {

Board& Board::getInstance() {
    if (INSTANCE == nullptr) {
        // Code running inside the constructor sees no board yet (published() is empty);
        // asking for the instance from there would recurse.
        if (constructing) throw std::logic_error("board requested during its own construction");
        constructing = true;
        Board* board = new Board();
        constructing = false;
        INSTANCE = board;
    }
    return *INSTANCE;
}

Board::Board() : materialValues(MATERIAL_SIZE, 0) {
    // Class-wide tables first: the start array and the rotation maps.
    static constexpr std::array<int, 8> backRank{Global::wRook,  Global::wKnight, Global::wBishop, Global::wQueen,
                                                 Global::wKing,  Global::wBishop, Global::wKnight, Global::wRook};
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = s >> 3;
        // Black piece codes are the white ones plus 6, so one back rank serves both sides: square
        // 60 gets wKing + 6.
        init[s] = rank == 0   ? backRank[file]
                  : rank == 1 ? Global::wPawn
                  : rank == 6 ? Global::bPawn
                  : rank == 7 ? backRank[file] + 6
                              : Global::EMPTY;
    }
    // First index of diagonal k when all 15 are packed end to end: k = 7 starts at 7 * 8 / 2 = 28
    // and has 8 squares, so k = 8 starts at 64 - 7 * 8 / 2 = 36.
    const auto start = [](int k) { return k <= 7 ? k * (k + 1) / 2 : 64 - (15 - k) * (16 - k) / 2; };
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = s >> 3;
        // A quarter turn that makes each file contiguous: squares 0, 8 and 16 go to 7, 6 and 5.
        Convert[s] = 8 * file + 7 - rank;
        ShiftRank[s] = 8 * rank;
        ShiftFile[s] = 8 * (7 - file);
        ShiftL[s] = start(file + rank);
        ShiftR[s] = start(7 - file + rank);
    }
    // The order must match start(): diagonal 1 puts squares 8 and 1 at indexes 1 and 2, and
    // start(1) is 1.
    for (int k = 0, i = 0; k < 15; ++k)
        for (int f = k > 7 ? k - 7 : 0; f <= (k < 7 ? k : 7); ++f) L45Convert[i++] = 8 * (k - f) + f;
    for (int j = 0, i = 0; j < 15; ++j)
        for (int f = j < 7 ? 7 - j : 0; f <= (j > 7 ? 14 - j : 7); ++f) R45Convert[i++] = 8 * (f - 7 + j) + f;

    // 1-2. The king-move tables.
    Helper = &MoveHelper::getInstance();
    reversable = true;
    // 3. The board's own move-text keeper was made with the members (no board published yet).
    // 4. Distances.
    initQueenDist();
    // 5. Zobrist keys.
    setHash();
    // 6. The rotation scatter map (the square masks are compile-time constants).
    for (int j = 0; j < 64; ++j) R90Update[Convert[j]] = j;
    // 7. Magic tables.
    setBishopMasks();
    setBishopMagics();
    setRookMasks();
    setRookMagics();
    // Masks and magics must be set by now, since a row is indexed by masked occupancy times magic.
    populateBishopTables();
    populateRookTables();
    // 8. Repetition list.
    zorbistDepth = 1;
    lastReversableMove[0] = 1;
    lastReversableMove[1] = 1;
    // 9. Leaper tables.
    InitKnightMoveBoard(KnightMoveBoard);
    InitWhitePawnMoveBoard(WhitePawnMoveBoard);
    InitWhitePawnAttackBoard(WhitePawnAttackBoard);
    InitBlackPawnMoveBoard(BlackPawnMoveBoard);
    InitBlackPawnAttackBoard(BlackPawnAttackBoard);
    // 10. Material table and queen corrections.
    InitializeMaterialArray();
}

void Board::clearPosition() {
    materialKey = 0;
    materialAdjust = 0;
    numberWhiteQueens = numberBlackQueens = 0;
    wPieceNo = bPieceNo = 0;
    totalValue = 0;
    bitboard = whitepieces = blackpieces = 0;
    whitepawns = blackpawns = whiteknights = blackknights = whitebishops = blackbishops = 0;
    whiterooks = blackrooks = whitequeen = blackqueen = whiteking = blackking = 0;
    piece_in_square.fill(Global::EMPTY);
    passantW = NO_PASSANT_WHITE;
    passantB = NO_PASSANT_BLACK;
    hashValue = 0;
    pawnHash = 0;
}

// Entry 1 takes the current hashValue, so the key must be complete before this runs.
void Board::restartRepetition() {
    zorbistDepth = 1;
    zorbistHistory[1] = hashValue;
    iCurrentMovesDepth = 0;
}

void Board::newGame() {
    clearPosition();
    // Equal counts make ply() zero, so the per-ply histories fill from their start again.
    moveCount = baseCount = 0;
    drawCount = 0;
    // clearPosition leaves the rotated words as they were, so they are emptied here before any
    // piece is placed.
    Board45L = Board45R = Board90R = 0;
    turn = -1;
    bCastle = wCastle = Global::BOTH_CASTLE;
    for (int s = 0; s < 64; ++s) {
        if (init[s] == Global::EMPTY) continue;
        setBoard(s, init[s]);
        hashValue ^= pHash[s][init[s]];
    }
    // The modulo gives each en passant square its own slot: 16 to 23 map to 7, 8 and 0 to 5, and
    // the marker 51 for none takes slot 6. On the other side 40 to 47 leave slot 3 to the marker
    // 3.
    hashValue ^= bCastleHash[bCastle] ^ wCastleHash[wCastle] ^ passantHashW[passantW % 9] ^
                 passantHashB[passantB % 9];
    restartRepetition();
    Engine::resetHash();
    Evaluation2::clearEvalHash();
    Evaluation2::clearPawnHash();
    writer.reset();
}

void Board::initQueenDist() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            // The skipped pairs are those for which getQueenDistance returns 0. Their entries come
            // from the mirrored write, which a 0 stored here could overwrite.
            if ((a & 7) < (b & 7) || (a & 7) == (b & 7) || (a >> 3) == (b >> 3)) {
                const int d = getQueenDistance(a, b);
                queenDist[a][b] = d;
                queenDist[b][a] = d;
            }
        }
    }
}

// For the pairs it handles, the result is the larger of the file and rank differences: from 0 to
// 19, two diagonal steps reach 18 and one straight step makes 3.
int Board::getQueenDistance(int a, int b) const {
    const int fa = a & 7, ra = a >> 3, fb = b & 7, rb = b >> 3;
    if (ra == rb) return fa > fb ? fa - fb : fb - fa;
    if (fa == fb) return ra > rb ? ra - rb : rb - ra;
    if (fa > fb) return 0;
    // b lies to the right: walk diagonally toward it, then straight along the rest.
    const int fileDiff = fb - fa, rankDiff = rb > ra ? rb - ra : ra - rb;
    const int step = rb > ra ? 9 : -7;
    int steps = 0;
    int s = a;
    // The diagonal walk ends when the smaller difference is used up, so it cannot overshoot the
    // target or wrap round an edge.
    if (fileDiff >= rankDiff) {
        while ((s >> 3) != rb) {
            s += step;
            ++steps;
        }
        return steps + (fb - (s & 7));
    }
    while ((s & 7) != fb) {
        s += step;
        ++steps;
    }
    return steps + (rb > (s >> 3) ? rb - (s >> 3) : (s >> 3) - rb);
}

void Board::InitKnightMoveBoard(std::array<Bitboard, 64>& table) {
    static constexpr std::array<int, 8> jumps{-17, -15, -10, -6, 6, 10, 15, 17};
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7;
        Bitboard b = 0;
        for (int d : jumps) {
            const int t = s + d;
            if (t < 0 || t > 63) continue;
            // A jump can wrap round the edge and still land within 0 to 63: from square 1, d = 6
            // gives 7, six files away. These file tests leave 11, 16 and 18 for square 1.
            if (file <= 1 && (d == 6 || d == -10)) continue;
            if (file == 0 && (d == 15 || d == -17)) continue;
            if (file >= 6 && (d == -6 || d == 10)) continue;
            if (file == 7 && (d == 17 || d == -15)) continue;
            b |= Global::set_Mask[t];
        }
        table[s] = b;
    }
}

void Board::InitWhitePawnMoveBoard(std::array<Bitboard, 64>& table) {
    // Entries 56 to 63 keep their initial zero, as s + 8 would leave the board. Blocked pushes are
    // removed later, in getWPawnMoves.
    for (int s = 0; s <= 55; ++s) {
        table[s] = Global::set_Mask[s + 8];
        if (s >= 8 && s <= 15) table[s] |= Global::set_Mask[s + 16];
    }
}

void Board::InitWhitePawnAttackBoard(std::array<Bitboard, 64>& table) {
    // Squares 0 to 7 matter although no white pawn stands there: isWhiteAttacked reads this table
    // backwards, and for square 4 it needs 11 and 13 to find black pawns.
    for (int s = 0; s <= 55; ++s) {
        table[s] = 0;
        // Without the file tests a capture would wrap: 8 + 7 is 15, on the opposite edge.
        if ((s & 7) != 0) table[s] |= Global::set_Mask[s + 7];
        if ((s & 7) != 7) table[s] |= Global::set_Mask[s + 9];
    }
}

void Board::InitBlackPawnMoveBoard(std::array<Bitboard, 64>& table) {
    for (int s = 55; s >= 8; --s) {
        table[s] = Global::set_Mask[s - 8];
        if (s >= 48) table[s] |= Global::set_Mask[s - 16];
    }
}

void Board::InitBlackPawnAttackBoard(std::array<Bitboard, 64>& table) {
    // Starts at 63 rather than 55 because isBlackAttacked also asks about the last rank: for
    // square 60 it needs 51 and 53.
    for (int s = 63; s >= 8; --s) {
        table[s] = 0;
        if ((s & 7) != 0) table[s] |= Global::set_Mask[s - 9];
        if ((s & 7) != 7) table[s] |= Global::set_Mask[s - 7];
    }
}

}  // namespace vexilo
