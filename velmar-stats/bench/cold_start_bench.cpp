// velmar-stats's timings on a reMarkable 2 testbed, over the records of
// 2,000 books (one book's real records, as the reader's store writes them,
// copied under 2,000 new digests, with a sessions log of 5,000 sittings):
//
//   app     the program started on the test display owner, from the fork
//           to the owner's first update: process start, the book list, the
//           summary and every book's record read, the host, the window,
//           the first page, the frame;
//   cat     `cat` reading the same files to /dev/null;
//   alone   this program started with --alone, from the fork to its word
//           that StatsWindow showing an empty model is rendered by the
//           toolkit host into a frame of its own;
//
// and, in this process with an owner of its own, the app's own steps over
// the same records:
//
//   page    a page key from one book page (five rows with covers) to the
//           next: the step, the rows written, the changed rows rendered
//           and sent, until acknowledged;
//   full    the same window's whole frame rendered and sent.
//
// Medians in milliseconds and the ratios.
// Not a test: run build/velmar-stats/velmar_stats_cold_start_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "app/app.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvell_testbed/testbed.h"
#include "velmar_ui/services/conf.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace store = orvell_records::store;
namespace input = orvell_platform_linux::input;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr int kBooks = 2000;

// One book's records written by the reader's store, then copied under new
// digests (each with a title of its own); the sessions log and the totals beside them.
void write_library(const fs::path& data, const fs::path& thumbs, const fs::path& books) {
    fs::create_directories(data);
    fs::create_directories(thumbs);
    fs::create_directories(books);
    const std::string book = (books / "book.epub").string();
    std::ofstream(book) << "book";
    orvell_records::face::Facts f{.path = book,
                                  .title = "A Book With A Title",
                                  .author = "An Author",
                                  .percent = 37,
                                  .digest = store::digest_of(book)};
    std::vector<std::uint8_t> grey(124 * 164);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
    store::save_home_in(data, thumbs, book, f, orvell_records::readerface::Change::put(124, 164, grey));
    store::save_speed_in(data, book, {.pages = 420, .seconds = 9000, .sessions = 12, .finished = false});
    const std::string digest = store::digest_of(book);
    std::string home_text;
    {
        std::ifstream in(data / (digest + ".home"));
        home_text.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int i = 0; i < kBooks; ++i) {
        char name[65];
        std::snprintf(name, sizeof name, "%064x", i + 1);
        // Each copy its own title, so that no two book pages look alike.
        std::string home = home_text;
        home.replace(home.find("title=A Book With A Title"), 25, "title=Book number " + std::to_string(i + 1));
        std::ofstream(data / (std::string(name) + ".home")) << home;
        fs::copy_file(data / (digest + ".read"), data / (std::string(name) + ".read"));
        fs::copy_file(thumbs / (digest + ".thumb.pgm"), thumbs / (std::string(name) + ".thumb.pgm"));
    }
    fs::remove(data / (digest + ".home"));
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    for (int i = 0; i < 5000; ++i)
        store::append_session_in(
            data, {.started = now - 5000 * 3600 + static_cast<std::uint64_t>(i) * 3600, .pages = 12, .seconds = 900});
    velmar_ui::conf::Conf c;
    c.read_pages = 60000;
    c.read_seconds = 4500000;
    c.read_sessions = 5000;
    c.books_read = kBooks;
    c.books_finished = 400;
    std::ofstream(data / "reader.conf") << c.render();
}

int render_alone() {
    bench::FloorHost floor(1404, 1872, "velmar_stats_cold_start_bench");
    (void)floor.host->set_scale(1404.0 / 1264.0);
    auto window = velmar_stats::ui::StatsWindow::create(*floor.host);
    if (!window) return 1;
    velmar_stats::Shown shown;
    velmar_stats::CoverCache covers("/nonexistent");
    const velmar_stats::statsmodel::StatsModel model =
        velmar_stats::statsmodel::compute({}, static_cast<std::int64_t>(std::time(nullptr)), 0);
    (void)velmar_stats::show_page(*window, shown, model, 0, covers);
    return floor.first_frame();
}

struct Paging {
    double page_ms = 0, full_ms = 0, rows = 0;
};

Paging paging(const fs::path& dir, int runs) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "paging.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    // The app in this process, its loop over an input of no devices.
    velmar_stats::Options o;
    o.input = [] {
        return orvell_platform::Result<input::Input>(input::Input::detached(input::InputKind::Basic, nullptr));
    };
    auto app = velmar_stats::App::open(std::move(o));
    if (!app) fail("the app did not start");
    tk::AppLoop& loop = app->loop();
    if (!loop.start()) fail("no first frame");
    std::size_t updates = 1;
    if (!(*owner)->wait_for_updates(updates, 5s)) fail("the owner saw no first update");
    const auto acknowledged = [&] {
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };
    // To the first book page (2) and back and forth between 2 and 3.
    const auto turn = [&](bool forward) {
        loop.inject(forward ? input::Event::page_forward(false) : input::Event::page_back(false));
        if (loop.pass()) fail("the app left");
    };
    turn(true);
    acknowledged();
    turn(true);
    acknowledged();
    if (app->page() != 2) fail("not on the first book page");
    Paging r;
    std::vector<double> pages, fulls;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        const std::uint32_t before = app->page();
        const auto t0 = Clock::now();
        turn(before == 2);
        acknowledged();
        pages.push_back(ms(Clock::now() - t0));
        if (app->page() == before) fail("the page did not change");
        rows += (*owner)->updates().back().region.height;
    }
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        app->platform().host().invalidate();
        if (!app->platform().draw(true)) fail("nothing was drawn");
        acknowledged();
        fulls.push_back(ms(Clock::now() - t0));
    }
    r.page_ms = median(pages);
    r.full_ms = median(fulls);
    r.rows = rows / runs;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Opening opening(argc, argv, "velmar-stats", [](const std::string&) { return render_alone(); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    const fs::path data = dir / "reader", thumbs = dir / "thumbs";
    write_library(data, thumbs, dir / "books");
    ::setenv("VELMAR_STATS_READER_DATA", data.c_str(), 1);
    ::setenv("VELMAR_STATS_READER_CACHE", thumbs.c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    const std::string cat = "cat '" + data.string() + "'/* '" + thumbs.string() + "'/* > /dev/null";
    // Each start is timed beside cat reading the same files.
    const auto read_all = [&] {
        if (std::system(cat.c_str()) != 0) fail("cat failed");
    };
    const bench::ColdStart cold = bench::cold_start(dir, runs, {.app = {VELMAR_STATS}, .between = read_all});
    const Paging pg = paging(dir, std::max(runs, 15));
    const double a = cold.app_ms(), c = cold.between_ms(), b = cold.floor_ms();
    std::printf("cold start to the first frame over %d books, median of %d runs at 1404x1872:\n", kBooks, runs);
    std::printf("  app on the test owner      %8.1f ms\n", a);
    std::printf("  cat of the same files      %8.1f ms\n", c);
    std::printf("  StatsWindow rendered alone %8.1f ms\n", b);
    std::printf("  ratio app / (cat + alone)  %8.2f\n", b + c > 0 ? a / (b + c) : 0.0);
    std::printf("a page change between two book pages (five rows with covers), until acknowledged:\n");
    std::printf("  changed rows (%4.0f rows)    %8.2f ms\n", pg.rows, pg.page_ms);
    std::printf("  full frame                 %8.2f ms\n", pg.full_ms);
    std::printf("  ratio changed / full       %8.2f\n", pg.full_ms > 0 ? pg.page_ms / pg.full_ms : 0.0);
    return 0;
}
