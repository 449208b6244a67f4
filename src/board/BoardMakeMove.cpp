#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "board/Board.h"

namespace vexilo {

namespace {

// Indexed by piece code, so the order must match the codes: white sets at 0 to 5, black sets at 6
// to 11. The tests for piece < 6 depend on the same split.
constexpr std::array<Bitboard Board::*, 12> PIECE_SETS{
    &Board::whiterooks, &Board::whiteknights, &Board::whitebishops, &Board::whitequeen,
    &Board::whiteking,  &Board::whitepawns,   &Board::blackrooks,   &Board::blackknights,
    &Board::blackbishops, &Board::blackqueen, &Board::blackking,    &Board::blackpawns};

// Piece codes as bit sets, so a kind test is a shift rather than a table read.
constexpr unsigned QUEENS = 1u << Global::wQueen | 1u << Global::bQueen;
constexpr unsigned KINGS = 1u << Global::wKing | 1u << Global::bKing;
constexpr unsigned PAWNS = 1u << Global::wPawn | 1u << Global::bPawn;
constexpr unsigned ROOKS = 1u << Global::wRook | 1u << Global::bRook;
constexpr bool is(unsigned kinds, int piece) { return (kinds >> piece) & 1u; }
constexpr Bitboard bit(int square) { return Bitboard{1} << square; }

// Kept out of line and marked cold so that the throwing code does not burden the move functions
// that call it.
[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* what) { throw std::out_of_range(what); }

// The piece a promotion of each type creates, as an offset from the pawn's code.
constexpr int promotionOffset(int type) {
    // The offsets hold for both colours because their codes run in the same order. A pawn with
    // code 5 gives queen 3, knight 1, rook 0 and bishop 2.
    switch (type) {
        case Global::PROMO_Q: return 2;
        case Global::PROMO_N: return 4;
        case Global::PROMO_R: return 5;
        default: return 3;  // PROMO_B
    }
}

}  // namespace

[[gnu::always_inline]] inline Bitboard& Board::pieceSet(int piece) { return this->*PIECE_SETS[piece]; }

inline void Board::setQueenCount(int white, int black) {
    numberWhiteQueens = white;
    numberBlackQueens = black;
    // Three or more queens of a colour need no correction: counts past the table read row 7.
    materialAdjust = QueenMaterialAdjustArray[white < 7 ? white : 7][black < 7 ? black : 7];
}

[[gnu::always_inline]] inline void Board::put(int square, int piece) {
    const Bitboard b = bit(square);
    bitboard |= b;
    piece_in_square[square] = piece;
    if (piece < 6) {
        ++wPieceNo;
        whitepieces |= b;
    } else {
        ++bPieceNo;
        blackpieces |= b;
    }
    pieceSet(piece) |= b;
    if (!is(KINGS, piece)) {
        materialKey += Global::materialOffset[piece];
        totalValue += Global::values[piece];
    }
    if (is(QUEENS, piece))
        setQueenCount(numberWhiteQueens + (piece < 6 ? 1 : 0), numberBlackQueens + (piece < 6 ? 0 : 1));
    if (is(PAWNS, piece)) pawnHash ^= pHash[square][piece];
}

[[gnu::always_inline]] inline void Board::remove(int square) {
    const int piece = piece_in_square[square];
    const Bitboard b = bit(square);
    bitboard ^= b;
    if (piece < 6) {
        --wPieceNo;
        whitepieces ^= b;
    } else {
        --bPieceNo;
        blackpieces ^= b;
    }
    pieceSet(piece) ^= b;
    if (!is(KINGS, piece)) {
        materialKey -= Global::materialOffset[piece];
        totalValue -= Global::values[piece];
    }
    if (is(QUEENS, piece))
        setQueenCount(numberWhiteQueens - (piece < 6 ? 1 : 0), numberBlackQueens - (piece < 6 ? 0 : 1));
    if (is(PAWNS, piece)) pawnHash ^= pHash[square][piece];
    piece_in_square[square] = Global::EMPTY;
}

[[gnu::always_inline]] inline void Board::updateBoard(int to, int from) {
    const Bitboard moveBits = bit(to) | bit(from);
    bitboard ^= moveBits;
    const int piece = piece_in_square[from];
    piece_in_square[to] = piece;
    piece_in_square[from] = Global::EMPTY;
    colourSet(piece) ^= moveBits;
    pieceSet(piece) ^= moveBits;
    if (is(PAWNS, piece)) [[unlikely]]
        pawnHash ^= pHash[to][piece] ^ pHash[from][piece];
}

// The checked entry to put for setting up positions. It does not change hashValue; acceptFen adds
// the piece key itself after the call.
void Board::setBoard(int square, int piece) {
    if (square < 0 || square > 63) throw std::out_of_range("square " + std::to_string(square) + " is off the board");
    if (piece < 0 || piece > 11) throw std::out_of_range("piece code " + std::to_string(piece) + " out of range");
    if (piece_in_square[square] != Global::EMPTY) throw std::logic_error("square " + std::to_string(square) + " is occupied");
    put(square, piece);
}

void Board::clearBoard(int square) {
    if (square < 0 || square > 63) throw std::out_of_range("square " + std::to_string(square) + " is off the board");
    if (piece_in_square[square] == Global::EMPTY) throw std::logic_error("square " + std::to_string(square) + " is empty");
    remove(square);
}

void Board::setHash() {
    // The published 48-bit linear congruential generator with a fixed seed.
    constexpr std::uint64_t multiplier = 0x5DEECE66DULL, mask48 = (std::uint64_t{1} << 48) - 1;
    std::uint64_t state = (80392848ULL ^ multiplier) & mask48;
    const auto next32 = [&state] {
        state = (state * multiplier + 11) & mask48;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(state >> 16));
    };
    const auto draw = [&next32] {
        const std::int64_t high = next32();
        const std::int64_t low = next32();
        const std::uint64_t key = (static_cast<std::uint64_t>(high) << 32) + static_cast<std::uint64_t>(low);
        return key & 0x7FFFFFFFFFFFFFFFULL;  // keys keep their top bit clear
    };
    for (auto& square : pHash)
        for (auto& key : square) key = draw();
    for (int i = 0; i < 9; ++i) {
        passantHashW[i] = draw();
        passantHashB[i] = draw();
    }
    // En passant keys are indexed by square modulo 9; make reads them by square.
    for (int s = 0; s < 64; ++s) {
        passantKeyW[s] = passantHashW[s % 9];
        passantKeyB[s] = passantHashB[s % 9];
    }
    bHashMove = draw();
    for (int i = 0; i < 8; ++i) {
        bCastleHash[i] = draw();
        wCastleHash[i] = draw();
    }
}

