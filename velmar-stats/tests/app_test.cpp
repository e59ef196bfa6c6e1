// The statistics app in this process over an in-memory 1264 x 1680 panel,
// its records written by the reader's own store writers, driven pass by
// pass with injected keys and touches: the start line, page keys during
// the start's inhibit, two keys in one pass, a swipe of 97 and one of 96
// points, the paging zones split at x 632 below y 1580, Back dropping the
// steps queued behind it, a wake that reloads the records and clamps the
// page; the window's pixels at their places, light and dark; the covers.
#include "app/app.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "orvell_platform/profile.h"
#include "velmar_ui/services/conf.h"
#include "velmar_ui/services/orient.h"
#include "orvell_records/store.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace velmar_stats {
namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;
namespace input = orvell_platform_linux::input;
namespace store = orvell_records::store;
using input::Event;
using namespace std::chrono_literals;

// The page keys as they reach the app: a panel that is not natively
// portrait (no device profile here) holds them exchanged when upright.
Event forward() {
    return velmar_ui::orient::keys_reversed(fb::Rotation::None, orvell_platform::native_portrait())
               ? Event::page_back(false)
               : Event::page_forward(false);
}
Event back() {
    return velmar_ui::orient::keys_reversed(fb::Rotation::None, orvell_platform::native_portrait())
               ? Event::page_forward(false)
               : Event::page_back(false);
}

struct Env {
    fs::path dir = fs::temp_directory_path() / ("velmar-stats-app-" + std::to_string(::getpid()));
    fs::path data = dir / "reader", thumbs = dir / "thumbs", books = dir / "books";
    Env() {
        fs::create_directories(data);
        fs::create_directories(thumbs);
        fs::create_directories(books);
        ::unsetenv("ORVELL_IDLE_WORK_LOCK");
        ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
        ::setenv("VELMAR_TOUCH_MIRROR_Y", "0", 1);
        ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
        ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
        ::setenv("VELMAR_ORIENTATION_FILE", (dir / "orientation").c_str(), 1);
        ::setenv("VELMAR_STATS_READER_DATA", data.c_str(), 1);
        ::setenv("VELMAR_STATS_READER_CACHE", thumbs.c_str(), 1);
    }
    ~Env() {
        for (const char* name :
             {"VELMAR_TOUCH_MIRROR_X", "VELMAR_TOUCH_MIRROR_Y", "VELMAR_AUTO_ROTATE", "VELMAR_PANEL_FILE",
              "VELMAR_ORIENTATION_FILE", "VELMAR_STATS_READER_DATA", "VELMAR_STATS_READER_CACHE"})
            ::unsetenv(name);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string book(int i) const { return (books / ("book" + std::to_string(i) + ".epub")).string(); }
    // Book i at 50 %, "Book {i}"; its Home record i seconds newer than the
    // one before, so book n-1 leads the list.
    void add_book(int i, const orvell_records::readerface::Change& thumb) const {
        std::ofstream(book(i)) << "book";
        orvell_records::face::Facts f{.path = book(i),
                                      .title = "Book " + std::to_string(i),
                                      .author = "",
                                      .percent = 50,
                                      .digest = store::digest_of(book(i))};
        store::save_home_in(data, thumbs, book(i), f, thumb);
        store::save_speed_in(data, book(i), {.pages = 10, .seconds = 600, .sessions = 1, .finished = false});
        const fs::path home = store::home_file_for_in(data, book(i));
        fs::last_write_time(home, fs::file_time_type::clock::now() - 1h + std::chrono::seconds(i));
    }
    void totals(std::uint64_t seconds, std::uint64_t read, std::uint64_t finished) const {
        velmar_ui::conf::Conf c;
        c.read_pages = 100;
        c.read_seconds = seconds;
        c.read_sessions = 2;
        c.books_read = read;
        c.books_finished = finished;
        std::ofstream(data / "reader.conf") << c.render();
    }
};

struct AppRun {
    std::unique_ptr<App> app;
    tk::AppPlatform* platform = nullptr;
    tk::AppLoop* loop = nullptr;

