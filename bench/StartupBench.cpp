// Start-up benchmark: starts each engine program many times, writes "uci" and times the
// wall clock from the start of the process to its "uciok" line. With several programs
// the runs take turns (A B A B ...), so a second build or another engine is measured
// under the same load. Prints the median and the quartiles of each; figures only.
//
// Usage: startup_bench [-n runs] engine [engine ...]   (default 21 runs)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from fork to the "uciok" line, or a negative figure when the program
// ended, failed to start or stayed silent for 10 s.
double timeToUciok(const std::string& engine) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return -1;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return -1;
    }
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        execl(engine.c_str(), engine.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    double ms = -1;
    if (pid > 0 && write(toChild[1], "uci\n", 4) == 4) {
        std::string out;
        for (;;) {
            pollfd p{fromChild[0], POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            char buf[4096];
            const ssize_t n = read(fromChild[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            const auto at = out.find("uciok");
            if (at != std::string::npos && (at == 0 || out[at - 1] == '\n')) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        [[maybe_unused]] const ssize_t quitWritten = write(toChild[1], "quit\n", 5);
    }
    close(toChild[1]);
    close(fromChild[0]);
    if (pid > 0) {
        if (ms < 0) kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ms;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int runs = 21;
    std::vector<std::string> engines;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-n" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
            if (error != std::errc{} || end != text.data() + text.size() || runs < 1) {
                std::fprintf(stderr, "startup_bench: bad run count %s\n", argv[i]);
                return 2;
            }
        } else {
            engines.emplace_back(arg);
        }
    }
    if (engines.empty()) {
        std::fprintf(stderr, "usage: startup_bench [-n runs] engine [engine ...]\n");
        return 2;
    }
    std::vector<std::vector<double>> times(engines.size());
    std::vector<int> failures(engines.size(), 0);
    // One untimed start of each first, so every program is in the page cache.
    for (const std::string& engine : engines) timeToUciok(engine);
    for (int r = 0; r < runs; ++r) {
        for (std::size_t e = 0; e < engines.size(); ++e) {
            const double ms = timeToUciok(engines[e]);
            if (ms < 0) ++failures[e];
            else times[e].push_back(ms);
        }
    }
    for (std::size_t e = 0; e < engines.size(); ++e) {
        if (times[e].empty()) {
            std::printf("start-up to uciok  %s: no uciok in %d runs\n", engines[e].c_str(), runs);
            continue;
        }
        std::printf("start-up to uciok  %s: median %.2f ms (quartiles %.2f .. %.2f, %zu runs", engines[e].c_str(),
                    quantile(times[e], 0.5), quantile(times[e], 0.25), quantile(times[e], 0.75), times[e].size());
        if (failures[e] > 0) std::printf(", %d without uciok", failures[e]);
        std::printf(")\n");
    }
    return 0;
}
