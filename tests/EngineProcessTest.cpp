/*
 * Exercises EngineProcess with cat and sh as children whose output and exit status are known.
 * Lines go in through send or sendRaw, come back through the read calls, and wait reports how the
 * child ended. The cases also cover timeouts, a child that has already exited, a program that
 * cannot start, and cleanup by the destructor.
 */
#include "support/EngineProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace vexilo {
namespace {

using namespace std::chrono_literals;
using Lines = EngineProcess::Lines;

TEST(EngineProcessTest, CatEchoesLinesUntilInputCloses) {
    EngineProcess cat("/bin/cat");
    cat.send("uci");
    EXPECT_EQ(cat.readLine(), "uci");
    // Lines end at LF alone: the CR stays in the text, and "go" waits for the rest from the next
    // call.
    cat.sendRaw("isready\nposition startpos\r\ngo");
    cat.sendRaw(" depth 1\n");
    EXPECT_EQ(cat.readUntil("position"), (Lines{"isready", "position startpos\r"}));
    EXPECT_EQ(cat.readLine(), "go depth 1");
    cat.sendRaw("quit");
    cat.closeInput();
    EXPECT_EQ(cat.readAll(), (Lines{"quit"}));
    EXPECT_EQ(cat.readLine(10ms), std::nullopt);
    EXPECT_EQ(cat.wait(), 0);
    EXPECT_THROW(cat.send("late"), std::logic_error);
}

TEST(EngineProcessTest, LargeInputDoesNotDeadlockAgainstEchoedOutput) {
    // Far more than both pipe buffers: cat blocks on its stdout unless we read while we write.
    std::string text;
    Lines expected;
    // Stops once the text reaches 1 MiB.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        expected.push_back("info depth " + std::to_string(i) + " pv e2e4 e7e5 g1f3 b8c6");
        text += expected.back() + "\n";
    }
    EngineProcess cat("/bin/cat");
    cat.sendRaw(text);
    cat.closeInput();
    EXPECT_EQ(cat.readAll(), expected);
    EXPECT_EQ(cat.wait(), 0);
}

TEST(EngineProcessTest, ReportsExitStatusAndStderr) {
    struct Case {
        std::string script;
        Lines out;
        std::string err;
        int status;
    };
    // Death by a signal reads as 128 plus its number: SIGTERM is 15, so 143.
    const std::vector<Case> cases = {
        {"echo one; echo oops >&2; exit 3", {"one"}, "oops\n", 3},
        {"printf 'a\\nno newline'", {"a", "no newline"}, "", 0},
        {"kill -TERM $$", {}, "", 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EngineProcess sh("/bin/sh", {"-c", c.script});
        EXPECT_EQ(sh.readAll(), c.out);
        EXPECT_EQ(sh.wait(), c.status);
        // The child is already reaped here, so the status must have been kept.
        EXPECT_EQ(sh.wait(), c.status);
        EXPECT_EQ(sh.errorOutput(), c.err);
    }
}

TEST(EngineProcessTest, TimeoutsGiveUpAndKill) {
    EngineProcess cat("/bin/cat");
    // A timed-out readLine leaves the child running; the next send still reaches it.
    EXPECT_EQ(cat.readLine(20ms), std::nullopt);
    cat.send("first");
    try {
        cat.readUntil("bestmove", 50ms);
        ADD_FAILURE() << "readUntil returned without its line";
    } catch (const std::runtime_error& error) {
        // The error must quote the lines read before the timeout.
        EXPECT_NE(std::string(error.what()).find("first"), std::string::npos) << error.what();
    }
    // cat's input is still open, so its output does not end by itself.
    EXPECT_THROW(cat.readAll(20ms), std::runtime_error);
    EXPECT_EQ(cat.wait(20ms), -1);
    EXPECT_EQ(cat.wait(), -1);
}

TEST(EngineProcessTest, EndOfOutputBeforePrefixThrows) {
    EngineProcess sh("/bin/sh", {"-c", "echo info string hello"});
    EXPECT_THROW(sh.readUntil("bestmove"), std::runtime_error);
}

TEST(EngineProcessTest, WritingToAFinishedChildIsHarmless) {
    EngineProcess sh("/bin/sh", {"-c", "exec 0<&-; exit 0"});
    // Waiting first ensures that the pipe's reader is gone before the write.
    EXPECT_EQ(sh.wait(), 0);
    EXPECT_NO_THROW(sh.send("quit"));  // SIGPIPE is ignored and the bytes dropped
}

TEST(EngineProcessTest, MissingProgramThrows) {
    EXPECT_THROW(EngineProcess("/nonexistent/vexilo"), std::runtime_error);
}

TEST(EngineProcessTest, DestructorKillsAndReapsTheChild) {
    pid_t pid;
    {
        EngineProcess cat("/bin/cat");
        pid = cat.pid();
    }
    int status;
    // A running child would give 0 and an unreaped one its pid; -1 with ECHILD means it was
    // already collected.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace vexilo
