/*
 * Reads lines from standard input and writes them to standard output and error through raw
 * descriptors. Bytes collect in one buffer, from which complete lines are cut; start_ marks the
 * first unread byte and scanned_ how far the search for a line end has got. Lines kept back in
 * pending_ are served first by readLine, while readSource bypasses them. A replacement source,
 * when set, takes the place of the descriptor for reading and for the readiness test.
 */
#include "uci/Console.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <system_error>

#include <poll.h>
#include <unistd.h>

namespace vexilo {

namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits without a time limit for the descriptor to accept the given events; used only
// when someone handed us a non-blocking descriptor.
void waitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

// Finishes a CR LF pair split between two reads. With no byte there yet the flag stays set, so the
// decision waits for the next one.
void Console::dropPendingLf() {
    if (!skipLf_ || start_ == buffer_.size()) return;
    if (buffer_[start_] == '\n') ++start_;
    skipLf_ = false;
    if (scanned_ < start_) scanned_ = start_;
}

bool Console::lineBuffered() {
    dropPendingLf();
    return buffer_.find_first_of("\r\n", scanned_) != std::string::npos;
}

std::optional<std::string> Console::takeLine() {
    dropPendingLf();
    const std::size_t end = buffer_.find_first_of("\r\n", scanned_);
    if (end == std::string::npos) {
        // The next search starts at the new bytes, so a long partial line is not scanned again.
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    std::string line = buffer_.substr(start_, end - start_);
    std::size_t next = end + 1;
    if (buffer_[end] == '\r') {
        // A CR at the very end yields its line at once instead of waiting to see whether an LF
        // follows.
        if (next == buffer_.size())
            skipLf_ = true;
        else if (buffer_[next] == '\n')
            ++next;
    }
    start_ = next;
    scanned_ = next;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanned_ = 0;
    } else if (start_ >= READ_CHUNK && start_ * 2 >= buffer_.size()) {
        // At least half the buffer is consumed by now, so the erase moves no more bytes than it
        // drops.
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    return line;
}

bool Console::fillOnce() {
    if (endOfInput_) return false;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + READ_CHUNK);
    ssize_t got;
    do {
        got = ::read(0, buffer_.data() + old, READ_CHUNK);
    } while (got < 0 && errno == EINTR);
    // Saved before later calls can change errno. False means either nothing to read yet or the
    // end; callers tell them apart by endOfInput_, which read errors other than would-block also
    // set.
    const int error = errno;
    buffer_.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got > 0) return true;
    if (got < 0 && wouldBlock(error)) return false;
    endOfInput_ = true;
    return false;
}

std::optional<std::string> Console::readInput() {
    for (;;) {
        if (auto line = takeLine()) return line;
        if (endOfInput_) break;
        // Reached with a non-blocking descriptor that is empty; a blocking one waits inside read
        // itself.
        if (!fillOnce() && !endOfInput_) waitFor(0, POLLIN);
    }
    // An unterminated last line still counts as a line.
    if (start_ < buffer_.size()) {
        std::string rest = buffer_.substr(start_);
        buffer_.clear();
        start_ = scanned_ = 0;
        skipLf_ = false;
        return rest;
    }
    return std::nullopt;
}

std::optional<std::string> Console::readLine() {
    if (!pending_.empty()) {
        std::string line = std::move(pending_.front());
        pending_.pop_front();
        return line;
    }
    return readSource();
}

bool Console::inputWaiting() { return !pending_.empty() || (source_.ready ? source_.ready() : inputReady()); }

// Pending lines do not count here: readSource would not return them, so a polling loop could
// block. The end of input counts as ready, so that the caller reads and receives nullopt.
bool Console::sourceReady() { return source_.ready ? source_.ready() : inputReady() || endOfInput_; }

std::optional<std::string> Console::readSource() { return source_.read ? source_.read() : readInput(); }

// Does not wait, as poll has a zero timeout. A partial line is not ready until its end arrives or
// the input ends, so a following readInput will not block on it.
bool Console::inputReady() {
    if (lineBuffered()) return true;
    if (!endOfInput_) {
        pollfd p{0, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return false;
        if (ready > 0) {
            // An invalid descriptor will never deliver anything, so it is treated as ended.
            if (p.revents & POLLNVAL)
                endOfInput_ = true;
            else
                fillOnce();
            if (lineBuffered()) return true;
        }
    }
    return endOfInput_ && start_ < buffer_.size();
}

void Console::writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // A write may take just part of the text; the rest goes round again.
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put > 0) {
            text.remove_prefix(static_cast<std::size_t>(put));
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && wouldBlock(errno)) {
            waitFor(fd, POLLOUT);
        } else {
            return;  // the reader has gone; nothing useful left to do with the text
        }
    }
}

void Console::println(std::string_view line) {
    // Joining text and newline first lets both go out in one write where the descriptor accepts
    // it.
    std::string out;
    out.reserve(line.size() + 1);
    out.append(line);
    out.push_back('\n');
    writeAll(1, out);
}

void Console::printErr(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    out.append(text);
    out.push_back('\n');
    writeAll(2, out);
}

// With the signal ignored, writing to a closed pipe fails with an error that writeAll handles,
// instead of ending the process.
void Console::ignoreSigpipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

int Console::parseInt(std::string_view text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars already refuses '+', blanks and a lone '-'; only the tail needs a check.
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // Tested first, so a number too large for int gets its own message; "12a" stops at the 'a' and
    // fails the tail check.
    if (ec == std::errc::result_out_of_range)
        throw NumberFormatError("integer out of range: \"" + std::string(text) + "\"");
    if (ec != std::errc() || ptr != last || text.empty())
        throw NumberFormatError("not a decimal integer: \"" + std::string(text) + "\"");
    return value;
}

std::string_view Console::trim(std::string_view text) {
    // The cast keeps bytes above 127 from turning negative and passing as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // The result points into the caller's text, which must outlive it.
    return text;
}

}  // namespace vexilo
