/*
 * Checks Console's integer parsing, trimming, printing and line reading against the real standard
 * descriptors. PipedFd swaps a pipe in for descriptor 0, 1 or 2 and puts the original back when
 * destroyed, so a test can feed input or collect output inside its own process. The reader test
 * sends chunks through descriptor 0 and asks, after each, which lines are ready; its steps depend
 * on their order.
 */
#include "uci/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace vexilo {
namespace {

TEST(ConsoleTest, ParseIntAcceptsOnlyStrictDecimal) {
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus applies.
    const std::vector<std::pair<std::string, int>> valid = {
        {"0", 0}, {"-0", 0}, {"42", 42}, {"-2147483648", -2147483647 - 1}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : valid) EXPECT_EQ(Console::parseInt(text), value) << text;

    for (const std::string text : {"", "+1", " 1", "1 ", "1x", "2147483648", "-", "--1", "0x10"}) {
        try {
            Console::parseInt(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const NumberFormatError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + text + "\""), std::string::npos)
                << error.what();
        }
    }
}

TEST(ConsoleTest, TrimDropsControlsAndBlanksAtBothEnds) {
    // The explicit length 7 keeps the leading NUL, which would otherwise end the literal. In that
    // case 0x7f survives at the end, so trimming removes bytes up to the blank, not DEL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"go", "go"},
        {"  go depth 3 \r", "go depth 3"},
        {std::string("\0\x1f go\x7f\x01", 7), "go\x7f"},
        {"\x21!", "\x21!"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(Console::trim(text), trimmed);
}

// Puts a pipe on one of the standard descriptors for the life of the object.
class PipedFd {
public:
    explicit PipedFd(int target) : target_(target) {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
        saved_ = ::dup(target);
        const bool asInput = target == 0;
        ::dup2(asInput ? ends[0] : ends[1], target);
        ::close(asInput ? ends[0] : ends[1]);
        other_ = asInput ? ends[1] : ends[0];
    }
    ~PipedFd() {
        closeOther();
        ::dup2(saved_, target_);
        ::close(saved_);
    }
    PipedFd(const PipedFd&) = delete;
    PipedFd& operator=(const PipedFd&) = delete;

    void write(std::string_view bytes) {
        // A short write fails too. ASSERT_EQ leaves just this function; the calling test runs on.
        ASSERT_EQ(::write(other_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Restores the target, then returns everything written through it.
    std::string drain() {
        ::dup2(saved_, target_);
        // The dup2 above closed the last write end, so the loop meets end of file; with the target
        // still on the pipe, read would block forever.
        std::string all;
        char chunk[512];
        ssize_t got;
        while ((got = ::read(other_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(got));
        return all;
    }
    void closeOther() {
        if (other_ >= 0) ::close(other_);
        // Makes a second call do nothing, as when the destructor follows an explicit close.
        other_ = -1;
    }

private:
    int target_;
    int saved_ = -1;
    int other_ = -1;
};

TEST(ConsoleTest, PrintAppendsNewlineOnEachStream) {
    // Text already buffered would otherwise be flushed into the pipe and show up in drain().
    std::fflush(stdout);
    std::fflush(stderr);
    {
        PipedFd out(1);
        Console::println("info string a b");
        Console::println("");
        EXPECT_EQ(out.drain(), "info string a b\n\n");
    }
    {
        PipedFd err(2);
        Console::printErr("bad command");
        EXPECT_EQ(err.drain(), "bad command\n");
    }
}

// The reader keeps its state for the whole process and end of input is final, so the
// session runs as one test: chunks written one at a time, each followed by the lines it
// must complete.
TEST(ConsoleTest, ReaderSplitsLinesAcrossChunksUntilEndOfInput) {
    PipedFd in(0);
    EXPECT_FALSE(Console::inputWaiting()) << "empty open pipe";

    struct Step {
        std::string chunk;
        std::vector<std::string> lines;
    };
    // A CR completes its line at once, and an LF right after it is swallowed, even in the next
    // chunk. So "\r\n" gives one empty line, and the lone "\n" after it another.
    const std::vector<Step> steps = {
        {"uci\n", {"uci"}},
        {"isready\r", {"isready"}},
        {"\n", {}},  // completes the CRLF of the previous chunk
        {"ucinewgame\r", {"ucinewgame"}},
        {"\nposition startpos\r\n", {"position startpos"}},
        {"\r\n", {""}},
        {"\n", {""}},
        {"a\rb\r\nc\n\n", {"a", "b", "c", ""}},
        {"go dep", {}},
        {"th 5\n", {"go depth 5"}},
    };
    for (const auto& [chunk, lines] : steps) {
        SCOPED_TRACE(testing::PrintToString(chunk));
        in.write(chunk);
        for (const std::string& line : lines) {
            ASSERT_TRUE(Console::inputWaiting());
            EXPECT_EQ(Console::readLine(), line);
        }
        EXPECT_FALSE(Console::inputWaiting());
    }

    // Grows to 20003 bytes. Writer and reader share this thread, so the pipe must hold the whole
    // line before readLine starts.
    std::string moves = "position startpos moves";
    while (moves.size() < 20000) moves += " e2e4 e7e5";
    in.write(moves + "\r\n");
    EXPECT_EQ(Console::readLine(), moves);

    in.write("stop");
    EXPECT_FALSE(Console::inputWaiting()) << "partial line";
    // Closing the write end turns the pending "stop" into a final line.
    in.closeOther();
    EXPECT_TRUE(Console::inputWaiting()) << "unterminated last line at end of input";
    EXPECT_EQ(Console::readLine(), "stop");
    EXPECT_FALSE(Console::inputWaiting());
    EXPECT_EQ(Console::readLine(), std::nullopt);
    EXPECT_EQ(Console::readLine(), std::nullopt);
}

}  // namespace
}  // namespace vexilo