    void open() {
        Options o;
        o.panel = {
            "/dev/fb0", [](const fs::path&) {
                return tk::Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
            }};
        o.input = [] {
            auto in = input::Input::detached(input::InputKind::Basic, nullptr);
            in.x_max = 1263;
            in.y_max = 1679;
            return orvell_platform::Result<input::Input>(std::move(in));
        };
        app = App::open(std::move(o));
        ASSERT_TRUE(app) << "start-up failed (its line is on standard error)";
        platform = &app->platform();
        loop = &app->loop();
        ASSERT_TRUE(loop->start());
    }
    // One pass over these events; true when the app went on.
    bool pass(std::initializer_list<Event> events) {
        for (const Event& e : events) loop->inject(e);
        return !loop->pass();
    }
    bool tap(int x, int y) { return pass({Event::touch_down(x, y), Event::touch_up(x, y)}); }
    // RGB565 keeps 6 bits of green: greys come back within a few steps,
    // and an edge's pixel may be part covered.
    int grey(double x, double y) const {
        const std::uint16_t v = platform->frame()[static_cast<std::size_t>(y) * 1264 + static_cast<std::size_t>(x)];
        return ((v >> 5) & 0x3f) * 255 / 63;
    }
};

TEST(StatsApp, KeysSwipesZonesBackAndTheWake) {
    Env env;
    for (int i = 0; i < 8; ++i) env.add_book(i, orvell_records::readerface::Change::remove());
    env.totals(7200, 8, 2);
    AppRun r;
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(r.open());
    std::string said = testing::internal::GetCapturedStderr();
    const std::string opened = said;
    EXPECT_NE(said.find("velmar-stats: 8 book(s) with a record, over 3 page(s); 2.0 h read in all"), std::string::npos)
        << said;
    ASSERT_EQ(r.app->page(), 0u);

    // Inside the start's 800 ms: keys count, touches do not. Two keys in
    // one pass move two pages; a third is past the last page.
    ASSERT_TRUE(r.tap(900, 1620));
    EXPECT_EQ(r.app->page(), 0u);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.pass({forward(), forward(), forward()}));
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.app->page(), 2u);
    EXPECT_NE(said.find("velmar-stats: already on page 3 of 3\n"), std::string::npos) << said;
    EXPECT_EQ(r.app->window().model()->get_page(), 2);

    // Swipes: 97 points to the right go back a page, 96 are a tap; past the
    // instant the start said it drops touches until.
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return opened; })) << opened;
    ASSERT_TRUE(r.pass({Event::touch_down(500, 800), Event::touch_move(550, 805), Event::touch_up(597, 810)}));
    EXPECT_EQ(r.app->page(), 1u);
    ASSERT_TRUE(r.pass({Event::touch_down(500, 800), Event::touch_up(596, 800)}));
    EXPECT_EQ(r.app->page(), 1u);
    // Leftward, forward; mostly downward is no swipe.
    ASSERT_TRUE(r.pass({Event::touch_down(700, 800), Event::touch_up(500, 830)}));
    EXPECT_EQ(r.app->page(), 2u);
    ASSERT_TRUE(r.pass({Event::touch_down(700, 600), Event::touch_up(500, 900)}));
    EXPECT_EQ(r.app->page(), 2u);

    // The zones: x 631 is back, x 632 forward, y 1579 neither.
    ASSERT_TRUE(r.tap(631, 1620));
    EXPECT_EQ(r.app->page(), 1u);
    ASSERT_TRUE(r.tap(632, 1620));
    EXPECT_EQ(r.app->page(), 2u);
    ASSERT_TRUE(r.tap(10, 1579));
    EXPECT_EQ(r.app->page(), 2u);

    // Asleep, the reader's records shrink to one book: the wake reloads
    // them and clamps the page to the last there is.
    for (int i = 1; i < 8; ++i) fs::remove(store::home_file_for_in(env.data, env.book(i)));
    testing::internal::CaptureStderr();
    velmar_ui::appsleep::SLEEP_ASKED.store(true);
    // The wake once the app has handed the panel over: a wake asked before
    // that would be forgotten as the sleep begins.
    std::thread waker([&] {
        EXPECT_TRUE(orvell_testing::wait_for_file(env.dir / "panel", "sleep\n"));
        velmar_ui::appsleep::WAKE_ASKED.store(true);
    });
    const bool went_on = r.pass({});
    waker.join();
    said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(went_on);
    EXPECT_NE(said.find("velmar-stats: resumed page 2; full wake refresh"), std::string::npos) << said;
    EXPECT_EQ(r.app->page(), 1u);
    EXPECT_EQ(r.app->window().model()->get_page_count(), 2);
    EXPECT_EQ(r.app->window().model()->book_rows_list().size(), 0u);  // page 1 holds books 1 and 2: none now

    // Back with a page step queued behind it, past the wake's inhibit: the
    // app leaves, the step is never taken.
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return said; })) << said;
    const auto end = [&] {
        r.loop->inject(Event::touch_down(100, 60));
        r.loop->inject(Event::touch_up(100, 60));
        r.loop->inject(back());
        return r.loop->pass();
    }();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->why, tk::AppLoop::Ending::Left);
    EXPECT_EQ(r.app->page(), 1u);
}

