#pragma once
// The single position of the process: mailbox, piece and colour sets, side to move,
// castle states, en passant squares, counters, material key and Zobrist keys, with the
// attack tables built once at construction. The three placement operations keep the
// mailbox, sets, counts, totalValue, material key and pawn key in step; only make,
// unmake, the null move and the two set-ups change hashValue. Other classes read the
// public fields and change the position only through the board's operations (the
// exchange evaluator alone clears occupancy bits for the time of one call).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/Global.h"
#include "board/MoveFunctions.h"
#include "board/MoveHelper.h"
#include "uci/HistoryWriter.h"

namespace vexilo {

class Board {
public:
    // Moves on the search line below the root.
    static constexpr int MAX_LINE = 64;
    // Plies of game and search that the per-ply histories first hold after a set-up: a
    // long game plus a whole search line. They grow with the game as its moves are
    // recorded (never during a search), so that room for a whole search line is always
    // left above the last game move.
    static constexpr int MAX_GAME_PLIES = 2048;
    static constexpr int MAX_PLIES = MAX_GAME_PLIES + MAX_LINE;
    // Repetition list: the base entry plus one entry for every ply the histories allow,
    // so a long shuffling game followed by a deep search always fits.
    static constexpr int REPETITION_SIZE = MAX_PLIES + MAX_LINE + 2;
    static constexpr int MATERIAL_SIZE = 236196;

    static Board& getInstance();
    // The board once its construction has finished, else nullptr (during construction).
    static Board* published() { return INSTANCE; }

    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Start position, empty search line, repetition list holding the start position.
    void newGame();
    void acceptFen(std::string_view fen);

    // Placement: the square must be empty for setBoard and occupied for clearBoard.
    void setBoard(int square, int piece);
    void clearBoard(int square);

    // Accessors.
    std::array<int, 64>& getPiecesInSquare() { return piece_in_square; }
    int getPassantW() const { return passantW; }
    int getPassantB() const { return passantB; }
    int getTurn() const { return turn; }
    int getCount() const { return moveCount; }
    int getDraw() const { return drawCount; }
    int getNumberOfPieces(int side) const { return side == -1 ? wPieceNo : bPieceNo; }
    int getMaxNumberOfPieces() const { return wPieceNo > bPieceNo ? wPieceNo : bPieceNo; }
    int getMinNumberOfPieces() const { return wPieceNo < bPieceNo ? wPieceNo : bPieceNo; }
    bool whiteHasCastled() const { return wCastle == Global::CASTLED; }
    bool blackHasCastled() const { return bCastle == Global::CASTLED; }
    int getDistance(int a, int b) const { return queenDist.at(a).at(b); }

    // Make and unmake. MakeMove with record true returns the repetition result
    // (1 none or irreversible, 2 seen once before, 3 twice before or 100 reversible plies).
    int MakeMove(Move move, bool record);
    void UnMake(Move move, bool record);
    void switchTurn() {
        hashValue ^= bHashMove;
        turn = -turn;
    }
    std::uint64_t getPawnHash() const { return pawnHash; }
    std::uint64_t getHash() const { return hashValue; }
    std::uint64_t generateHash() const;

    // Game move list, search line and repetition list.
    void AddMove(Move move);
    int AddRepetition();
    void AddRepetitionRoot();
    Move GetMoveAtDepth(int i) const { return arrCurrentMoves.at(i); }
    // Plies in the repetition list since its last irreversible move: the stretch that
    // the next recorded move compares its key with, less one.
    int repetitionWindow() const { return zorbistDepth - lastReversableMove[static_cast<std::size_t>(zorbistDepth)]; }
    void undoAll();

    // The game record file, written and read by the board's own move-text keeper; no
    // console command reaches either.
    bool callFileWrite(const std::string& file) { return writer.historyToFile(file); }
    bool callFileRead(const std::string& file) { return writer.readHistory(file); }

    // Material.
    int GetRawMaterialScore() const;
    int GetMaterialScore(int side) const;
    int getTotalValue() const { return totalValue; }

    // Slider attack sets under the live occupancy.
    Bitboard getMagicRookMoves(int square) const { return rookAttacks(square, bitboard); }
    Bitboard getMagicBishopMoves(int square) const { return bishopAttacks(square, bitboard); }
    // The same lookups under a given occupancy.
    Bitboard rookAttacks(int square, Bitboard occupancy) const {
        return rookTable[square][((occupancy & rMask[square]) * rMagics[square]) >> (64 - rookShift[square])];
    }
    Bitboard bishopAttacks(int square, Bitboard occupancy) const {
        return bishopTable[square][((occupancy & bMask[square]) * bMagics[square]) >> (64 - bishopShift[square])];
    }
    Bitboard getQueenMoves(int square) const { return getMagicBishopMoves(square) | getMagicRookMoves(square); }