// Computes from scratch the key that MakeMove maintains step by step, so a new hash term has to be
// added in both places and in acceptFen. The side key is present when turn is 1, Black to move.
std::uint64_t Board::generateHash() const {
    std::uint64_t key = 0;
    for (int s = 0; s < 64; ++s)
        if (piece_in_square[s] != Global::EMPTY) key ^= pHash[s][piece_in_square[s]];
    key ^= passantHashW[passantW % 9] ^ passantHashB[passantB % 9] ^ bCastleHash[bCastle] ^ wCastleHash[wCastle];
    if (turn == 1) key ^= bHashMove;
    return key;
}

// The old state's key is taken out and the new one put in before wCastle changes; assigning first
// would lose the key to remove. The state must be 0 to 7, the range of keys setHash draws.
void Board::setWCastle(int state) {
    hashValue ^= wCastleHash[wCastle] ^ wCastleHash[state];
    wCastle = state;
}

void Board::setBCastle(int state) {
    hashValue ^= bCastleHash[bCastle] ^ bCastleHash[state];
    bCastle = state;
}

// A capture that touches both corners of a side (a rook sent along its back rank by
// move text) loses both rights: the rook has left one corner and taken on the other.
void Board::UpdateCastleFlags(int to, int from) {
    if (wCastle >= Global::SHORT_CASTLE) {
        // Masking with LONG_CASTLE keeps just the long right, since the h1 rook has moved or been
        // taken. The a1 test then masks what is left, so a move touching both corners ends with
        // neither right.
        if (to == 7 || from == 7) setWCastle(wCastle & Global::LONG_CASTLE);
        if (to == 0 || from == 0) setWCastle(wCastle & Global::SHORT_CASTLE);
    }
    if (bCastle >= Global::SHORT_CASTLE) {
        if (to == 63 || from == 63) setBCastle(bCastle & Global::LONG_CASTLE);
        if (to == 56 || from == 56) setBCastle(bCastle & Global::SHORT_CASTLE);
    }
}

