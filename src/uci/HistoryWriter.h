#pragma once
// The bridge between moves and text: square names, UCI move text, the replay of a
// "position" move list, and one short algebraic text per recorded game move. All state
// is shared by every instance and rebuilt by each construction; the board's own
// instance is made while the board is not yet published, so its board reference stays
// empty until start-up makes the second instance.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "board/Global.h"
#include "board/MoveFunctions.h"

namespace vexilo {

class Board;

class HistoryWriter {
public:
    HistoryWriter();

    // Applies moves in UCI long notation, recording each as a game move. The replay stops
    // at a token it cannot read or that does not fit the board.
    static void acceptMoves(std::string_view text);
    static std::string getUCIMove(Move move);
    static std::string getUCIMove(int to, int from, int piece);
    static int getNumericPosition(std::string_view name);
    static const std::string& getLastMove();
    static const std::string& squareName(int square) { return boardString.at(square); }

    void reset();
    void addHistory(int to, int from, int count);
    void removeLastHistory();
    static const std::vector<std::string>& getHistory() { return history; }

    // The game record file: eight empty tags, then every recorded move text. Writing
    // replaces the file; a failure prints a trace on standard output and returns false.
    bool historyToFile(const std::string& file);
    // Plays the file's moves on the board, each one only once it is found legal. Any
    // failure prints a trace and "File Initialization Failed" on standard output, starts
    // a new game and returns false.
    bool readHistory(const std::string& file);

private:
    static void setAlgebraicNotes();
    static std::string_view removeFrontWhiteSpace(std::string_view text);
    static Bitboard getSame(int piece);

    // Readers of the game record file.
    static bool isEmptyLine(std::string_view line);
    static std::string_view removeEndWhiteSpace(std::string_view text);
    static std::string removeChar(std::string_view text, char c);
    static void processLine(std::string_view line);
    static void processMove(std::string_view text);
    static Bitboard getPieces(std::string_view text, bool black);

    static inline Board* Vexilo = nullptr;
    static inline std::array<std::string, 64> boardString{};
    static inline std::array<std::string, 12> pieceSt{};
    static inline std::vector<std::string> history{};
};

}  // namespace vexilo