    // Reference generators on rotated occupancies, used to fill the magic tables.
    Bitboard getConventionalRookMoves(int square, Bitboard occupancy) const;
    Bitboard getConventionalBishopMoves(int square, Bitboard occupancy) const;
    Bitboard rotate90R(Bitboard occupancy) const;
    Bitboard rotate45L(Bitboard occupancy) const;
    Bitboard rotate45R(Bitboard occupancy) const;
    // Attack sets from the board's own rotated occupancy words (type 1 rank only,
    // 2 file only, 3/4 one diagonal only, anything else both).
    Bitboard getRookMoves(int square, int type) const;
    Bitboard getBishopMoves(int square, int type) const;

    // Leaper tables.
    Bitboard getKnightMoves(int square) const { return KnightMoveBoard[square]; }
    Bitboard getWPawnAttack(int square) const { return WhitePawnAttackBoard[square]; }
    Bitboard getBPawnAttack(int square) const { return BlackPawnAttackBoard[square]; }
    Bitboard getWPawnMoves(int square) const;
    Bitboard getBPawnMoves(int square) const;
    Bitboard getWKnightMoves(int square) const { return KnightMoveBoard[square] & ~whitepieces; }
    Bitboard getBKnightMoves(int square) const { return KnightMoveBoard[square] & ~blackpieces; }
    Bitboard getWKingMoves(int square) const { return Helper->getKingPosition(square) & ~whitepieces; }
    Bitboard getBKingMoves(int square) const { return Helper->getKingPosition(square) & ~blackpieces; }
    Bitboard getWRookMoves(int square) const { return getRookMoves(square, 0) & ~whitepieces; }
    Bitboard getBRookMoves(int square) const { return getRookMoves(square, 0) & ~blackpieces; }
    Bitboard getWBishopMoves(int square) const { return getBishopMoves(square, 0) & ~whitepieces; }
    Bitboard getBBishopMoves(int square) const { return getBishopMoves(square, 0) & ~blackpieces; }
    Bitboard getWQueenMoves(int square) const { return getQueenMoves(square) & ~whitepieces; }
    Bitboard getBQueenMoves(int square) const { return getQueenMoves(square) & ~blackpieces; }

    // Attack and move queries; both colours are included unless the name says otherwise.
    static int getPos(Bitboard set);
    // The squares the piece on the square attacks (nothing for an empty square).
    Bitboard getAttackBoard(int square) const {
        switch (piece_in_square[square]) {
            case Global::wRook:
            case Global::bRook: return getMagicRookMoves(square);
            case Global::wKnight:
            case Global::bKnight: return KnightMoveBoard[square];
            case Global::wBishop:
            case Global::bBishop: return getMagicBishopMoves(square);
            case Global::wQueen:
            case Global::bQueen: return getQueenMoves(square);
            case Global::wKing:
            case Global::bKing: return Helper->getKingPosition(square);
            case Global::wPawn: return WhitePawnAttackBoard[square];
            case Global::bPawn: return BlackPawnAttackBoard[square];
            default: return 0;
        }
    }
    Bitboard getAttack2(int square) const;
    Bitboard getMovesTo(int square) const;
    bool isWhiteAttacked(int square) const;  // attacked by a black piece
    bool isBlackAttacked(int square) const;  // attacked by a white piece
    Bitboard getWKingCastle(int square) const;
    Bitboard getBKingCastle(int square) const;

    // Public position fields, read directly by the evaluator, searcher and move text.
    int moveCount = 0;
    int wPieceNo = 0;
    int bPieceNo = 0;
    int totalValue = 0;
    Bitboard bitboard = 0;
    Bitboard whitepieces = 0;
    Bitboard blackpieces = 0;
    Bitboard whitepawns = 0, blackpawns = 0, whiteknights = 0, blackknights = 0, whitebishops = 0,
             blackbishops = 0, whiterooks = 0, blackrooks = 0, whitequeen = 0, blackqueen = 0, whiteking = 0,
             blackking = 0;
    // The pawns and kings of both colours, made from their sets when asked: the node
    // search alone reads it, once a node, so make and unmake need not keep it.
    Bitboard pawnsKings() const { return whitepawns | blackpawns | whiteking | blackking; }
    int bCastle = 0;
    int wCastle = 0;
    std::uint64_t hashValue = 0;

    // Game move list: entry n is the game move played n plies after the last set-up.
    std::vector<Move> boardMoves = std::vector<Move>(MAX_PLIES);
    std::array<int, 64> piece_in_square{};
    std::vector<int> materialValues;
    int materialKey = 0;

private:
    friend struct BoardInspector;

    Board();