int Board::MakeMove(Move move, bool record) {
    // 1-4. Search line, histories, side to move.
    const int p = ply();
    if (static_cast<std::size_t>(p) >= plyRoom) fail("more plies than the move histories hold");
    if (iCurrentMovesDepth >= MAX_LINE) fail("search line longer than 64 moves");
    arrCurrentMoves[iCurrentMovesDepth++] = move;
    PlyState& saved = plyHistory[p];
    saved.hash = hashValue;
    saved.passantW = passantW;
    saved.passantB = passantB;
    saved.wCastle = wCastle;
    saved.bCastle = bCastle;
    hashValue ^= bHashMove;
    turn = -turn;
    ++moveCount;

    // 5. Every move clears the en passant squares; a double push sets one again.
    const int oldW = passantW, oldB = passantB;
    passantW = NO_PASSANT_WHITE;
    passantB = NO_PASSANT_BLACK;

    // 6. The work of the move type; captures, pawn moves and castling are irreversible.
    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    const int piece = MoveFunctions::getPiece(move), capture = MoveFunctions::getCapture(move);
    bool reversible = true;
    const int type = MoveFunctions::moveType(move);
    if (type == Global::ORDINARY_MOVE) [[likely]] {
        if (capture >= 0) {
            // Rights go with a capturing king and with a capture on or from a corner.
            if (wCastle >= Global::SHORT_CASTLE || bCastle >= Global::SHORT_CASTLE) captureCastleRights(piece, to, from);
            reversible = false;
            remove(to);
            hashValue ^= pHash[to][capture];
        } else if (is(PAWNS, piece)) {
            reversible = false;
        } else if (is(ROOKS | KINGS, piece)) {
            // A king or rook leaving home loses rights while the side still has any.
            if (piece < 6 ? wCastle >= Global::SHORT_CASTLE : bCastle >= Global::SHORT_CASTLE) quietCastleRights(piece, from);
        }
    } else if (type == Global::DOUBLE_PAWN_WHITE) {
        reversible = false;
        passantW = to - 8;
    } else if (type == Global::DOUBLE_PAWN_BLACK) {
        reversible = false;
        passantB = from - 8;
    } else {
        reversible = false;
        makeSpecial(type, to, from, piece, capture);
    }
    reversable = reversible;

    // 7. Every type moves the piece standing on from.
    const int mover = piece_in_square[from];
    hashValue ^= pHash[from][mover] ^ pHash[to][mover];
    updateBoard(to, from);

    // 8. En passant keys only where a square changed.
    if (passantW != oldW) hashValue ^= passantKeyW[oldW] ^ passantKeyW[passantW];
    if (passantB != oldB) hashValue ^= passantKeyB[oldB] ^ passantKeyB[passantB];

    return record ? AddRepetition() : 1;
}

