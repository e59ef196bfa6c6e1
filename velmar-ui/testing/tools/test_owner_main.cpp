// velmar-test-owner: serves the display-owner socket over an in-memory
// panel, so that a program attached to it draws and updates as on a device,
// and writes what the panel shows as a PNG. A test tool only.
//
//   velmar-test-owner --socket DIR/display.sock [--size 1404x1872]
//                     [--png FILE] [--ready FILE] [--exit-after N]
//                     [--timeout SECONDS]
//
// --png        rewritten (whole) after every update and on exit
// --ready      written (holding the socket path) once the socket listens
// --exit-after exit 0 after N updates, once the program that drew them has
//              gone; with --timeout, exit 1 when they have not come in time
// --timeout    alone: serve that many seconds, then exit 0
// Every driven update is printed on standard output as one line:
//   update N: LEFT,TOP WIDTHxHEIGHT waveform W mode M marker K
// and is taken (the program hears of it) only once its line and the
// picture are out.
// SIGTERM and SIGINT end it (status 0) after writing the PNG.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "orvell_platform/files.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "velmar-test-owner: %s\n"
                 "usage: velmar-test-owner --socket PATH [--size WxH] [--png FILE] [--ready FILE] "
                 "[--exit-after N] [--timeout SECONDS]\n",
                 why);
    std::exit(2);
}

unsigned long number(const char* text, const char* what) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno || !end || *end || end == text) usage((std::string("not a number for ") + what + ": " + text).c_str());
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmar_ui::display;
    std::filesystem::path socket, png, ready;
    TestOwner::Options options;
    unsigned long exit_after = 0, timeout_s = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage((std::string(a) + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--socket") {
            socket = value();
        } else if (a == "--png") {
            png = value();
        } else if (a == "--ready") {
            ready = value();
        } else if (a == "--exit-after") {
            exit_after = number(value(), "--exit-after");
        } else if (a == "--timeout") {
            timeout_s = number(value(), "--timeout");
        } else if (a == "--size") {
            const char* v = value();
            unsigned w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(v, "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 32767 || h > 65535) {
                usage((std::string("not a size: ") + v).c_str());
            }
            options.width = w;
            options.height = h;
        } else {
            usage((std::string("unknown argument ") + std::string(a)).c_str());
        }
    }
    if (socket.empty()) usage("--socket is required");

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked before the serving thread starts, so only sigtimedwait below
    // ever takes them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto owner = TestOwner::start(socket, options);
    if (!owner) {
        std::fprintf(stderr, "velmar-test-owner: cannot serve %s: %s\n", socket.c_str(), owner.error().message.c_str());
        return 1;
    }
    auto write_png = [&] {
        if (png.empty()) return true;
        if (auto w = (*owner)->write_png(png); !w) {
            std::fprintf(stderr, "velmar-test-owner: %s\n", w.error().message.c_str());
            return false;
        }
        return true;
    };
    if (!write_png()) return 1;
    if (!ready.empty()) {
        if (auto w = orvell_platform::files::write_whole(ready, socket.string() + "\n"); !w) {
            std::fprintf(stderr, "velmar-test-owner: cannot write %s: %s\n", ready.c_str(), w.error().message.c_str());
            return 1;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    std::size_t shown = 0;
    // An update is taken only once its picture and its line are out: a test
    // that sees the program go on (its log, its panel file) finds both.
    (*owner)->panel().hold_until_seen(true);
    struct Unhold {
        velmar_ui::display::MemoryPanel& panel;
        ~Unhold() { panel.hold_until_seen(false); }
    } unhold{(*owner)->panel()};
    for (;;) {
        (*owner)->wait_for_updates(shown + 1, std::chrono::milliseconds(50));
        auto updates = (*owner)->updates();
        if (updates.size() > shown) {
            // The picture first: a test that reads a line finds its glass.
            if (!write_png()) return 1;
            for (; shown < updates.size(); ++shown) {
                const Driven& d = updates[shown];
                std::printf("update %zu: %u,%u %ux%u waveform %u mode %u marker %u\n", shown + 1, d.region.left,
                            d.region.top, d.region.width, d.region.height, d.waveform, d.mode, d.marker);
            }
            std::fflush(stdout);
            (*owner)->panel().seen(shown);
        }
        // Once its program has heard the last of them answered and gone.
        if (exit_after && shown >= exit_after && (*owner)->connections() == 0) return 0;
        const struct timespec now { 0, 0 };
        if (sigtimedwait(&stop_signals, nullptr, &now) > 0) return write_png() ? 0 : 1;
        if (timeout_s && std::chrono::steady_clock::now() >= deadline) {
            if (!exit_after) return write_png() ? 0 : 1;
            std::fprintf(stderr, "velmar-test-owner: %lu updates did not come within %lu s (%zu came)\n", exit_after,
                         timeout_s, shown);
            write_png();
            return 1;
        }
    }
}
