// velmar-files over a folder of 100,000 entries on a reMarkable 2 testbed,
// beside the same program over a folder of eight (its floor):
//
//   memory  the program's peak resident memory (VmHWM) once its first frame
//           is on the test owner and after ten page turns by recorded
//           swipes (up, and down where there is no next page), against the
//           bound of 100 MB (the reMarkable 2 has 1 GB for everything, the
//           Kobo 512 MB) and against the floor;
//   start   from the fork to the owner's first update (the folder read,
//           sorted and its first page drawn);
//
// and, in this process on the same testbed and an owner of its own, with
// the program's own browser over the same folder:
//
//   turn    a page turn as the loop makes it: the page moved, its eight
//           rows made and written into the window, rendered and sent to the
//           owner until it acknowledges them; median and worst of 50,
//           against the 250 ms a tap is answered in;
//   read    the folder read and sorted (what opening it costs), against
//           `ls -f` and `ls -l` on it.
//
// Not a test: run build/velmar-files/bench/velmar_files_big_folder_bench [ENTRIES]
// (it restarts itself under umockdev's preload).
#include "game/actions.h"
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
#include <utility>
#include <vector>

#include "files_window/window.h"
#include "files_window/window_view.h"
#include "view/publish.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/testing/peak_run.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr double kMemoryBoundMb = 100;
constexpr double kTurnBoundMs = 250;

// A folder of n entries as a card holds them: books, with a folder every
// hundredth.
void make_folder(const fs::path& dir, int n) {
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        char name[48];
        if (i % 100 == 99) {
            std::snprintf(name, sizeof name, "Shelf %06d", i);
            fs::create_directory(dir / name);
        } else {
            std::snprintf(name, sizeof name, "A book with a title %06d.epub", i);
            std::ofstream(dir / name) << "book";
        }
    }
}

struct Turns {
    double median_ms = 0, worst_ms = 0, read_ms = 0;
};

// The step of a turn from `page` of `pages`: `want` (+1 onwards, -1 back)
// where that page exists, else the other way, so that the turns hold on a
// folder of few pages (a turn past an end turns nothing).
int step_from(std::size_t page, std::size_t pages, int want) {
    const bool past = want > 0 ? page + 1 >= pages : page == 0;
    return past ? -want : want;
}

// The page turn as the program makes it, over its own browser of `root`.
Turns turns(const fs::path& dir, const fs::path& root, int count) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "turns.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_files_big_folder_bench"});
    if (!platform) fail(platform.error().text());
    auto& p = **platform;
    if (!p.host().set_scale(static_cast<double>(p.width()) / 1264.0)) fail("no scale");
    Turns r;
    auto t0 = Clock::now();
    velmar_files::Browser b = velmar_files::make_browser(root);
    r.read_ms = ms(Clock::now() - t0);
    auto window = velmar_files::ui::FilesWindow::create(p.host());
    if (!window) fail(window.error().text());
    const std::vector<velmar_ui::apps::App> apps;
    velmar_files::ui::FilesView view;
    const auto fill = [&] {
        view.rows = velmar_files::file_rows(b, apps);
        view.page = static_cast<int>(b.page);
        view.pages = static_cast<int>(velmar_files::pages(b));
        view.mounted = b.mounted;
        view.path_title = velmar_files::path_title(b);
    };
    fill();
    view.apply(*window);
    std::size_t updates = (*owner)->updates().size();
    const auto sent = [&](bool whole) {
        auto drawn = p.draw(whole);
        if (!drawn || !*drawn) fail("nothing was drawn");
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };
    sent(true);
    std::vector<double> took;
    for (int i = 0; i < count; ++i) {
        velmar_files::ui::FilesView shown = view;
        t0 = Clock::now();
        if (!velmar_files::turn_page(b, step_from(b.page, velmar_files::pages(b), i % 10 < 5 ? +1 : -1)))
            fail("no page to turn to");
        fill();
        view.apply(*window, &shown);
        p.host().process();
        sent(false);
        took.push_back(ms(Clock::now() - t0));
    }
    r.median_ms = median(took);
    r.worst_ms = *std::max_element(took.begin(), took.end());
    return r;
}

double shell_ms(const std::string& command) {
    const auto t0 = Clock::now();
    if (std::system((command + " >/dev/null").c_str()) != 0) fail(command + " failed");
    return ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
    // The scratch folder goes last, with the opening: a million small files
    // take their time.
    bench::Opening opening(argc, argv, "velmar-files-big-folder", {}, 100000);
    orvell_testbed::Testbed& tb = opening.testbed();
    const int entries = std::max(16, opening.runs());
    const fs::path& dir = opening.dir();
    const fs::path big = dir / "Books", small = dir / "Eight";
    make_folder(big, entries);
    make_folder(small, 8);
    // A swipe up turns onwards, a swipe down back.
    const fs::path up = dir / "swipe-up.events", down = dir / "swipe-down.events";
    for (const auto& [events, points] : {std::pair{up, "600,1300;600,700"}, std::pair{down, "600,700;600,1300"}})
        if (std::system(
                ("python3 '" GENERATE_PY "' --session-touches remarkable2 '" + events.string() + "' '" + points + "'")
                    .c_str()) != 0)
            fail("the swipe could not be written");
    // Warm: the folder's entries in the kernel's caches, as on a card that
    // was just listed.
    (void)shell_ms("ls -f '" + big.string() + "'");

    const std::size_t big_pages = velmar_files::page_count(static_cast<std::size_t>(entries));
    const auto run = [&](const char* name, const fs::path& root, int turns) {
        // The program's page as the swipes turn it, from the first.
        std::size_t page = 0;
        const auto swipe = [&] {
            const int step = step_from(page, big_pages, +1);
            page = step > 0 ? page + 1 : page - 1;
            return tb.send("touch", (step > 0 ? up : down).string());
        };
        return bench::peak_run(dir / name, {VELMAR_FILES},
                               {{"VELMAR_FILES_ROOT", root.string()},
                                {"VELMAR_PANEL_FILE", (dir / name / "panel").string()},
                                {"VELMAR_AUTO_ROTATE", "0"}},
                               swipe, turns);
    };
    const bench::PeakRun with = run("big", big, 10);
    const bench::PeakRun floor = run("small", small, 0);
    const Turns t = turns(dir, big, 50);
    const double ls_f = shell_ms("ls -f '" + big.string() + "'");
    const double ls_l = shell_ms("ls -l '" + big.string() + "'");

    std::printf("velmar-files over a folder of %d entries, reMarkable 2 testbed (floor: the same over 8):\n", entries);
    std::printf("  peak memory (VmHWM), first frame   %8.1f MB   (floor %6.1f MB)\n", with.first_mb, floor.first_mb);
    std::printf("  peak memory after 10 page turns    %8.1f MB   (bound %5.0f MB: %s)\n", with.turned_mb,
                kMemoryBoundMb, with.turned_mb < kMemoryBoundMb ? "within" : "OVER");
    std::printf("  cold start to the first frame      %8.1f ms   (floor %6.1f ms)\n", with.start_ms, floor.start_ms);
    std::printf("  page turn to the owner, median     %8.2f ms   (worst of 50: %.2f ms; bound %.0f ms: %s)\n",
                t.median_ms, t.worst_ms, kTurnBoundMs, t.worst_ms < kTurnBoundMs ? "within" : "OVER");
    std::printf("  the folder read and sorted         %8.1f ms   (ls -f %.1f ms, ls -l %.1f ms)\n", t.read_ms, ls_f,
                ls_l);
    std::fflush(stdout);
    return 0;
}