// En passant, castling and promotions: the rarer move types, out of the way of the
// ordinary move and the double push.
void Board::makeSpecial(int type, int to, int from, int piece, int capture) {
    switch (type) {
        case Global::EN_PASSANT_CAP:
            if (piece == Global::wPawn) {
                remove(to - 8);
                hashValue ^= pHash[to - 8][Global::bPawn];
            } else {
                remove(to + 8);
                hashValue ^= pHash[to + 8][Global::wPawn];
            }
            break;
        case Global::SHORT_CASTLE:
            if (piece == Global::wKing) {
                setWCastle(Global::CASTLED);
                updateBoard(5, 7);
                hashValue ^= pHash[7][Global::wRook] ^ pHash[5][Global::wRook];
            } else {
                setBCastle(Global::CASTLED);
                updateBoard(61, 63);
                hashValue ^= pHash[63][Global::bRook] ^ pHash[61][Global::bRook];
            }
            break;
        case Global::LONG_CASTLE:
            if (piece == Global::wKing) {
                setWCastle(Global::CASTLED);
                updateBoard(3, 0);
                hashValue ^= pHash[0][Global::wRook] ^ pHash[3][Global::wRook];
            } else {
                setBCastle(Global::CASTLED);
                updateBoard(59, 56);
                hashValue ^= pHash[56][Global::bRook] ^ pHash[59][Global::bRook];
            }
            break;
        case Global::PROMO_Q:
        case Global::PROMO_N:
        case Global::PROMO_R:
        case Global::PROMO_B: {
            const int promoted = piece - promotionOffset(type);
            remove(from);
            hashValue ^= pHash[from][piece];
            put(from, promoted);
            hashValue ^= pHash[from][promoted];
            if (capture >= 0) {
                UpdateCastleFlags(to, from);
                remove(to);
                hashValue ^= pHash[to][capture];
            }
            break;
        }
        default:
            break;
    }
}

// Handles the capturing king's own rights first, then those tied to a corner. The second step can
// also end the other side's right when its rook is taken at home.
void Board::captureCastleRights(int piece, int to, int from) {
    if (piece == Global::wKing && wCastle >= Global::SHORT_CASTLE) setWCastle(Global::NO_CASTLE);
    if (piece == Global::bKing && bCastle >= Global::SHORT_CASTLE) setBCastle(Global::NO_CASTLE);
    UpdateCastleFlags(to, from);
}

// The king cases write NO_CASTLE without looking at the old state, so they rely on MakeMove having
// checked that the side still holds a right.
void Board::quietCastleRights(int piece, int from) {
    switch (piece) {
        case Global::wRook:
            if (from == 7) setWCastle(wCastle & Global::LONG_CASTLE);
            else if (from == 0) setWCastle(wCastle & Global::SHORT_CASTLE);
            break;
        case Global::bRook:
            if (from == 63) setBCastle(bCastle & Global::LONG_CASTLE);
            else if (from == 56) setBCastle(bCastle & Global::SHORT_CASTLE);
            break;
        case Global::wKing:
            setWCastle(Global::NO_CASTLE);
            break;
        default:  // bKing
            setBCastle(Global::NO_CASTLE);
            break;
    }
}

void Board::UnMake(Move move, bool record) {
    if (record) --zorbistDepth;
    turn = -turn;
    --moveCount;
    const int p = ply();
    const PlyState& saved = plyHistory[p];
    wCastle = saved.wCastle;
    bCastle = saved.bCastle;
    passantW = saved.passantW;
    passantB = saved.passantB;
    hashValue = saved.hash;
    if (iCurrentMovesDepth > 0) --iCurrentMovesDepth;

    const int from = MoveFunctions::getFrom(move), to = MoveFunctions::getTo(move);
    const int capture = MoveFunctions::getCapture(move);
    const int type = MoveFunctions::moveType(move);
    if (type == Global::ORDINARY_MOVE) [[likely]] {
        updateBoard(from, to);
        if (capture >= 0) put(to, capture);
        return;
    }
    if (type == Global::DOUBLE_PAWN_WHITE || type == Global::DOUBLE_PAWN_BLACK) {
        updateBoard(from, to);
        return;
    }
    unmakeSpecial(type, to, from, MoveFunctions::getPiece(move), capture);
}

