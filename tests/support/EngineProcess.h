#pragma once
// Runs one program as a child process with pipes on its stdin, stdout and stderr, so
// tests can talk to the engine the way a GUI does. Owns the child until it is reaped
// and the parent's ends of the three pipes; stdout is split into lines, stderr is kept
// whole. Every wait is bounded by a timeout and the destructor never leaves a zombie.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vexilo {

class EngineProcess {
public:
    using Lines = std::vector<std::string>;
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10000};

    // Starts path with the given arguments (argv[0] is path). Throws std::runtime_error
    // when the program cannot be started.
    explicit EngineProcess(std::string path, std::vector<std::string> args = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Writes to the child's stdin while draining its output, so a child that answers
    // while we write cannot deadlock us. Input to a child that has closed its stdin is
    // dropped; writing after closeInput() throws std::logic_error.
    void send(std::string_view line);  // adds "\n"
    void sendRaw(std::string_view bytes);
    void closeInput();

    // The next stdout line without its "\n"; an unterminated last line before end of
    // output also counts. nullopt on timeout or end of output.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Lines up to and including the first that starts with prefix. On timeout or end of
    // output throws std::runtime_error listing every line read so far and stderr.
    Lines readUntil(std::string_view prefix, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Every line until end of output; throws like readUntil on timeout.
    Lines readAll(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // Exit code, or 128 + signal number when a signal ended the child. On timeout the
    // child is killed and -1 returned. Later calls return the same answer.
    int wait(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // Everything the child has written to stderr so far.
    const std::string& errorOutput();
    pid_t pid() const { return pid_; }

private:
    using Clock = std::chrono::steady_clock;

    // Moves bytes between the pipes and the buffers until done() holds or the deadline
    // passes, and returns done(). A deadline already past still gets one pass.
    bool pump(Clock::time_point deadline, const std::function<bool()>& done);
    std::optional<std::string> nextLine(Clock::time_point deadline);
    std::string failure(std::string_view what, const Lines& lines);
    void killAndReap();
    static void closeFd(int& fd);

    std::string path_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;

    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool inputClosed_ = false;

    std::string pending_;  // accepted by send, not yet written to the pipe
    std::string out_;      // stdout bytes; those from outStart_ on are not yet returned
    std::size_t outStart_ = 0;
    std::string err_;
};

}  // namespace vexilo
