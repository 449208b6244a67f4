#pragma once
// Program start-up and the console command loop. Start-up creates the long-lived
// objects in a fixed order; the loop reads one line at a time and handles it to
// completion. Every failure of the ordinary kind ends the program through one
// top-level handler with an "info string" line and status 0.

#include <string>
#include <string_view>

namespace vexilo {

class Board;
class Engine;

class Main {
public:
    // Runs start-up, the banner, the wait for "uci" and the command loop; returns the
    // process status once a failure has reached the handler.
    static int main(int argc, char** argv);

private:
    static void run();
    static void printGreeting();
    [[noreturn]] static void getCmd();
    [[noreturn]] static void uci();
    static std::string readCommand();
    static void handle();
    static void position();
    // Sets up a FEN position the side to move can play from: the other king not in check.
    static void setUp(std::string_view fen);
    static void setoption();
    static void go();
    static int commandNumber(std::size_t skip);
    [[noreturn]] static void quit();
    static std::string describe(const std::exception& failure);

    static inline std::string cmd{};
    static inline Engine* theSearch = nullptr;
    static inline Board* board = nullptr;
};

}  // namespace vexilo