void Board::unmakeSpecial(int type, int to, int from, int piece, int capture) {
    switch (type) {
        case Global::EN_PASSANT_CAP:
            updateBoard(from, to);
            if (piece == Global::wPawn)
                put(to - 8, Global::bPawn);
            else
                put(to + 8, Global::wPawn);
            break;
        case Global::SHORT_CASTLE:
            updateBoard(from, to);
            if (piece == Global::wKing)
                updateBoard(7, 5);
            else
                updateBoard(63, 61);
            break;
        case Global::LONG_CASTLE:
            updateBoard(from, to);
            if (piece == Global::wKing)
                updateBoard(0, 3);
            else
                updateBoard(56, 59);
            break;
        case Global::PROMO_Q:
        case Global::PROMO_N:
        case Global::PROMO_R:
        case Global::PROMO_B:
            // The promoted piece is dropped and the pawn, which is the move's piece code, is set
            // back on from. Moving the piece back would leave a queen where the pawn stood.
            remove(to);
            put(from, piece);
            if (capture >= 0) put(to, capture);
            break;
        default:
            updateBoard(from, to);
            break;
    }
}

namespace {

// Grows the lists together to at least need entries (at least doubling them), keeping
// their common size in room.
template <typename... Lists>
void growTo(std::size_t need, std::size_t& room, Lists&... lists) {
    if (need <= room) return;
    room = std::max(need, 2 * room);
    (lists.resize(room), ...);
}

}  // namespace

void Board::makeRoom(int p) {
    growTo(static_cast<std::size_t>(p) + MAX_LINE + 2, plyRoom, boardMoves, plyHistory);
    // The repetition list holds at most one entry per ply since the set-up, plus its base.
    growTo(static_cast<std::size_t>(zorbistDepth) + MAX_LINE + 3, repetitionRoom, zorbistHistory, lastReversableMove);
}

void Board::AddMove(Move move) {
    const int p = ply();
    // The move counter keeps room for a whole search line above it.
    if (p < 0 || moveCount > std::numeric_limits<int>::max() - 2 * MAX_LINE) fail("game move list full");
    makeRoom(p);
    // The keeper reads the board before the move is made; it fails on an empty
    // from-square before anything is stored.
    writer.addHistory(MoveFunctions::getTo(move), MoveFunctions::getFrom(move), moveCount);
    boardMoves[p] = move;
}

int Board::AddRepetition() {
    const int d = zorbistDepth + 1;
    if (d < 1 || static_cast<std::size_t>(d) >= repetitionRoom) fail("repetition list full");
    zorbistDepth = d;
    zorbistHistory[d] = hashValue;
    if (!reversable) {
        lastReversableMove[d] = d;
        return 1;
    }
    const int c = lastReversableMove[d - 1];
    lastReversableMove[d] = c;
    if (d - c > 99) return 3;
    int count = 1;
    for (int i = d - 2; i >= c; i -= 2)
        if (zorbistHistory[i] == hashValue) ++count;
    return count;
}

void Board::AddRepetitionRoot() {
    iCurrentMovesDepth = 0;
    if (reversable) {
        const int d = zorbistDepth + 1;
        if (d < 1 || static_cast<std::size_t>(d) >= repetitionRoom) fail("repetition list full");
        zorbistDepth = d;
        zorbistHistory[d] = hashValue;
        lastReversableMove[d] = lastReversableMove[d - 1];
    } else {
        zorbistDepth = 1;
        zorbistHistory[1] = hashValue;
        lastReversableMove[1] = lastReversableMove[0];
    }
}

// Walks the game moves from last to first. UnMake lowers the repetition depth as it goes, and
// restartRepetition then begins the list anew.
void Board::undoAll() {
    for (int i = ply() - 1; i >= 0; --i) {
        UnMake(boardMoves[i], true);
        writer.removeLastHistory();
    }
    restartRepetition();
}

}  // namespace vexilo