// The pixels of the Parts' places: the ring's right half in ink for 50 %,
// today's bar, a cover letterboxed in its frame, a book without one, the
// page dots, the calendar's dots on page 1, five rows on a book page; and
// dark mode's paper and track.
TEST(StatsApp, TheWindowDrawsEachPageInItsPlaces) {
    Env env;
    // Book 6 leads (page 0) with a tall dark cover; book 5 (page 1) has a
    // file that is no picture; the rest have none.
    for (int i = 0; i < 7; ++i)
        env.add_book(i, i == 6
                            ? orvell_records::readerface::Change::put(40, 164, std::vector<std::uint8_t>(40 * 164, 0))
                            : orvell_records::readerface::Change::remove());
    std::ofstream(env.thumbs / (store::digest_of(env.book(5)) + ".thumb.pgm")) << "P2 not a binary picture";
    store::append_session_in(
        env.data, {.started = static_cast<std::uint64_t>(std::time(nullptr)) - 60, .pages = 5, .seconds = 50});
    env.totals(7200, 4, 2);
    AppRun r;
    ASSERT_NO_FATAL_FAILURE(r.open());
    ASSERT_EQ(r.app->window().model()->get_page_count(), 3);

    // The ring (centre (216, 710), arc radius 111): 0.5 runs to 6 o'clock.
    EXPECT_NEAR(r.grey(216 + 111, 710), 0, 10);
    EXPECT_NEAR(r.grey(216 - 111, 710), 205, 10);
    EXPECT_NEAR(r.grey(216, 710 - 111), 0, 10);
    // Today's bar is the last, in ink, standing on y 1100.
    EXPECT_NEAR(r.grey(64 + 84 * 6 + 28, 1098), 0, 10);
    EXPECT_NEAR(r.grey(64 + 28, 1098), 205, 10);
    // The first row from y 1236: the 40 x 164 cover fills the frame's
    // height, centred (x 130 to 170), paper either side, frame grey edges.
    EXPECT_NEAR(r.grey(150, 1236 + 120), 0, 10);
    EXPECT_NEAR(r.grey(100, 1236 + 120), 255, 10);
    EXPECT_NEAR(r.grey(88, 1236 + 120), 170, 10);
    // Three pages: the dots' boxes from x 578, 44 apart; page 0 filled.
    EXPECT_NEAR(r.grey(578 + 10, 1638), 0, 10);
    EXPECT_NEAR(r.grey(622 + 10, 1638), 255, 10);
    // The second dot's outline at its leftmost point: a one-pixel ring, so
    // its edge pixel is ink all but the rasteriser's smoothing.
    EXPECT_LT(r.grey(622, 1638), 64);

    // Page 1: the calendar, its dots where the cells say; book 5's file
    // is no picture, so its row shows the glyph in the frame.
    ASSERT_TRUE(r.pass({forward()}));
    ASSERT_EQ(r.app->page(), 1u);
    const auto& cells = r.app->model().calendar_cells;
    int read = -1, unread = -1;
    for (int c = 0; c < 126; ++c) {
        if (cells[c] == 1 && read < 0) read = c;
        if (cells[c] == 0 && unread < 0) unread = c;
    }
    ASSERT_GE(read, 0);
    ASSERT_GE(unread, 0);
    const auto centre = [](int c) {
        return std::pair<double, double>{64 + 402 * (c / 42) + 47.4 * (c % 7) + 23.7, 446 + 32 * ((c % 42) / 7) + 16};
    };
    EXPECT_NEAR(r.grey(centre(read).first, centre(read).second), 0, 10);
    EXPECT_NEAR(r.grey(centre(read).first + 7, centre(read).second), 0, 10);  // 16 wide
    EXPECT_NEAR(r.grey(centre(unread).first, centre(unread).second), 205, 10);
    EXPECT_NEAR(r.grey(centre(unread).first + 7, centre(unread).second), 255, 10);  // 12 wide
    ASSERT_EQ(r.app->window().model()->book_rows_list().size(), 2u);
    EXPECT_FALSE(r.app->window().model()->book_rows_list()[0].has_cover);
    // The glyph's spine (view x 8.2 of 24 over 82 px from x 88 + 21).
    EXPECT_NEAR(r.grey(88 + 21 + 8.2 * 82 / 24, 970 + 43.5 + 41 + 41), 0, 10);

    // A book page: five rows from y 279.5, each with its frame.
    ASSERT_TRUE(r.pass({forward()}));
    ASSERT_EQ(r.app->window().model()->book_rows_list().size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.grey(88, 279.5 + 242.5 * i + 120), 170, 10) << i;
    EXPECT_NEAR(r.grey(88, 279.5 + 242.5 * 4 + 120), 255, 10);

    // Back on page 0, the ring at a quarter ends at 3 o'clock; at NaN (or
    // 1 and more) it closes the circle.
    ASSERT_TRUE(r.pass({back(), back()}));
    ASSERT_EQ(r.app->page(), 0u);
    r.app->window().set_finished_fraction(0.25f);
    ASSERT_TRUE(r.platform->draw(true));
    EXPECT_NEAR(r.grey(216 + 111 * std::sin(0.7), 710 - 111 * std::cos(0.7)), 0, 10);
    EXPECT_NEAR(r.grey(216 + 111 * std::sin(1.8), 710 - 111 * std::cos(1.8)), 205, 10);
    EXPECT_NEAR(r.grey(216 - 111, 710), 205, 10);
    r.app->window().set_finished_fraction(std::nanf(""));
    ASSERT_TRUE(r.platform->draw(true));
    EXPECT_NEAR(r.grey(216 - 111, 710), 0, 10);
    EXPECT_NEAR(r.grey(216 + 111 * std::sin(-0.1), 710 - 111 * std::cos(-0.1)), 0, 10);

    // Dark: black paper, the track #323232, white ink.
    r.app->window().set_finished_fraction(0.5f);
    tk::AppPlatform& p = *r.platform;
    r.app->window().set_dark_mode(true);
    ASSERT_TRUE(p.draw(true));
    EXPECT_NEAR(r.grey(1000, 1000), 0, 10);
    EXPECT_NEAR(r.grey(216 - 111, 710), 50, 10);
    EXPECT_NEAR(r.grey(216 + 111, 710), 255, 10);
}

