// The statistics app end to end on a reMarkable 2: the real program on the
// device testbed, the test display owner as its panel, a reader data folder
// written by the reader's own store writers, recorded fingers (a swipe, the
// paging zones, Back), the glass read back as PNG and read by tesseract,
// and the sleep hand-over as the session does it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/services/conf.h"
#include "velmar_ui/testing/app_e2e.h"
#include "velmar_ui/testing/app_started.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::grey_at;
using e2e::within;
using orvell_testing::slurp;
using orvell_testing::TempDir;

std::string ocr(const fs::path& png) { return e2e::ocr(png); }

bool has_tesseract() { return e2e::have("tesseract"); }

// A window point of the 1264-wide layout on the 1404-wide glass.
int glass(double v) { return static_cast<int>(v * 1404.0 / 1264.0); }

void write_totals(const fs::path& data, std::uint64_t pages, std::uint64_t seconds, std::uint64_t sessions) {
    velmar_ui::conf::Conf c;
    c.read_pages = pages;
    c.read_seconds = seconds;
    c.read_sessions = sessions;
    c.books_read = 2;
    c.books_finished = 1;
    std::ofstream(data / "reader.conf") << c.render();
}

// Two books as the reader leaves them: "Alpha Story" at 40 % with a dark
// 60 x 100 thumbnail (the most recent record), "Beta Tale" finished, with
// none; two sittings today; the totals 300 pages in 2 h over 4 sittings.
void write_records(const fs::path& data, const fs::path& thumbs, const fs::path& books, std::uint64_t now) {
    namespace store = orvell_records::store;
    fs::create_directories(books);
    const std::string alpha = (books / "alpha.epub").string(), beta = (books / "beta.epub").string();
    std::ofstream(alpha) << "book";
    std::ofstream(beta) << "book";
    orvell_records::face::Facts b{
        .path = beta, .title = "Beta Tale", .author = "", .percent = 100, .digest = store::digest_of(beta)};
    store::save_home_in(data, thumbs, beta, b, orvell_records::readerface::Change::remove());
    store::save_speed_in(data, beta, {.pages = 200, .seconds = 3600, .sessions = 2, .finished = true});
    orvell_records::face::Facts a{.path = alpha,
                                  .title = "Alpha Story",
                                  .author = "Ann Writer",
                                  .percent = 40,
                                  .digest = store::digest_of(alpha)};
    store::save_home_in(data, thumbs, alpha, a,
                        orvell_records::readerface::Change::put(60, 100, std::vector<std::uint8_t>(6000, 0)));
    store::save_speed_in(data, alpha, {.pages = 100, .seconds = 3600, .sessions = 2, .finished = false});
    // Alpha's record is the newer one, so it leads the list.
    const auto home = store::home_file_for_in(data, alpha);
    fs::last_write_time(home, fs::last_write_time(home) + 10s);
    store::append_session_in(data, {.started = now - 600, .pages = 20, .seconds = 300});
    store::append_session_in(data, {.started = now - 300, .pages = 10, .seconds = 120});
    write_totals(data, 300, 7200, 4);
}

struct AppRun {
    orvell_testbed::Testbed tb{"remarkable2"};
    orvell_testing::TempDir dir;
    fs::path socket = dir.path / "display.sock", png = dir.path / "glass.png", ready = dir.path / "ready";
    fs::path data = dir.path / "reader", thumbs = dir.path / "thumbs", log = dir.path / "app.log",
             panel_file = dir.path / "panel";
    Child owner, app;

    bool start(std::string& why) {
        if (!tb.ok()) return why = tb.error(), false;
        fs::create_directories(data);
        fs::create_directories(thumbs);
        write_records(data, thumbs, dir.path / "books", static_cast<std::uint64_t>(std::time(nullptr)));
        if (!owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", png.string(), "--ready",
                          ready.string(), "--timeout", "90"},
                         {}, dir.path / "owner.log"))
            return why = "no owner", false;
        if (!within(orvell_testing::kGuard, [&] { return fs::exists(ready); }))
            return why = slurp(dir.path / "owner.log"), false;
        if (!app.start({VELMAR_STATS},
                       {{"ORVELL_DISPLAY_SOCKET", socket.string()},
                        {"VELMAR_APP_BACK_LABEL", "My Apps"},
                        {"VELMAR_STATS_READER_DATA", data.string()},
                        {"VELMAR_STATS_READER_CACHE", thumbs.string()},
                        {"VELMAR_PANEL_FILE", panel_file.string()},
                        {"VELMAR_AUTO_ROTATE", "0"},
                        {"VELMAR_ORIENTATION_FILE", (dir.path / "orientation").string()}},
                       log))
            return why = "no app", false;
        return true;
    }
    bool touch(const std::string& events) {
        return tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/" + events + ".events");
    }
    bool logged(const std::string& line, std::chrono::milliseconds limit = orvell_testing::kGuard) {
        return within(limit, [&] { return slurp(log).find(line) != std::string::npos; });
    }
};

}  // namespace