    // Unchecked placement for make and unmake; squares come from move words (0..63).
    void put(int square, int piece);
    void remove(int square);
    void updateBoard(int to, int from);
    Bitboard& pieceSet(int piece);
    Bitboard& colourSet(int piece) { return piece < 6 ? whitepieces : blackpieces; }
    void setQueenCount(int white, int black);

    // Key tables and helpers of make.
    void setHash();
    void UpdateCastleFlags(int to, int from);
    [[gnu::noinline]] void makeSpecial(int type, int to, int from, int piece, int capture);
    [[gnu::noinline]] void unmakeSpecial(int type, int to, int from, int piece, int capture);
    void captureCastleRights(int piece, int to, int from);
    void quietCastleRights(int piece, int from);
    void setWCastle(int state);
    void setBCastle(int state);
    int ply() const { return moveCount - baseCount; }
    void clearPosition();
    void restartRepetition();
    // Grows the per-ply histories and the repetition list, when needed, so that a game
    // move at ply p and a whole search line after it fit.
    void makeRoom(int p);

    void initQueenDist();
    int getQueenDistance(int a, int b) const;
    void InitializeMaterialArray();

    void setBishopMasks();
    void setBishopMagics();
    void setRookMasks();
    void setRookMagics();
    void populateBishopTables();
    void populateRookTables();

    void InitKnightMoveBoard(std::array<Bitboard, 64>& table);
    void InitWhitePawnMoveBoard(std::array<Bitboard, 64>& table);
    void InitWhitePawnAttackBoard(std::array<Bitboard, 64>& table);
    void InitBlackPawnMoveBoard(std::array<Bitboard, 64>& table);
    void InitBlackPawnAttackBoard(std::array<Bitboard, 64>& table);

    int materialAdjust = 0;
    std::array<std::array<int, 8>, 8> QueenMaterialAdjustArray{};
    int numberWhiteQueens = 0;
    int numberBlackQueens = 0;
    Bitboard Board45L = 0, Board45R = 0, Board90R = 0;
    int passantW = NO_PASSANT_WHITE;
    int passantB = NO_PASSANT_BLACK;
    int drawCount = 0;
    int turn = -1;
    std::uint64_t bHashMove = 0;
    // What make overwrites and unmake takes back whole, one entry per ply since the set-up
    // (the pairs in the order they lie in the board, so each pair is copied as one word).
    struct PlyState {
        int bCastle, wCastle;
        std::uint64_t hash;
        int passantW, passantB;
    };
    std::vector<PlyState> plyHistory = std::vector<PlyState>(MAX_PLIES);
    // The sizes of the per-ply histories and of the repetition list, kept beside them so
    // that make tests its index against one word; only makeRoom changes them.
    std::size_t plyRoom = MAX_PLIES;
    std::size_t repetitionRoom = REPETITION_SIZE;
    std::uint64_t pawnHash = 0;
    HistoryWriter writer;
    MoveHelper* Helper = nullptr;
    int zorbistDepth = 1;
    bool reversable = true;
    int iCurrentMovesDepth = 0;
    // moveCount at the last set-up: the per-ply histories and the game move list are
    // indexed from it, and undoAll takes back exactly the moves recorded since.
    int baseCount = 0;

    std::array<Bitboard, 64> KnightMoveBoard{}, WhitePawnMoveBoard{}, WhitePawnAttackBoard{},
        BlackPawnMoveBoard{}, BlackPawnAttackBoard{};
    std::array<int, 64> init{};
    std::array<int, 64> Convert{}, L45Convert{}, R45Convert{}, R90Update{}, ShiftL{}, ShiftR{}, ShiftRank{},
        ShiftFile{};
    std::array<int, 64> bishopShift{}, rookShift{};
    std::array<Bitboard, 64> bMask{}, rMask{}, bMagics{}, rMagics{};
    // Rows of the magic tables: row s has 2^width entries, all rows in one block.
    std::vector<Bitboard> bishopRows, rookRows;
    std::array<const Bitboard*, 64> bishopTable{}, rookTable{};
    std::array<std::array<std::uint64_t, 12>, 64> pHash{};
    std::array<std::uint64_t, 8> wCastleHash{}, bCastleHash{};
    std::array<std::uint64_t, 9> passantHashW{}, passantHashB{};
    std::array<std::uint64_t, 64> passantKeyW{}, passantKeyB{};  // the same keys by square
    static constexpr int NO_PASSANT_WHITE = 51;
    static constexpr int NO_PASSANT_BLACK = 3;
    std::array<std::array<int, 64>, 64> queenDist{};
    std::vector<std::uint64_t> zorbistHistory = std::vector<std::uint64_t>(REPETITION_SIZE);
    std::vector<int> lastReversableMove = std::vector<int>(REPETITION_SIZE);
    std::array<Move, MAX_LINE> arrCurrentMoves{};

    static inline Board* INSTANCE = nullptr;
    static inline bool constructing = false;
};

}  // namespace vexilo
