// velmar-dozuvurez's cold start on a reMarkable 2 testbed, beside its peer:
//
//   app     the program started on the test display owner, from the fork
//           to the owner's first update (the first whole frame sent,
//           blitted and acknowledged): process start, the toolkit host,
//           the window, the checks (the testbed's Wi-Fi has no address, so
//           the home page asks for it) and the frame;
//   alone   this program started with --alone, from the fork to its word
//           that the same window, with the same home page, is rendered
//           into a frame of its own by the toolkit host: process start,
//           the host, the window and the render, nothing else.
//
// and, in this process on the same testbed and an owner of its own:
//
//   progress  one status change of a running transfer (its progress and
//             detail) written through render_view and the view's apply, the
//             changed rows rendered and sent to the owner, until it
//             acknowledges them;
//   full      the same window's whole frame rendered and sent.
//
// Medians of the runs in milliseconds, and the ratios app / alone and
// progress / full.
// Not a test: run build/velmar-dozuvurez/velmar_dozuvurez_cold_start_bench [RUNS]
// (it restarts itself under umockdev's preload).
// The device layer's input names a member `slots`, and the network
// service's headers use forever and emit: all before Qt's headers.
#include "app/logic.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The network service's headers come before Qt's (its keyword macros).
#include "app/logic.h"
#include "dozuvurez_window/window.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

// The peer: the window's home page, as the app shows it without Wi-Fi,
// rendered by the toolkit host into a frame of its own.
int render_alone(const fs::path& root) {
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_dozuvurez_cold_start_bench";
    auto host = tk::Host::create(options);
    if (!host) return 1;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);
    if (!(*host)->attach_frame({frame.data(), kWidth, kHeight, kWidth})) return 1;
    auto window = velmar_dozuvurez::ui::DozuvUrezWindow::create(**host);
    if (!window) return 1;
    velmar_dozuvurez::UiState state;
    state.places.remarkable_root = root;
    state.places.wlan_carrier = root / "carrier";
    state.root = state.folder = root / "books";
    velmar_dozuvurez::connect(state);
    auto view = velmar_dozuvurez::render_view(state, kHeight);
    view.surface_width = kWidth;
    view.surface_height = kHeight;
    view.apply(*window);
    (*host)->process();
    auto damage = (*host)->render();
    if (!damage) return 1;
    bench::say_rendered();
    return 0;
}

struct Redraw {
    double progress_ms = 0, full_ms = 0, progress_rows = 0;
};

// A progress change sent as changed rows against a whole frame, both to
// an owner in this process.
Redraw redraw(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "redraw.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform =
        tk::AppPlatform::open({.log_tag = "velmar_dozuvurez_cold_start_bench", .font_dir = {}, .cursor_flash_ms = 0});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    auto window = velmar_dozuvurez::ui::DozuvUrezWindow::create(p.host());
    if (!window) fail(window.error().text());
    velmar_dozuvurez::UiState s;
    s.status.transferring = 1;
    s.status.title = "Receiving files\u2026";
    s.status.detail = "Moby Dick.epub";
    const auto h = static_cast<std::uint32_t>(p.height());
    const auto publish = [&] {
        auto view = velmar_dozuvurez::render_view(s, h);
        view.surface_width = static_cast<float>(p.width());
        view.surface_height = static_cast<float>(p.height());
        view.apply(*window);
    };
    publish();
    p.host().process();
    std::size_t updates = (*owner)->updates().size();
    auto sent = [&](bool full) {
        auto drawn = p.draw(full);
        if (!drawn || !*drawn) fail("nothing was drawn");
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };
    sent(true);
    Redraw r;
    std::vector<double> progress, full;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        s.status.progress = static_cast<std::uint32_t>(1 + i % 99);
        s.status.detail = "Moby Dick.epub \u00b7 " + std::to_string(s.status.progress) + "%";
        publish();
        p.host().process();
        sent(false);
        progress.push_back(ms(Clock::now() - t0));
        rows += (*owner)->updates().back().region.height;
    }
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().invalidate();
        sent(true);
        full.push_back(ms(Clock::now() - t0));
    }
    r.progress_ms = median(progress);
    r.full_ms = median(full);
    r.progress_rows = rows / runs;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(argc, argv, "velmar-dozuvurez", [](const std::string& root) { return render_alone(root); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    const fs::path root = dir / "root";
    fs::create_directories(root / "books");
    std::ofstream(root / "carrier") << "0\n";
    ::setenv("ORVELL_REMARKABLE_ROOT", root.c_str(), 1);
    const std::string self = fs::canonical("/proc/self/exe").string();

    const bench::ColdStart cold =
        bench::cold_start(dir, runs, {.app = {VELMAR_DOZUVUREZ}, .floor = {self, "--alone", root.string()}});
    const Redraw r = redraw(dir, std::max(runs, 15));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("a progress change rendered and sent until acknowledged:\n");
    std::printf("  changed rows (%4.0f rows)    %8.2f ms\n", r.progress_rows, r.progress_ms);
    std::printf("  full frame (%d rows)      %8.2f ms\n", kHeight, r.full_ms);
    std::printf("  ratio changed / full       %8.2f\n", r.full_ms > 0 ? r.progress_ms / r.full_ms : 0.0);
    return 0;
}
