// velmar-files's cold start and its listing's frames on a reMarkable 2
// testbed, each beside its peer:
//
//   app     the program started on the test display owner over a folder of
//           eight books, from the fork to the owner's first update (the
//           first whole frame sent, blitted and acknowledged): process
//           start, the journal, the apps, the platform, the listing, the
//           window and the frame;
//   alone   this program started with --alone, from the fork to its word
//           that the same window with the same eight rows is rendered into
//           a frame of its own by the toolkit host, nothing else;
//
// and, in this process on the same testbed and an owner of its own:
//
//   first   the window made, eight rows written and its first frame
//           rendered, against the toolkit host rendering that window's
//           frame again (invalidated, nothing written);
//   turn    a page turn: the eight rows of the next page shown (the view's
//           apply of `page`), rendered and sent to the owner until it
//           acknowledges them, against the whole frame rendered and sent.
//
// Medians in milliseconds and the ratios.
// Not a test: run build/velmar-files/velmar_files_cold_start_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "view/publish.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files_window/window.h"
#include "files_window/window_view.h"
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

// The reMarkable 2's panel; the window is laid out 1264 wide and scaled.
constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

// `n` rows as the listing shows books, from `first` on.
void rows(velmar_files::ui::FilesView& v, int n) {
    v.rows.clear();
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Book %02d.epub", i + 1);
        v.rows.push_back({"EPUB \u00b7 1 KB", name, true, false});
    }
    v.pages = (n + 7) / 8;
    v.mounted = true;
    v.path_title = "Books";
}

// The peer: the same window with the same eight rows, rendered by the
// toolkit host into a frame of its own.
int render_alone() {
    bench::FloorHost floor(kWidth, kHeight, "velmar_files_cold_start_bench");
    if (!floor.host->set_scale(static_cast<double>(kWidth) / 1264.0)) return 1;
    auto window = velmar_files::ui::FilesWindow::create(*floor.host);
    if (!window) return 1;
    velmar_files::ui::FilesView view;
    rows(view, 8);
    view.apply(*window);
    return floor.first_frame();
}

struct Frames {
    double first_ms = 0, again_ms = 0, turn_ms = 0, full_ms = 0, turn_rows = 0;
};

Frames frames(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "frames.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_files_cold_start_bench"});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    if (!p.host().set_scale(static_cast<double>(p.width()) / 1264.0)) fail("no scale");
    std::vector<double> first, again, turn, full;
    double turned_rows = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        auto window = velmar_files::ui::FilesWindow::create(p.host());
        if (!window) fail(window.error().text());
        velmar_files::ui::FilesView view;
        rows(view, 16);
        view.apply(*window);
        p.host().process();
        if (!p.host().render()) fail("no first frame");
        first.push_back(ms(Clock::now() - t0));
        t0 = Clock::now();
        p.host().invalidate();
        p.host().process();
        if (!p.host().render()) fail("no frame");
        again.push_back(ms(Clock::now() - t0));

        std::size_t updates = (*owner)->updates().size();
        const auto sent = [&](bool whole) {
            auto drawn = p.draw(whole);
            if (!drawn || !*drawn) fail("nothing was drawn");
            if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
        };
        sent(true);
        velmar_files::ui::FilesView shown = view;
        view.page = 1;
        t0 = Clock::now();
        view.apply(*window, &shown);
        p.host().process();
        sent(false);
        turn.push_back(ms(Clock::now() - t0));
        turned_rows += (*owner)->updates().back().region.height;
        t0 = Clock::now();
        p.host().invalidate();
        sent(true);
        full.push_back(ms(Clock::now() - t0));
    }
    Frames r;
    r.first_ms = median(first);
    r.again_ms = median(again);
    r.turn_ms = median(turn);
    r.full_ms = median(full);
    r.turn_rows = turned_rows / runs;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Opening opening(argc, argv, "velmar-files", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    fs::create_directories(dir / "Books");
    for (int i = 1; i <= 8; ++i) std::ofstream(dir / "Books" / ("Book " + std::to_string(i) + ".epub")) << "book";
    ::setenv("VELMAR_FILES_ROOT", (dir / "Books").c_str(), 1);
    ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_FILES}});
    const Frames r = frames(dir, std::max(runs, 20));
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold);
    std::printf("the window's frames:\n");
    std::printf("  first frame, eight rows    %8.2f ms\n", r.first_ms);
    std::printf("  the same frame again       %8.2f ms\n", r.again_ms);
    std::printf("  ratio first / again        %8.2f\n", r.again_ms > 0 ? r.first_ms / r.again_ms : 0.0);
    std::printf("  page turn (%4.0f rows)      %8.2f ms\n", r.turn_rows, r.turn_ms);
    std::printf("  full frame (%d rows)      %8.2f ms\n", kHeight, r.full_ms);
    std::printf("  ratio turn / full          %8.2f\n", r.full_ms > 0 ? r.turn_ms / r.full_ms : 0.0);
    return 0;
}
