// velmar-calculator on a reMarkable 2 testbed, beside the toolkit rendering
// its window alone:
//
//   cold start   the program started on the test display owner, from the
//                fork to the owner's first update, against this program
//                started with --alone, from the fork to its word that the
//                same window (header, texts and the 24 keys) is rendered
//                into a frame of its own by the toolkit host;
//   key press    the program running on the owner: a recorded tap on the
//                key "1" (testdata/devices/events/calculator-one-rm2),
//                from the lift written to the touch node to the owner's
//                next update (the loop's pass: the touch mapped, the key
//                applied to the engine, the view and the changed key rows
//                written, the changed rows rendered and sent), against the
//                250 ms a tap is to be answered in and against a full render
//                of the window in this process (every pixel recoloured), and
//                the same key press rendered in this process, nothing sent.
//
// Medians in milliseconds, and the ratios.
// Not a test: run build/velmar-calculator/velmar_calculator_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "velmar_ui/toolkit/app_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "calcview/calcview.h"
#include "lib/window_sync.h"
#include "orvell_testbed/testbed.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace cv = velmar_calculator::calcview;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "velmar_calculator_bench: %s\n", why.c_str());
    std::exit(1);
}

// A child whose standard output is read line by line; its standard error
// goes nowhere. Killed when it goes.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string buffer;

    Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) fail("no pipe");
        pid = ::fork();
        if (pid < 0) fail("no fork");
        if (pid == 0) {
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            ::dup2(fds[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out = fds[0];
    }
    // The next line starting with `word`, or false when none comes in time.
    bool line_starting(const char* word, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        for (;;) {
            for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
                const std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (line.starts_with(word)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Drops what has come so far.
    void drain() {
        pollfd p{out, POLLIN, 0};
        char chunk[4096];
        while (::poll(&p, 1, 0) > 0) {
            if (::read(out, chunk, sizeof chunk) <= 0) break;
        }
        buffer.clear();
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
};

bool wait_for(const fs::path& p, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!fs::exists(p)) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The window in a host of its own at the reMarkable 2's size.
struct Alone {
    std::unique_ptr<tk::Host> host;
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kWidth} * kHeight, 0xFFFF);
    std::optional<velmar_calculator::ui::CalculatorWindow> window;
    velmar_calculator::ui::CalculatorView view;
    cv::PadLayout pad = *cv::layout(kWidth, kHeight);
    cv::Engine engine;

    bool open() {
        tk::HostOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.log_tag = "velmar_calculator_bench";
        auto h = tk::Host::create(options);
        if (!h) return false;
        host = std::move(*h);
        if (!host->attach_frame({frame.data(), kWidth, kHeight, kWidth})) return false;
        auto w = velmar_calculator::ui::CalculatorWindow::create(*host);
        if (!w) return false;
        window.emplace(std::move(*w));
        view.title = "Calculator";
        cv::push_pad(view, pad);
        cv::push_texts(view, engine);
        view.apply(*window);
        cv::push_keys(*window, pad, -1);
        host->process();
        return static_cast<bool>(host->render());
    }
};

int render_alone() {
    Alone a;
    if (!a.open()) return 1;
    std::printf("rendered\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--alone") == 0) return render_alone();
    orvell_testbed::ensure_preload(argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    char name[] = "/tmp/velmar-calculator-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(name);
    const std::string self = fs::canonical("/proc/self/exe").string();

    // Cold start.
    std::vector<double> app, alone;
    for (int i = 0; i < runs; ++i) {
        orvell_testbed::Testbed tb("remarkable2");
        if (!tb.ok()) fail(tb.error());
        const fs::path socket = dir / "display.sock", ready = dir / "ready";
        fs::remove(ready);
        fs::remove(socket);
        Child owner({VELMAR_TEST_OWNER, "--socket", socket.string(), "--ready", ready.string(), "--timeout", "60"});
        if (!wait_for(ready, 10s)) fail("the test owner did not start");
        auto t0 = Clock::now();
        {
            Child a({VELMAR_CALCULATOR}, {{"ORVELL_DISPLAY_SOCKET", socket.string()}});
            if (!owner.line_starting("update ", 20s)) fail("no first frame from the app");
            app.push_back(ms(Clock::now() - t0));
        }
        t0 = Clock::now();
        Child peer({self, "--alone"});
        if (!peer.line_starting("rendered", 20s)) fail("the window alone did not render");
        alone.push_back(ms(Clock::now() - t0));
    }

    // A key press through the running program, tap by tap.
    std::vector<double> press;
    {
        orvell_testbed::Testbed tb("remarkable2");
        if (!tb.ok()) fail(tb.error());
        const fs::path socket = dir / "press.sock", ready = dir / "press.ready";
        Child owner({VELMAR_TEST_OWNER, "--socket", socket.string(), "--ready", ready.string(), "--timeout", "120"});
        if (!wait_for(ready, 10s)) fail("the test owner did not start");
        Child a({VELMAR_CALCULATOR}, {{"ORVELL_DISPLAY_SOCKET", socket.string()}});
        if (!owner.line_starting("update ", 20s)) fail("no first frame from the app");
        std::this_thread::sleep_for(900ms);  // the start's touch inhibit
        for (int i = 0; i < runs; ++i) {
            std::this_thread::sleep_for(400ms);  // the last key's pressed look is gone
            owner.drain();
            if (!tb.send("touch", "calculator-one-rm2")) fail(tb.error());
            const auto t0 = Clock::now();
            if (!owner.line_starting("update ", 5s)) fail("no update after a key press");
            press.push_back(ms(Clock::now() - t0));
        }
    }

    // The same window in this process: a full render, and a key press.
    Alone w;
    if (!w.open()) fail("the window alone did not open");
    std::vector<double> full, pressed_alone;
    for (int i = 0; i < runs; ++i) {
        w.view.dark_mode = !w.view.dark_mode;
        auto t0 = Clock::now();
        w.view.apply(*w.window);
        w.host->process();
        if (!w.host->render()) fail("the render failed");
        full.push_back(ms(Clock::now() - t0));
    }
    w.view.dark_mode = false;
    w.view.apply(*w.window);
    w.host->process();
    (void)w.host->render();
    for (int i = 0; i < runs; ++i) {
        const velmar_calculator::ui::CalculatorView before = w.view;
        const auto t0 = Clock::now();
        w.engine.press(w.pad.keys[16].key);
        cv::push_texts(w.view, w.engine);
        w.view.apply(*w.window, &before);
        cv::push_keys(*w.window, w.pad, i % 2 == 0 ? 16 : 17);
        w.host->process();
        if (!w.host->render()) fail("the render failed");
        pressed_alone.push_back(ms(Clock::now() - t0));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    const double a = median(app), b = median(alone), p = median(press), f = median(full), k = median(pressed_alone);
    std::printf("velmar-calculator, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    std::printf("cold start to the first frame:\n");
    std::printf("  app on the test owner          %8.1f ms\n", a);
    std::printf("  window rendered alone          %8.1f ms\n", b);
    std::printf("  ratio app / alone              %8.2f\n", b > 0 ? a / b : 0.0);
    std::printf("a key press:\n");
    std::printf("  lift to the owner's update     %8.2f ms  (budget 250 ms: %s)\n", p, p <= 250 ? "within" : "OVER");
    std::printf("  full render of the window      %8.2f ms\n", f);
    std::printf("  the press rendered alone       %8.2f ms\n", k);
    std::printf("  ratio press / full render      %8.2f\n", f > 0 ? p / f : 0.0);
    return 0;
}
