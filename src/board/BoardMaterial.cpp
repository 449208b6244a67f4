/*
 * Scores material through a table with one entry for each normal combination of pieces, indexed by
 * the key that put and remove keep up to date. InitializeMaterialArray fills it ahead of time with
 * either a draw mark or a balance corrected for known imbalances. Scores count Black minus White,
 * so a plus favours Black. GetRawMaterialScore reads the table or counts the pieces when the key
 * lies outside it, and GetMaterialScore turns draws into 0 and applies the side.
 */
#include <bit>

#include "board/Board.h"

namespace vexilo {

namespace {

// The field order matters: InitializeMaterialArray and GetRawMaterialScore fill this by position,
// as pawns, knights, bishops, rooks, queens.
struct SideMaterial {
    int pawns, knights, bishops, rooks, queens;
    int minors() const { return knights + bishops; }
    bool minorsOnly() const { return pawns == 0 && rooks == 0 && queens == 0; }
};

// Sets of material scored as a draw, whichever colour holds which side.
bool drawnPair(const SideMaterial& x, const SideMaterial& y) {
    // Exactly two knights against minor pieces only, at most two and not the bishop pair.
    if (x.minorsOnly() && x.knights == 2 && x.bishops == 0 && y.minorsOnly() && y.minors() <= 2 &&
        y.bishops != 2)
        return true;
    // A single pawn against a single minor piece.
    if (x.pawns == 1 && x.minors() == 0 && x.rooks == 0 && x.queens == 0 && y.minorsOnly() && y.minors() == 1)
        return true;
    // Bishop and knight, or two knights, against a single minor piece or a single rook.
    if (x.minorsOnly() && ((x.bishops == 1 && x.knights == 1) || (x.knights == 2 && x.bishops == 0))) {
        // x has two minor pieces here, so this covers pairs that the one-minor-each test in drawn
        // does not reach.
        if (y.minorsOnly() && y.minors() == 1) return true;
        if (y.rooks == 1 && y.pawns == 0 && y.queens == 0 && y.minors() == 0) return true;
    }
    return false;
}

// The first test covers bare kings and at most one minor piece each. drawnPair looks at its sides
// in one direction only, so it is asked both ways round.
bool drawn(const SideMaterial& w, const SideMaterial& b) {
    if (w.minorsOnly() && b.minorsOnly() && w.minors() <= 1 && b.minors() <= 1) return true;
    return drawnPair(w, b) || drawnPair(b, w);
}

int balance(const SideMaterial& w, const SideMaterial& b) {
    const auto& v = Global::values;
    return v[Global::bRook] * b.rooks - v[Global::wRook] * w.rooks + v[Global::bBishop] * b.bishops -
           v[Global::wBishop] * w.bishops + v[Global::bKnight] * b.knights - v[Global::wKnight] * w.knights +
           v[Global::bQueen] * b.queens - v[Global::wQueen] * w.queens + v[Global::bPawn] * b.pawns -
           v[Global::wPawn] * w.pawns;
}

// Adds fixed corrections to the balance. The groups are independent and can add up, while the two
// branches within a group exclude each other. Corrections in White's favour are subtracted.
int setValue(const SideMaterial& w, const SideMaterial& b) {
    int value = balance(w, b);
    const int wm = w.minors(), bm = b.minors();
    // The bishop pair counts only when the other side lacks it; if both have two bishops, nothing
    // changes.
    if (w.bishops == 2 && b.bishops != 2) value -= 50;
    if (b.bishops == 2 && w.bishops != 2) value += 50;
    // Three or more extra pawns against more minor pieces favours the side with the pieces: White
    // three pawns up and Black a knight up adds 75 for Black.
    if (w.pawns - b.pawns >= 3 && bm > wm)
        value += 75;
    else if (b.pawns - w.pawns >= 3 && wm > bm)
        value -= 75;
    // A rook and at least one extra pawn against two extra minor pieces moves 25 towards the side
    // with the minor pieces.
    if (w.pawns > b.pawns && w.rooks - b.rooks == 1 && bm == wm + 2)
        value += 25;
    else if (b.pawns > w.pawns && b.rooks - w.rooks == 1 && wm == bm + 2)
        value -= 25;
    // A queen against exactly a rook, a minor piece and a pawn moves 75 towards the side with the
    // queen.
    if (w.queens - b.queens == 1 && b.rooks - w.rooks == 1 && bm - wm == 1 && b.pawns - w.pawns == 1)
        value -= 75;
    else if (b.queens - w.queens == 1 && w.rooks - b.rooks == 1 && wm - bm == 1 && w.pawns - b.pawns == 1)
        value += 75;
    return value;
}

}  // namespace

void Board::InitializeMaterialArray() {
    // Two queens of a colour read as other material in the key; these repair the balance.
    const auto& v = Global::values;
    // The first index is White's queen count and the second is Black's. setQueenCount picks the
    // entry, and GetRawMaterialScore adds it to the table value.
    QueenMaterialAdjustArray[2][0] = -2 * v[Global::wQueen] - v[Global::bQueen];
    QueenMaterialAdjustArray[2][1] = v[Global::wPawn] - v[Global::wQueen];
    QueenMaterialAdjustArray[2][2] = v[Global::wPawn] - v[Global::bQueen];
    QueenMaterialAdjustArray[1][2] = v[Global::wPawn] + 2 * v[Global::bQueen];
    QueenMaterialAdjustArray[0][2] = v[Global::wPawn] + 2 * v[Global::bQueen];

    const auto& o = Global::materialOffset;
    for (int wr = 0; wr <= 2; ++wr)
        for (int br = 0; br <= 2; ++br)
            for (int wb = 0; wb <= 2; ++wb)
                for (int bb = 0; bb <= 2; ++bb)
                    for (int wn = 0; wn <= 2; ++wn)
                        for (int bn = 0; bn <= 2; ++bn)
                            for (int wq = 0; wq <= 1; ++wq)
                                for (int bq = 0; bq <= 1; ++bq)
                                    for (int wp = 0; wp <= 8; ++wp)
                                        for (int bp = 0; bp <= 8; ++bp) {
                                            const SideMaterial w{wp, wn, wb, wr, wq}, b{bp, bn, bb, br, bq};
                                            // The key is the sum of count times offset, the same
                                            // sum that put and remove build piece by piece, so a
                                            // position reaches its entry without any counting.
                                            const int key = wr * o[Global::wRook] + br * o[Global::bRook] +
                                                            wb * o[Global::wBishop] + bb * o[Global::bBishop] +
                                                            wn * o[Global::wKnight] + bn * o[Global::bKnight] +
                                                            wq * o[Global::wQueen] + bq * o[Global::bQueen] +
                                                            wp * o[Global::wPawn] + bp * o[Global::bPawn];
                                            // A drawn combination stores the mark materialDraw in
                                            // place of a score, so callers must test for it before
                                            // using the value as a number.
                                            materialValues[key] = drawn(w, b) ? Global::materialDraw : setValue(w, b);
                                        }
}

int Board::GetRawMaterialScore() const {
    if (materialKey < 0 || materialKey >= MATERIAL_SIZE) {
        // More material than play from the start position can produce (only a FEN
        // gets here): the plain balance, never a draw.
        const auto count = [](Bitboard b) { return std::popcount(b); };
        const SideMaterial w{count(whitepawns), count(whiteknights), count(whitebishops), count(whiterooks),
                             count(whitequeen)};
        const SideMaterial b{count(blackpawns), count(blackknights), count(blackbishops), count(blackrooks),
                             count(blackqueen)};
        // Queens are counted directly here, so materialAdjust is not added; the imbalance
        // corrections of setValue are left out too.
        return balance(w, b);
    }
    return materialValues[materialKey] + materialAdjust;
}

int Board::GetMaterialScore(int side) const {
    // The range is tested first so that a key outside the table is never used as an index. The
    // draw mark must be caught here, because GetRawMaterialScore would pass it on as a score.
    if (materialKey >= 0 && materialKey < MATERIAL_SIZE && materialValues[materialKey] == Global::materialDraw)
        return 0;
    // The raw score is from Black's view, so side is 1 for Black and -1 for White, as with turn.
    return side * GetRawMaterialScore();
}

}  // namespace vexilo
