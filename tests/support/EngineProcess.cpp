/*
 * Starts a child with fork and exec and exchanges bytes with it over pipes. All traffic goes
 * through pump, which polls the open pipes, writes from pending_ and appends to out_ and err_;
 * sending, reading and waiting differ only in the condition and deadline they hand it. Lines are
 * then cut from out_ by nextLine. A descriptor of -1 means that pipe is finished, and reaped_
 * records that the process id must no longer be used.
 */
#include "support/EngineProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexilo {

namespace {

// Upper limit for a single read or write, so one busy pipe cannot hold up the others for long.
constexpr std::size_t CHUNK = 65536;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void makePipe(int ends[2]) {
    // Close-on-exec keeps the spare pipe ends out of the new program. If it inherited the write
    // end of its own stdin, it would never see end of input.
    if (::pipe2(ends, O_CLOEXEC) != 0) throwErrno("pipe2");
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throwErrno("fcntl");
}

// Between fork and exec: only async-signal-safe calls.
void moveToFd(int from, int to) {
    // dup2 does nothing when both numbers are equal and would leave close-on-exec set, so the flag
    // is cleared by hand.
    if (from == to)
        ::fcntl(to, F_SETFD, 0);
    else
        ::dup2(from, to);
}

}  // namespace

EngineProcess::EngineProcess(std::string path, std::vector<std::string> args)
    : path_(std::move(path)) {
    // A child that dies while we write must not take the test with it.
    struct sigaction ignore {};
    // This applies to the whole test process and outlasts the object. A write to a dead child then
    // fails with an error that pump handles.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    std::vector<std::string> argvText;
    argvText.push_back(path_);
    argvText.insert(argvText.end(), args.begin(), args.end());
    // The pointers are taken once argvText is complete, since growing it could move the strings.
    // All of this happens before fork because allocating in the child is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2], report[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    makePipe(report);

    pid_ = ::fork();
    if (pid_ < 0) {
        // close may overwrite errno, so the fork error is kept for the exception.
        const int error = errno;
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], report[0], report[1]}) ::close(fd);
        errno = error;
        throwErrno("fork");
    }
    if (pid_ == 0) {
        moveToFd(in[0], 0);
        moveToFd(out[1], 1);
        moveToFd(err[1], 2);
        // Ignored signals and the signal mask survive exec, so both are reset or the engine would
        // start with the test's settings.
        struct sigaction deflt {};
        deflt.sa_handler = SIG_DFL;
        sigemptyset(&deflt.sa_mask);
        ::sigaction(SIGPIPE, &deflt, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed, since a successful call does not return.
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(report[1]);
    inFd_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];

    // The report pipe closes on a successful exec and carries errno otherwise.
    int execError = 0;
    // The parent's write end had to be closed first, or this read would never see end of file.
    // Zero bytes means exec succeeded.
    ssize_t got;
    do {
        got = ::read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        // The destructor does not run when a constructor throws, so the child and the descriptors
        // are released here.
        killAndReap();
        closeFd(inFd_);
        closeFd(outFd_);
        closeFd(errFd_);
        throw std::runtime_error("cannot start " + path_ + ": " + std::strerror(execError));
    }
    // poll may report room for fewer bytes than a write offers; a blocking write could then hang
    // while the child waits for its output to be read.
    setNonBlocking(inFd_);
    setNonBlocking(outFd_);
    setNonBlocking(errFd_);
}

EngineProcess::~EngineProcess() {
    killAndReap();
    closeFd(inFd_);
    closeFd(outFd_);
    closeFd(errFd_);
}