// The overview with the figures of the records, the leading book's cover
// letterboxed in its row; a swipe to the week page (its calendar on the
// glass), the forward zone on the last page, the back zone, a sitting the
// reader wrote while the app slept shown after the wake, and Back.
TEST(StatsEndToEnd, FiguresSwipeZonesSleepAndBack) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    // 2 h over 4 sittings: 30 min each, 300 pages in 7200 s: 2.5 a minute.
    ASSERT_TRUE(r.logged("velmar-stats: 2 book(s) with a record, over 2 page(s); 2.0 h read in all")) << slurp(r.log);
    // The cover frame of the first row (window x 88 to 212 from y 1279.5):
    // the picture 98.4 wide in the middle, paper either side of it.
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.png, glass(150), glass(1360)) == 0; }))
        << slurp(r.log);
    EXPECT_TRUE(within(orvell_testing::kGuard,
                       [&] {
                           return grey_at(r.png, glass(93), glass(1360)) == 255 &&
                                  grey_at(r.png, glass(205), glass(1360)) == 255;
                       }))
        << grey_at(r.png, glass(93), glass(1360)) << " " << grey_at(r.png, glass(205), glass(1360));
    if (has_tesseract()) {
        const std::string words = ocr(r.png);
        for (const char* want :
             {"Reading stats", "2.0", "30", "50%", "Alpha Story", "Ann Writer", "40% READ", "Books finished"})
            EXPECT_NE(words.find(want), std::string::npos) << want << " in:\n" << words;
    }

    // A swipe to the left, then the forward zone on the last page; past the
    // start's touch inhibit, which would swallow the swipe.
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(r.touch("stats-swipe-forward-rm2"));
    ASSERT_TRUE(r.logged("velmar-stats: already on page 2 of 2")) << slurp(r.log);
    // The week page: the books band at y 920, nothing left of the first
    // page's row where its progress track ran (window y 1402).
    EXPECT_EQ(grey_at(r.png, glass(600), glass(1404)), 255);
    EXPECT_EQ(grey_at(r.png, glass(500), glass(1139)), 0);  // Beta Tale's full bar
    if (has_tesseract()) {
        const std::string words = ocr(r.png);
        EXPECT_NE(words.find("Days You Read"), std::string::npos) << words;
        EXPECT_NE(words.find("Beta Tale"), std::string::npos) << words;
    }
    // The back zone: the overview again, its first row's cover back.
    ASSERT_TRUE(r.touch("stats-back-zone-rm2"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.png, glass(150), glass(1360)) == 0; }))
        << slurp(r.log);

    // Asleep, the reader counts one more hour; the wake shows it.
    ::kill(r.app.pid, SIGUSR1);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel_file) == "sleep\n"; })) << slurp(r.log);
    write_totals(r.data, 400, 10800, 5);
    const std::size_t woken_from = slurp(r.log).size();
    ::kill(r.app.pid, SIGUSR2);
    ASSERT_TRUE(r.logged("velmar-stats: resumed page 1; full wake refresh")) << slurp(r.log);
    if (has_tesseract()) {
        // A guard only: each reading is a run of tesseract, slow beside the
        // rest of the suite.
        ASSERT_TRUE(within(60s, [&] {
            return std::regex_search(ocr(r.png), std::regex("(^|[^0-9.])3\\.0([^0-9]|$)"));
        })) << ocr(r.png);
    }

    ASSERT_TRUE(e2e::past_the_inhibit(r.log, woken_from)) << slurp(r.log);
    ASSERT_TRUE(r.touch("stats-back-rm2"));
    ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
    EXPECT_TRUE(WIFEXITED(r.app.status) && WEXITSTATUS(r.app.status) == 0) << slurp(r.log);
    EXPECT_NE(slurp(r.log).find("velmar-stats: closing."), std::string::npos) << slurp(r.log);
}

