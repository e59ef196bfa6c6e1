// velmar-stats over a library of 1,000,000 books (Home records naming one
// book that is there) on a reMarkable 2 testbed, beside the same program
// over eight books (its floor):
//
//   memory  the program's peak resident memory (VmHWM) once its first frame
//           is on the test owner and after ten page turns by recorded
//           swipes, against the bound of 100 MB and against the floor;
//   start   from the fork to the owner's first update (the list of a
//           million records read and sorted, the figures, the first page),
//           beside `cat` reading the same records and the program's own
//           list read in this process, in the same run (the disk's speed
//           decides most of it);
//
// and, in this process with an owner of its own:
//
//   turn    a page step as the loop makes it (its five books' records read,
//           their rows and the page's number written, rendered and sent,
//           until the owner acknowledges them), median and worst of 50,
//           against the 250 ms a tap is answered in.
//
// Not a test: run build/velmar-stats/velmar_stats_big_library_bench [BOOKS]
// (it restarts itself under umockdev's preload; the records take some 4 GB
// of the disk while it runs).
#include "app/app.h"

#include <fcntl.h>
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

#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/testing/peak_run.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace input = orvell_platform_linux::input;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr double kMemoryBoundMb = 100;
constexpr double kTurnBoundMs = 250;

// n Home records as the reader writes them, each its own title, all
// naming the one book file; reader.conf's counts at the top of 64 bits.
void write_library(const fs::path& data, const fs::path& book, int n) {
    fs::create_directories(data);
    fs::create_directories(book.parent_path());
    std::ofstream(book) << "book";
    const int dir = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fail("no data folder");
    for (int i = 0; i < n; ++i) {
        char name[80], text[512];
        std::snprintf(name, sizeof name, "%064x.home", i + 1);
        const int len = std::snprintf(text, sizeof text,
                                      "# velmar-reader: Home's record of a book\npath=%s\ntitle=Book number %d\n"
                                      "author=An Author\npercent=37\ndigest=%064x\n",
                                      book.c_str(), i + 1, i + 1);
        const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text, static_cast<std::size_t>(len)) != len || ::close(fd) != 0)
            fail("a record could not be written");
    }
    ::close(dir);
    std::ofstream(data / "reader.conf") << "read-pages = 60000\nread-seconds = 4500000\nread-sessions = 5000\n"
                                           "books-read = 18446744073709551615\n"
                                           "books-finished = 18446744073709551615\n";
}

struct Turns {
    double median_ms = 0, worst_ms = 0, list_ms = 0;
};

Turns turns(const fs::path& dir, const fs::path& data, int count) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "turns.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    ::setenv("VELMAR_STATS_READER_DATA", data.c_str(), 1);
    ::setenv("VELMAR_STATS_READER_CACHE", (dir / "thumbs").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
    // The app in this process, its loop over an input of no devices.
    velmar_stats::Options o;
    o.input = [] {
        return orvell_platform::Result<input::Input>(input::Input::detached(input::InputKind::Basic, nullptr));
    };
    auto app = velmar_stats::App::open(std::move(o));
    if (!app) fail("the app did not start");
    Turns r;
    {
        const auto t0 = Clock::now();
        (void)velmar_stats::statsmodel::BookList::read(data);
        r.list_ms = ms(Clock::now() - t0);
    }
    tk::AppLoop& loop = app->loop();
    if (!loop.start()) fail("no first frame");
    std::size_t updates = 1;
    if (!(*owner)->wait_for_updates(updates, 30s)) fail("the owner saw no first update");
    // A page key as the loop gets it, sent until the owner has the frame.
    const auto step = [&](bool forward) {
        const auto t0 = Clock::now();
        loop.inject(forward ? input::Event::page_forward(false) : input::Event::page_back(false));
        if (loop.pass()) fail("the app left");
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
        return ms(Clock::now() - t0);
    };
    std::vector<double> took;
    for (int i = 0; i < count; ++i) took.push_back(step(i % 10 < 5));
    r.median_ms = median(took);
    r.worst_ms = *std::max_element(took.begin(), took.end());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // The scratch folder goes last, with the opening: a million small files
    // take their time.
    bench::Opening opening(argc, argv, "velmar-stats-big-library", {}, 1000000);
    orvell_testbed::Testbed& tb = opening.testbed();
    const int books = std::max(16, opening.runs());
    const fs::path& dir = opening.dir();
    const fs::path big = dir / "reader", small = dir / "eight";
    write_library(big, dir / "books/book.epub", books);
    write_library(small, dir / "books/book.epub", 8);
    const fs::path swipe = dir / "swipe.events";
    if (std::system(
            ("python3 '" GENERATE_PY "' --session-touches remarkable2 '" + swipe.string() + "' '900,800;300,800'")
                .c_str()) != 0)
        fail("the swipe could not be written");
    const auto run = [&](const char* name, const fs::path& data, int turns) {
        return bench::peak_run(
            dir / name, {VELMAR_STATS},
            {{"VELMAR_STATS_READER_DATA", data.string()},
             {"VELMAR_STATS_READER_CACHE", (dir / name / "thumbs").string()},
             {"VELMAR_PANEL_FILE", (dir / name / "panel").string()},
             {"VELMAR_AUTO_ROTATE", "0"}},
            [&] { return tb.send("touch", swipe.string()); }, turns, std::chrono::seconds(600));
    };
    const bench::PeakRun with = run("big", big, 10);
    const bench::PeakRun floor = run("small", small, 0);
    const Turns t = turns(dir, big, 50);
    const auto t0 = Clock::now();
    if (std::system(
            ("find '" + big.string() + "' -maxdepth 1 -name '*.home' -print0 | xargs -0 cat > /dev/null").c_str()) != 0)
        fail("cat failed");
    const double cat_ms = ms(Clock::now() - t0);

    std::printf("velmar-stats over %d books, reMarkable 2 testbed (floor: the same over 8):\n", books);
    std::printf("  peak memory (VmHWM), first frame   %8.1f MB   (floor %6.1f MB)\n", with.first_mb, floor.first_mb);
    std::printf("  peak memory after 10 page turns    %8.1f MB   (bound %5.0f MB: %s)\n", with.turned_mb,
                kMemoryBoundMb, with.turned_mb < kMemoryBoundMb ? "within" : "OVER");
    std::printf("  cold start to the first frame      %8.1f ms   (floor %6.1f ms)\n", with.start_ms, floor.start_ms);
    std::printf("  the list read and sorted           %8.1f ms   (cat of the same records %.1f ms)\n", t.list_ms,
                cat_ms);
    std::printf("  page step to the owner, median     %8.2f ms   (worst of 50: %.2f ms; bound %.0f ms: %s)\n",
                t.median_ms, t.worst_ms, kTurnBoundMs, t.worst_ms < kTurnBoundMs ? "within" : "OVER");
    std::fflush(stdout);
    return 0;
}