void EngineProcess::closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void EngineProcess::killAndReap() {
    // Once reaped, the process id may belong to another process, so it must not be signalled
    // again.
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

bool EngineProcess::pump(Clock::time_point deadline, const std::function<bool()>& done) {
    char chunk[CHUNK];
    for (;;) {
        if (done()) return true;
        // Rounding up makes 0.3 ms left wait 1 ms instead of ending early; a past deadline is
        // clamped to 0, which polls without waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));

        std::array<pollfd, 3> fds{};
        int n = 0;
        // Polled only with bytes waiting, as an idle writable pipe would wake poll again and
        // again.
        if (inFd_ >= 0 && !pending_.empty()) fds[n++] = {inFd_, POLLOUT, 0};
        if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
        // With no pipe left to watch, this simply sleeps for the remaining time.
        const int ready = ::poll(fds.data(), static_cast<nfds_t>(n), ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throwErrno("poll");
        }
        for (int i = 0; i < n; ++i) {
            const pollfd& p = fds[i];
            // A hang-up or error also sets revents; the read or write below then finds out which
            // it was.
            if (p.revents == 0) continue;
            if (p.fd == inFd_) {
                const ssize_t put = ::write(inFd_, pending_.data(), std::min(pending_.size(), CHUNK));
                if (put > 0) {
                    pending_.erase(0, static_cast<std::size_t>(put));
                } else if (put < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                    // The child closed its stdin (or died): whatever is left is dropped.
                    pending_.clear();
                    closeFd(inFd_);
                }
            } else {
                int& fd = p.fd == outFd_ ? outFd_ : errFd_;
                std::string& sink = p.fd == outFd_ ? out_ : err_;
                const ssize_t got = ::read(fd, chunk, sizeof chunk);
                if (got > 0)
                    sink.append(chunk, static_cast<std::size_t>(got));
                else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                    closeFd(fd);
            }
        }
        if (ms == 0) return done();
    }
}

void EngineProcess::send(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    sendRaw(text);
}

void EngineProcess::sendRaw(std::string_view bytes) {
    // Sending after closeInput is a caller's mistake and throws, while a pipe closed by the child
    // is tolerated.
    if (inputClosed_) throw std::logic_error("send after closeInput");
    if (inFd_ < 0) return;
    pending_.append(bytes);
    if (!pump(Clock::now() + DEFAULT_TIMEOUT, [this] { return pending_.empty(); }))
        throw std::runtime_error(failure("the child did not take its input", {}));
}

void EngineProcess::closeInput() {
    if (inputClosed_) return;
    // Bytes are left here only if an earlier send timed out. They get one more chance, and a
    // second timeout drops them silently.
    if (!pending_.empty()) pump(Clock::now() + DEFAULT_TIMEOUT, [this] { return pending_.empty(); });
    pending_.clear();
    closeFd(inFd_);
    inputClosed_ = true;
}

std::optional<std::string> EngineProcess::nextLine(Clock::time_point deadline) {
    pump(deadline, [this] { return outFd_ < 0 || out_.find('\n', outStart_) != std::string::npos; });
    const std::size_t end = out_.find('\n', outStart_);
    if (end != std::string::npos) {
        std::string line = out_.substr(outStart_, end - outStart_);
        outStart_ = end + 1;
        // Erasing only once half the buffer is used avoids shifting it for every line. With
        // "ab\ncdef\n", the first line leaves the start at 3 of 8 and keeps the buffer; the second
        // reaches 8 and empties it.
        if (outStart_ * 2 >= out_.size()) {
            out_.erase(0, outStart_);
            outStart_ = 0;
        }
        return line;
    }
    // A partial line counts only after end of output. On a timeout it stays buffered for the next
    // call.
    if (outFd_ < 0 && outStart_ < out_.size()) {
        std::string rest = out_.substr(outStart_);
        out_.clear();
        outStart_ = 0;
        return rest;
    }
    return std::nullopt;
}

std::optional<std::string> EngineProcess::readLine(std::chrono::milliseconds timeout) {
    return nextLine(Clock::now() + timeout);
}

EngineProcess::Lines EngineProcess::readUntil(std::string_view prefix, std::chrono::milliseconds timeout) {
    // One deadline covers all the lines, not each one separately.
    const auto deadline = Clock::now() + timeout;
    Lines lines;
    for (;;) {
        auto line = nextLine(deadline);
        if (line) {
            lines.push_back(std::move(*line));
            if (lines.back().starts_with(prefix)) return lines;
        }
        // The clock is checked even after a line arrived, because nextLine still returns buffered
        // lines past the deadline and a chattering child could keep the loop going.
        if (!line || Clock::now() > deadline) {
            const bool ended = !line && outFd_ < 0;
            throw std::runtime_error(failure(
                std::string(ended ? "output ended" : "timed out") + " before a line starting with \"" +
                    std::string(prefix) + "\"",
                lines));
        }
    }
}

EngineProcess::Lines EngineProcess::readAll(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Lines lines;
    for (;;) {
        auto line = nextLine(deadline);
        // No line while stdout is still open means a timeout, so only a closed pipe ends the loop
        // normally.
        if (!line && outFd_ < 0) return lines;
        if (line) lines.push_back(std::move(*line));
        if (!line || Clock::now() > deadline)
            throw std::runtime_error(failure("timed out before the end of output", lines));
    }
}

int EngineProcess::wait(std::chrono::milliseconds timeout) {
    // A negative status_ marks a child killed on timeout. Otherwise a child ended by signal 9
    // gives 128 + 9 = 137.
    if (reaped_) return status_ < 0 ? -1 : WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = status;
            break;
        }
        if (r < 0 && errno != EINTR) throwErrno("waitpid");
        if (Clock::now() >= deadline) {
            killAndReap();
            // Replaces the SIGKILL status stored by killAndReap, so later calls also return -1.
            status_ = -1;
            return -1;
        }
        // Keep the pipes moving so a child blocked on a full pipe can finish.
        pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)), [] { return false; });
    }
    // Collect what the child left in its pipes, unless something it started still holds them.
    pump(std::min(deadline, Clock::now() + std::chrono::seconds(1)),
         [this] { return outFd_ < 0 && errFd_ < 0; });
    // reaped_ is now set, so this call only decodes status_.
    return wait(timeout);
}

const std::string& EngineProcess::errorOutput() {
    // A deadline of now makes pump take what is ready without waiting.
    pump(Clock::now(), [] { return false; });
    return err_;
}

std::string EngineProcess::failure(std::string_view what, const Lines& lines) {
    std::string text = path_ + ": " + std::string(what) + "\nlines read:";
    if (lines.empty()) text += " none";
    for (const std::string& line : lines) text += "\n  " + line;
    text += "\nstderr:\n" + errorOutput();
    return text;
}

}  // namespace vexilo