// The two page dots under the overview are whole on the glass: each one's
// ink as wide as it is high and centred on its place in the row, the
// second's right edge as much as the first's.
TEST(StatsEndToEnd, BothPageDotsAreWholeOnTheGlass) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    ASSERT_TRUE(r.logged("velmar-stats: 2 book(s) with a record, over 2 page(s)")) << slurp(r.log);
    // The first dot, the current one, is filled: the row is drawn.
    const double first = (1264 - 44 * 2) / 2.0 + 12, top = 1628;
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(r.png, glass(first + 10), glass(top + 10)) == 0; }))
        << slurp(r.log);
    e2e::keep(r.png, "stats-page-dots", "VELMAR_STATS_E2E_KEEP");
    const QImage shot = e2e::shot(r.png);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("dot " + std::to_string(i + 1));
        const double left = first + 44 * i;
        // The ink across the dot's middle row and down its middle column.
        const int mid_y = glass(top + 10), mid_x = glass(left + 10);
        int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
        for (int x = glass(left) - 6; x <= glass(left + 20) + 6; ++x)
            if (const int g = grey_at(shot, x, mid_y); g >= 0 && g < 128) {
                if (x0 < 0) x0 = x;
                x1 = x;
            }
        for (int y = glass(top) - 6; y <= glass(top + 20) + 6; ++y)
            if (const int g = grey_at(shot, mid_x, y); g >= 0 && g < 128) {
                if (y0 < 0) y0 = y;
                y1 = y;
            }
        ASSERT_GE(x0, 0);
        ASSERT_GE(y0, 0);
        EXPECT_LE(std::abs((x1 - x0) - (y1 - y0)), 1) << x0 << ".." << x1 << " wide, " << y0 << ".." << y1 << " high";
        EXPECT_LE(std::abs((x0 + x1) / 2.0 - (glass(left) + glass(left + 20)) / 2.0), 1.0) << x0 << ".." << x1;
    }
    r.app.signal(SIGTERM);
    EXPECT_TRUE(r.app.wait(10s)) << slurp(r.log);
}

// Started as the session starts it (the child runner): reader.conf's
// counts at the top of 64 bits give a full ring and "100%", not a share
// wrapped to 0; the week captions keep their descenders on the glass; a
// library of 160 books writes "Page 1 of 34" where 34 dots would not fit,
// and a swipe turns it to page 2.
TEST(StatsEndToEnd, HugeCountsManyPagesAndWholeCaptionsOnTheGlass) {
    orvell_testbed::Testbed tb{"remarkable2"};
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    TempDir dir;
    const fs::path data = dir.path / "reader", thumbs = dir.path / "thumbs", log = dir.path / "app.log";
    const fs::path book = dir.path / "books/book.epub";
    fs::create_directories(thumbs);
    fs::create_directories(book.parent_path());
    fs::create_directories(data);
    std::ofstream(book) << "book";
    for (int i = 0; i < 160; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "%064x.home", i + 1);
        std::ofstream(data / name) << "path=" + book.string() + "\ntitle=Book number " + std::to_string(i + 1) +
                                          "\npercent=37\n";
    }
    std::ofstream(data / "reader.conf") << "read-pages = 600\nread-seconds = 7200\nread-sessions = 4\n"
                                           "books-read = 18446744073709551615\n"
                                           "books-finished = 18446744073709551615\n";
    e2e::Owner owner;
    ASSERT_TRUE(owner.start(dir.path));
    e2e::Started app;
    std::string why;
    ASSERT_TRUE(app.start({VELMAR_STATS},
                          {owner.display(),
                           {"VELMAR_STATS_READER_DATA", data.string()},
                           {"VELMAR_STATS_READER_CACHE", thumbs.string()},
                           {"VELMAR_PANEL_FILE", (dir.path / "panel").string()},
                           {"VELMAR_AUTO_ROTATE", "0"},
                           {"VELMAR_ORIENTATION_FILE", (dir.path / "orientation").string()}},
                          log, why))
        << why;
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("velmar-stats: 160 book(s) with a record, over 34 page(s)") != std::string::npos &&
               grey_at(owner.glass, glass(216 - 111), glass(710)) == 0;
    })) << slurp(log);
    // The ring's left half is ink: the whole circle is drawn.
    EXPECT_EQ(grey_at(owner.glass, glass(216 + 111), glass(710)), 0);
    // The captions' descenders hang below their boxes, inked (tiles of the
    // week column from window y 922, 78 each; a caption box ends 78 down).
    const auto inked_rows = [&](double top) {
        for (double y = top; y < top + 5; y += 1)
            for (double x = 700; x < 1000; x += 1)
                if (grey_at(owner.glass, glass(x), glass(y)) < 128) return true;
        return false;
    };
    EXPECT_TRUE(inked_rows(922 + 78 + 1)) << "Total hours today";
    EXPECT_TRUE(inked_rows(922 + 2 * 78 + 1)) << "Day streak";
    if (has_tesseract()) {
        const std::string words = ocr(owner.glass);
        for (const char* want : {"100%", "Page 1 of 34", "Total hours today", "Day streak"})
            EXPECT_NE(words.find(want), std::string::npos) << want << " in:\n" << words;
        e2e::keep(owner.glass, "stats-huge-counts", "VELMAR_STATS_E2E_KEEP");
    }
    ASSERT_TRUE(e2e::past_the_inhibit(log)) << slurp(log);
    ASSERT_TRUE(tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/stats-swipe-forward-rm2.events"));
    if (has_tesseract()) {
        EXPECT_TRUE(within(orvell_testing::kGuard, [&] {
            return std::regex_search(ocr(owner.glass), std::regex("Page 2 of 34(\\D|$)"));
        })) << ocr(owner.glass);
    }
    EXPECT_TRUE(app.running()) << slurp(log);
    app.signal(SIGTERM);
    EXPECT_EQ(app.exit_status(10s), 0) << slurp(log);
}

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
