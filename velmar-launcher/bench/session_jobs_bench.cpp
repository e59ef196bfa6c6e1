// The session's helper runner against the plain ways of doing the same:
//   - a 256 MiB download through the download run (curl with the file
//     watched every cycle) against curl alone on the same file, served by a
//     local HTTP server;
//   - a helper printing 256 KiB through run_helper against a plain pipe
//     read to its end.
// Each pair is timed in alternation; the medians and their ratio are printed.
//
//     build/velmar-launcher/velmar_launcher_session_jobs_bench [rounds]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machinery/runner.h"
#include "orvell_platform_linux/child.h"

namespace fs = std::filesystem;
namespace sh = velmar_launcher::machinery;
namespace child = orvell_platform_linux::child;
using Clock = std::chrono::steady_clock;

namespace {

// Port 0 lets the kernel choose a free port, so a port already in use cannot clash. The script
// prints the chosen number as its first line, which main waits for; the flush matters because
// Python holds back output that goes to a pipe.
constexpr const char* kServer = R"(import http.server, sys
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
import functools
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(H, directory=sys.argv[1]))
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: 50 samples give index 25, the 26th smallest. The list must not be empty.
double median_ms(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The callback's own checks fall inside the measured time. A failed run ends the program, so its
// time never reaches a median.
double time_ms(const std::function<bool()>& f) {
    const auto t0 = Clock::now();
    if (!f()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Reads a child's standard output through a pipe to its end.
bool plain_pipe(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        // execv wants a null-terminated array and does no PATH search, so the first argument must
        // be a path. The pointers borrow the strings in argv, which stay alive in the child until
        // the exec.
        std::vector<char*> a;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        ::execv(a[0], a.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end by now; with it open, the read loop would never see end
    // of file.
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Waited for only after the pipe is drained: a child with more to print than the pipe holds
    // would block in its write and never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.size() == 262144;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be at least 1, as the medians need a sample.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    char tmpl[] = "/tmp/session-jobs-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const std::uint64_t size = 256ull << 20;
    {
        // The inner scope closes the file, so all 256 blocks of 1 MiB are written out before the
        // server starts.
        std::ofstream f(dir / "build.orvell", std::ios::binary);
        std::string block(1 << 20, 'x');
        for (std::uint64_t i = 0; i < size / block.size(); ++i) f.write(block.data(), block.size());
    }
    // The temporary stream closes at the end of this statement, so the script is complete when
    // Python opens it.
    std::ofstream(dir / "server.py") << kServer;
    child::Command plan;
    plan.argv = {"/usr/bin/python3", (dir / "server.py").string(), dir.string()};
    plan.err = child::Stream::Null;
    auto server = child::start(plan);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", server.error().message.c_str());
        return 1;
    }
    // Waiting for the newline, not just for some output, ensures the whole port number has
    // arrived.
    while (server->output().find('\n') == std::string::npos) {
        server->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string url =
        "http://127.0.0.1:" + server->output().substr(0, server->output().find('\n')) + "/build.orvell";
    const fs::path out = dir / "download";
    auto curl_args = [&](bool watched) {
        std::vector<std::string> a = {"/usr/bin/curl", "--fail", "--silent", "--show-error", "--proto", "=https,http"};
        // The limit equals the file's exact size, so the full download still passes.
        if (watched) a.insert(a.end(), {"--max-filesize", std::to_string(size)});
        a.insert(a.end(), {"--output", out.string(), "--url", url});
        return a;
    };

    std::vector<double> alone, run;
    std::atomic<bool> cancel{false};
    std::uint64_t progress = 0;
    for (int i = 0; i < rounds; ++i) {
        // Without this, a file left by the previous run could satisfy the size check.
        fs::remove(out);
        alone.push_back(time_ms([&] {
            child::Command c;
            c.argv = curl_args(false);
            auto r = child::run(c);
            return r && r->succeeded() && fs::file_size(out) == size;
        }));
        fs::remove(out);
        // Reset each round, so the count printed is the last round's, not a sum.
        progress = 0;
        run.push_back(time_ms([&] {
            auto r = velmar_launcher::machinery::run_download({curl_args(true)}, std::chrono::seconds(610), out, size,
                                                              cancel, [&](std::uint64_t) { ++progress; });
            return r && r->success && fs::file_size(out) == size;
        }));
    }
    const double a = median_ms(alone), b = median_ms(run);
    std::printf(
        "256 MiB download from 127.0.0.1: curl alone %.0f ms, through the download run %.0f ms "
        "(%llu size reports), ratio %.2f\n",
        a, b, static_cast<unsigned long long>(progress), b / a);

    std::vector<double> piped, helper;
    const std::vector<std::string> spew = {"/bin/sh", "-c", "head -c 262144 /dev/zero"};
    // These runs are short, so they get ten times the samples: 5 rounds give 50 of each.
    for (int i = 0; i < rounds * 10; ++i) {
        piped.push_back(time_ms([&] { return plain_pipe(spew); }));
        helper.push_back(time_ms([&] {
            auto r = velmar_launcher::machinery::run_helper({spew}, std::chrono::seconds(20));
            return r && r->success && r->standard_output.size() == 262144;
        }));
    }
    const double p = median_ms(piped), h = median_ms(helper);
    std::printf("a helper printing 256 KiB: plain pipe %.2f ms, run_helper %.2f ms, ratio %.2f\n", p, h, h / p);
    fs::remove_all(dir);
    return 0;
}
