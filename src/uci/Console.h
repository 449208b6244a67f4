#pragma once
// The engine's console: a buffered line reader over fd 0, whole-line writes to fd 1 and
// fd 2, and the strict number and blank handling the command parser relies on. The
// reader owns every byte read from fd 0 that no readLine has returned yet; once it has
// seen end of input it never reads again. Lines a search reads and does not act on wait
// in the pending queue, which readLine empties before it reads again. Reading is meant
// for one thread at a time.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexilo {

class NumberFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class EndOfInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Console {
public:
    Console() = delete;

    // Blocks until a whole line or end of input; nullopt means end of input. Lines end at
    // LF, CR or CRLF and never contain the terminator. Lines kept pending come first.
    static std::optional<std::string> readLine();
    // True when a readLine would return a line without blocking. Never blocks.
    static bool inputWaiting();

    // Where lines come from: fd 0, unless a test installs a scripted source. ready tells,
    // without blocking, that read would return a line or the end of input at once; read
    // blocks until one of them and gives nullopt at the end of input.
    struct LineSource {
        bool (*ready)();
        std::optional<std::string> (*read)();
    };
    static void setLineSource(const LineSource& source) { source_ = source; }
    static void useStandardInput() { source_ = LineSource{nullptr, nullptr}; }
    // The source alone, for the search's poll: pending lines never come back from here.
    static bool sourceReady();
    static std::optional<std::string> readSource();
    // A line read during a search and left for the command loop; kept in arrival order.
    static void keepPending(std::string line) { pending_.push_back(std::move(line)); }
    // A line that must come before every line kept so far ("quit").
    static void keepPendingFirst(std::string line) { pending_.push_front(std::move(line)); }
    static bool hasPending() { return !pending_.empty(); }

    // Write the text plus a newline as one buffer, retrying partial writes.
    static void println(std::string_view line);
    static void printErr(std::string_view text);

    static void ignoreSigpipe();

    // Strict decimal: an optional '-' and one or more digits that fit an int. Anything
    // else throws NumberFormatError naming the text.
    static int parseInt(std::string_view text);
    // Drops characters with codes 0..32 at both ends.
    static std::string_view trim(std::string_view text);

private:
    // Consumes the LF that completes a CRLF split across two reads, once data is there.
    static void dropPendingLf();
    static bool lineBuffered();
    // Cuts the next whole line out of the buffer, if one is there.
    static std::optional<std::string> takeLine();
    // One read(2) into the buffer; false when it hit end of input (or an error, which
    // counts as end of input), or when a non-blocking descriptor had nothing yet.
    static bool fillOnce();
    static void writeAll(int fd, std::string_view text);
    // The fd 0 reader: a whole line (or an unterminated last one) is there at once.
    static bool inputReady();
    static std::optional<std::string> readInput();

    static constexpr std::size_t READ_CHUNK = 8192;

    // Unconsumed input is buffer_[start_, size); scanned_ marks how far the search for a
    // terminator has already gone, so long lines arriving in pieces are scanned once.
    // Not constinit: clang cannot constant-initialise a libstdc++ std::string, so the
    // empty buffer is set up with the program's other statics, before main runs.
    static inline std::string buffer_{};
    static constinit inline std::size_t start_ = 0;
    static constinit inline std::size_t scanned_ = 0;
    // The last line ended at a CR that was the final buffered byte: an LF at the head of
    // the next data belongs to that terminator.
    static constinit inline bool skipLf_ = false;
    static constinit inline bool endOfInput_ = false;
    // Lines the search read and kept for the command loop (not constinit: a deque).
    static inline std::deque<std::string> pending_{};
    static constinit inline LineSource source_{nullptr, nullptr};
};

}  // namespace vexilo