// The compact week captions are drawn whole: the descenders of "Total
// hours today" and "Day streak" hang below the caption's 32-px box, and
// nothing clips them there (only they can ink those rows: the next tile's
// figure starts lower).
TEST(StatsApp, WeekCaptionsKeepTheirDescenders) {
    Env env;
    env.totals(7200, 4, 2);
    AppRun r;
    ASSERT_NO_FATAL_FAILURE(r.open());
    const auto ink_between = [&](int top, int bottom) {
        int darkest = 255;
        for (int y = top; y < bottom; ++y)
            for (int x = 700; x < 1200; ++x) darkest = std::min(darkest, r.grey(x, y));
        return darkest;
    };
    // Tile i from y 922 + 78 i: its caption box ends at 922 + 78 i + 78.
    EXPECT_LT(ink_between(922 + 78, 922 + 78 + 6), 128) << "Total hours today";
    EXPECT_LT(ink_between(922 + 2 * 78, 922 + 2 * 78 + 6), 128) << "Day streak";
}

// Past 28 pages the dots would run off the window: the page and the count
// are written out instead, and a page turn rebuilds nothing but its rows.
TEST(StatsApp, ManyPagesShowTheirNumberInPlaceOfDots) {
    Env env;
    for (int i = 0; i < 160; ++i) env.add_book(i, orvell_records::readerface::Change::remove());
    env.totals(7200, 160, 2);
    AppRun r;
    ASSERT_NO_FATAL_FAILURE(r.open());
    const auto* model = r.app->window().model();
    ASSERT_EQ(model->get_page_count(), 34);
    EXPECT_EQ(model->get_page_text().toStdString(), "Page 1 of 34");
    // No dot where the eleventh of 34 would stand (the first would be off
    // the window), the text's ink at the window's middle.
    EXPECT_NEAR(r.grey((1264 - 44 * 34) / 2 + 12 + 44 * 10 + 10, 1638), 255, 10);
    int darkest = 255;
    for (int x = 540; x < 724; ++x) darkest = std::min(darkest, r.grey(x, 1638));
    EXPECT_LT(darkest, 128);
    ASSERT_TRUE(r.pass({forward(), forward(), forward()}));
    EXPECT_EQ(model->get_page_text().toStdString(), "Page 4 of 34");
    ASSERT_EQ(model->book_rows_list().size(), 5u);
    EXPECT_EQ(model->book_rows_list()[0].title.toStdString(), "Book " + std::to_string(159 - 8));
    EXPECT_EQ(page_text(200000, 200001), "Page 200,001 of 200,001");
}

// Auto-rotation at start: only exactly "1" follows the file, a landscape
// word leaves the panel as it opened, and a portrait word turns it by the
// one rule for the panel's native side, with its line.
TEST(StatsApp, OnlyPortraitWordsTurnThePicture) {
    Env env;
    auto made = tk::AppPlatform::open_with({.log_tag = "velmar-stats-test"}, "/dev/fb0", [](const fs::path&) {
        return tk::Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
    });
    ASSERT_TRUE(made) << made.error().text();
    tk::AppPlatform& p = **made;
    const auto rotation_after = [&](const char* setting, const char* word, std::string& said) -> fb::Rotation {
        ::setenv("VELMAR_AUTO_ROTATE", setting, 1);
        std::ofstream(env.dir / "orientation") << word << "\n";
        testing::internal::CaptureStderr();
        follow_orientation_at_start(p);
        said = testing::internal::GetCapturedStderr();
        return p.shell().panel().rotation();
    };
    std::string said;
    EXPECT_EQ(rotation_after("yes", "portrait-left", said), fb::Rotation::None);
    EXPECT_EQ(said.find("so that is the way up"), std::string::npos) << said;
    EXPECT_EQ(rotation_after("1", "landscape-buttons-up", said), fb::Rotation::None);
    EXPECT_EQ(said.find("so that is the way up"), std::string::npos) << said;
    EXPECT_EQ(rotation_after("1", "sideways", said), fb::Rotation::None);
    EXPECT_NE(said.find("velmar-stats: the orientation file says "), std::string::npos) << said;
    const std::uint8_t left = *velmar_ui::orient::parse("portrait-left");
    EXPECT_EQ(rotation_after("1", "portrait-left", said),
              velmar_ui::orient::rotation_for(left, orvell_platform::native_portrait()));
    EXPECT_NE(said.find("velmar-stats: the device is portrait-left, so that is the way up"), std::string::npos) << said;
}

}  // namespace
}  // namespace velmar_stats

namespace velmar_stats {
namespace {

// A missing thumbnail is tried again at the next lookup and kept once
// read; a kept one is not read again when the file changes; the cache
// keeps the covers of the last pages only.
TEST(CoverCache, TriesAMissingPictureAgainAndKeepsARead) {
    Env env;
    CoverCache covers(env.thumbs);
    const fs::path file = env.thumbs / "abc.thumb.pgm";
    EXPECT_FALSE(covers.lookup("abc"));
    std::ofstream(file, std::ios::binary) << "P5\n3 2\n255\n" << std::string(6, '\x40');
    auto first = covers.lookup("abc");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(3, 2));
    EXPECT_EQ(qGray(first->pixel(1, 1)), 0x40);
    std::ofstream(file, std::ios::binary) << "P5\n5 5\n255\n" << std::string(25, '\xff');
    auto again = covers.lookup("abc");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(3, 2));

    // Past its size the least recently shown cover goes first; "abc", shown
    // again, stays.
    for (std::size_t i = 0; i < CoverCache::kCovers + 5; ++i) {
        std::ofstream(env.thumbs / ("c" + std::to_string(i) + ".thumb.pgm"), std::ios::binary)
            << "P5\n1 1\n255\n"
            << std::string(1, '\x10');
        ASSERT_TRUE(covers.lookup("c" + std::to_string(i)));
        if (i == 10) {
            ASSERT_TRUE(covers.lookup("abc"));
        }
    }
    EXPECT_EQ(covers.size(), CoverCache::kCovers);
    std::ofstream(env.thumbs / "c0.thumb.pgm", std::ios::binary) << "P5\n2 2\n255\n" << std::string(4, '\x10');
    EXPECT_EQ(covers.lookup("c0")->size(), QSize(2, 2));  // read again: it had gone
    EXPECT_EQ(covers.lookup("abc")->size(), QSize(3, 2));

    // A picture of an odd size as netpbm writes it.
    if (std::system("command -v pgmmake >/dev/null 2>&1") == 0) {
        const std::string cmd = "pgmmake 0.25 7 11 > '" + (env.thumbs / "odd.thumb.pgm").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        auto odd = covers.lookup("odd");
        ASSERT_TRUE(odd);
        EXPECT_EQ(odd->size(), QSize(7, 11));
        EXPECT_EQ(qGray(odd->pixel(6, 10)), 64);
    }
}

}  // namespace
}  // namespace velmar_stats
