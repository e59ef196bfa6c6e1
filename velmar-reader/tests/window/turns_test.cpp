// Page turns and jumps on real books, with the panel in memory: what they
// draw, how they flash, where they land and what they log.
#include "reading/turns.h"

#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "page_path_fixture.h"
#include "reading/marks_flow.h"
#include "velmar_ui/panel/grey.h"

namespace {

using namespace page_path;
using orvell_records::settings::Refresh;
using orvell_testing::said;
using velmar_reader::app::Place;

TEST(EngineTurn, StopsAtBothEnds) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "small.epub");
    ASSERT_GE(r.page_count(), 2u);
    EXPECT_EQ(velmar_reader::book::turn(*r.doc, true).value(), false);
    EXPECT_EQ(velmar_reader::book::turn(*r.doc, false).value(), true);
    EXPECT_EQ(r.page(), 2u);
    ASSERT_TRUE(r.doc->go_to_page(r.page_count()));
    EXPECT_EQ(velmar_reader::book::turn(*r.doc, false).value(), false);
    EXPECT_EQ(velmar_reader::book::turn(*r.doc, true).value(), true);
    EXPECT_EQ(r.page(), r.page_count() - 1);
}

TEST(PageTurn, AtAnEndLogsAndDrawsNothing) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "small.epub");
    auto lines = said([&] {
        EXPECT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, true,
                              r.counter, kW, kH, r.conf));
    });
    EXPECT_EQ(line_starting(lines, "already"), "velmar-reader: already at the beginning of the book.");
    EXPECT_EQ(r.counter, 0u);
    EXPECT_TRUE(r.fb.sent().empty());
}

TEST(RefreshRule, IntervalChapterDarkAndPictures) {
    using velmar_reader::app::jump_refresh;
    using velmar_reader::app::turn_refresh;
    std::vector<std::uint32_t> flashed;
    for (std::uint32_t n = 0; n <= 18; ++n) {
        const auto c = turn_refresh(false, Refresh::pages(6), false, n, false);
        if (c.kind == app::kFlash) {
            flashed.push_back(n);
            EXPECT_EQ(c.suffix, " (flashed, every 6 pages)");
        } else {
            EXPECT_EQ(c.kind, app::kOrdinary);
            EXPECT_EQ(c.suffix, "");
        }
    }
    EXPECT_EQ(flashed, (std::vector<std::uint32_t>{6, 12, 18}));
    // Dark mode flashes at least every second turn.
    EXPECT_EQ(turn_refresh(false, Refresh::pages(6), true, 3, false).kind, app::kOrdinary);
    EXPECT_EQ(turn_refresh(false, Refresh::pages(6), true, 4, false).kind, app::kFlash);
    EXPECT_EQ(turn_refresh(false, Refresh::pages(1), false, 1, false).kind, app::kFlash);
    // The chapter choice: a new chapter flashes a turn, not a jump; dark
    // mode adds every even turn.
    const auto chapter = turn_refresh(false, Refresh::chapter(), false, 3, true);
    EXPECT_EQ(chapter.kind, app::kFlash);
    EXPECT_EQ(chapter.suffix, " (flashed, every Chapter)");
    EXPECT_EQ(turn_refresh(false, Refresh::chapter(), false, 4, false).kind, app::kOrdinary);
    EXPECT_EQ(turn_refresh(false, Refresh::chapter(), true, 4, false).kind, app::kFlash);
    EXPECT_EQ(turn_refresh(false, Refresh::chapter(), true, 0, false).kind, app::kOrdinary);
    EXPECT_EQ(jump_refresh(false, Refresh::chapter(), false, 3).kind, app::kOrdinary);
    EXPECT_EQ(jump_refresh(false, Refresh::pages(3), false, 3).kind, app::kFlash);
    EXPECT_EQ(jump_refresh(false, Refresh::pages(3), false, 3).suffix, "");
    // Pictures on either page win over every rule.
    const auto picture = turn_refresh(true, Refresh::pages(6), false, 1, false);
    EXPECT_EQ(picture.kind, app::kFlash);
    EXPECT_EQ(picture.suffix, " (flashed, image transition)");
    EXPECT_EQ(jump_refresh(true, Refresh::chapter(), false, 1).suffix, " (flashed, image transition)");
}

// The surface's own thread draws what draw draws and says what it says.
TEST(DrawBeside, ThePageAndItsErrorAreThoseOfDraw) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    page::Surface alone(kW, kH);
    EXPECT_FALSE(r.surface.draw_done()) << "no page was being drawn";
    for (std::uint32_t p : {3u, 4u, 2u}) {
        ASSERT_TRUE(r.doc->go_to_page(p));
        const auto drawn = alone.draw(*r.doc);
        ASSERT_TRUE(drawn) << drawn.error().text();
        r.surface.draw_beside(*r.doc);
        const auto beside = r.surface.draw_done();
        ASSERT_TRUE(beside) << beside.error().text();
        EXPECT_EQ(beside->picture_count, drawn->picture_count) << "page " << p;
        EXPECT_EQ(r.surface.pixels(), alone.pixels()) << "page " << p;
        EXPECT_NE(std::count(alone.pixels().begin(), alone.pixels().end(), std::uint8_t{255}),
                  static_cast<std::ptrdiff_t>(alone.pixels().size()))
            << "page " << p << " has ink";
    }
    // A surface the page does not fit: the engine's refusal comes back
    // through draw_done as draw says it.
    page::Surface narrow(kW / 2, kH);
    const auto refused = narrow.draw(*r.doc);
    ASSERT_FALSE(refused);
    narrow.draw_beside(*r.doc);
    const auto beside = narrow.draw_done();
    ASSERT_FALSE(beside);
    EXPECT_EQ(beside.error().text(), refused.error().text());
}

// The two pieces of a turn's way to the panel run at once, the one on the
// surface's thread, once it has one; before, and while it draws a page,
// they run in turn on the caller's. "At once" is shown by the thread's
// piece waiting for the caller's (a piece run before the other would wait
// for the guard and fail).
TEST(DrawBeside, BothRunsOnePieceOnTheSurfacesThreadWhileTheCallerRunsTheOther) {
    PAGE_PATH_NEEDS_WORLD();
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    Reader r(reader_test::books() / "sample-pandoc.epub");
    const auto caller = std::this_thread::get_id();
    std::thread::id beside_on, here_on;
    const auto in_turn = [&] {
        r.surface.both([&] { beside_on = std::this_thread::get_id(); }, [&] { here_on = std::this_thread::get_id(); });
        EXPECT_EQ(beside_on, caller);
        EXPECT_EQ(here_on, caller);
    };
    in_turn();  // no thread yet
    ASSERT_TRUE(r.doc->go_to_page(3));
    r.surface.draw_beside(*r.doc);
    in_turn();  // a page being drawn there
    ASSERT_TRUE(r.surface.draw_done());
    if (CPU_COUNT(&set) < 2) GTEST_SKIP() << "one core: the surface draws in place and keeps no thread";
    std::mutex m;
    std::condition_variable cv;
    bool here_ran = false, waited = false;
    r.surface.both(
        [&] {
            beside_on = std::this_thread::get_id();
            std::unique_lock lock(m);
            waited = cv.wait_for(lock, std::chrono::seconds(30), [&] { return here_ran; });
        },
        [&] {
            here_on = std::this_thread::get_id();
            std::lock_guard lock(m);
            here_ran = true;
            cv.notify_all();
        });
    EXPECT_TRUE(waited) << "the surface's piece did not run while the caller's did";
    EXPECT_NE(beside_on, caller);
    EXPECT_EQ(here_on, caller);
    // The thread still draws pages afterwards.
    r.surface.draw_beside(*r.doc);
    EXPECT_TRUE(r.surface.draw_done());
}

// Bare turns after the first go the fused way: the page band and the
// chrome's own change, partial, and the window's page image stale. A turn
// in a row must not find its own previous band as damage.
TEST(PageTurn, BareTurnsAreFusedTurnAfterTurn) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    ASSERT_GE(r.page_count(), 5u);
    const auto rows = app::chrome_rows(r.view);
    for (int i = 1; i <= 3; ++i) {
        const std::size_t before = r.fb.sent().size();
        auto lines = said([&] {
            ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                                  r.counter, kW, kH, r.conf));
        });
        EXPECT_EQ(r.counter, static_cast<std::uint32_t>(i));
        EXPECT_EQ(r.view.place.page, static_cast<std::uint32_t>(i + 1));
        const std::string line = line_starting(lines, "page ");
        EXPECT_TRUE(std::regex_match(
            line, std::regex("velmar-reader: page " + std::to_string(i + 1) + ", turn " + std::to_string(i) +
                             ", \\d+ ms to render and blit \\(engine \\d+, greys \\d+, "
                             "composite \\d+, blit \\d+, owner \\d+\\)")))
            << line;
        EXPECT_EQ(line_starting(lines, "a bare turn's own render damaged"), "") << "turn " << i;
        ASSERT_EQ(r.fb.sent().size(), before + 1);
        const auto& sent = r.fb.sent().back();
        EXPECT_EQ(sent.waveform, velmar_ui::fb::kWaveformAuto);
        EXPECT_EQ(sent.mode, 0u);
        if (i > 1) {
            // The fused way: the band went out, and the page image waits.
            EXPECT_TRUE(r.pages.stale);
            EXPECT_LE(sent.y, rows.top);
            EXPECT_GE(sent.y + sent.height, rows.bottom);
            // The band was written once, into the panel: the grey page is
            // not rounded and the frame is behind in the band's rows.
            EXPECT_FALSE(r.surface.levels_done);
            EXPECT_TRUE(r.platform().behind());
        }
    }
    // The band in the panel's memory, which the turn wrote straight into,
    // is the page at panel levels, and the frame has it once asked for.
    const auto* panel = reinterpret_cast<const std::uint16_t*>(r.fb.map());
    const auto& frame = r.platform().frame();
    EXPECT_FALSE(r.platform().behind());
    for (std::uint32_t y : {rows.top, (rows.top + rows.bottom) / 2, rows.bottom - 1}) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::uint8_t g = velmar_ui::grey::kNearestLevel[r.surface.pixels()[std::size_t{y} * kW + x]];
            ASSERT_EQ(panel[std::size_t{y} * kW + x], velmar_ui::frame::rgb565(g, g, g)) << x << "," << y;
            ASSERT_EQ(frame[std::size_t{y} * kW + x], panel[std::size_t{y} * kW + x]) << x << "," << y;
        }
    }
    // The toolkit left the band to the turns: a render that compares it
    // again finds nothing of its own there.
    auto again = r.platform().host().render();
    ASSERT_TRUE(again);
    for (const auto& d : again->rects) EXPECT_FALSE(d.y < int(rows.bottom) && d.bottom() > int(rows.top)) << d.y;
}

// A bookmark where page `marked` starts and a word in the middle of page
// `worded` highlighted, as the same book opened beside finds them, so that
// the reader's own open has read no page of them before its turns; and a
// highlight from a word in the middle of `marked` on to the end of that
// word, going on from one page onto the other.
struct MarksBeside {
    orvell_records::notes::Annotation bookmark, highlight;
    std::vector<velmar_ui::geom::Rect> boxes;  // the word's, on its page
    std::uint32_t pages = 0;
    orvell_records::notes::Annotation going_on;
    std::vector<velmar_ui::geom::Rect> going_on_boxes;  // its part on `worded`
};
// A word in the middle of the page the book beside shows.
std::optional<app::WordAt> middle_word(crengine::document::Document& beside) {
    std::vector<unsigned char> pixels(std::size_t{kW} * kH);
    if (!beside.render_page(pixels, kW)) return std::nullopt;
    std::optional<app::WordAt> word;
    for (std::uint32_t y = kH / 3; !word && y < kH; y += 8)
        for (std::uint32_t x = kW / 4; !word && x < kW * 3 / 4; x += 16) word = app::word_at(beside, x, y);
    return word;
}
void marks_beside(const fs::path& book, std::uint32_t marked, std::uint32_t worded, MarksBeside& out) {
    using orvell_records::notes::Kind;
    auto& engine = *Shared::get().engine;
    ASSERT_TRUE(engine.set_page_size(kW, kH));
    auto beside = orvell_testing::must(engine.open(book), "the book opens first");
    ASSERT_TRUE(beside.set_margins(96, 221, 92, 215));
    out.pages = beside.page_count().value_or(0);
    ASSERT_GE(out.pages, std::max(marked, worded));
    out.bookmark.kind = Kind::Bookmark;
    ASSERT_TRUE(beside.go_to_page(marked));
    const auto at = beside.position();
    ASSERT_TRUE(at);
    out.bookmark.start = out.bookmark.end = at->as_str();
    const auto from = middle_word(beside);
    ASSERT_TRUE(beside.go_to_page(worded));
    const auto word = middle_word(beside);
    ASSERT_TRUE(word);
    out.highlight.kind = Kind::Highlight;
    out.highlight.start = word->start;
    out.highlight.end = word->end;
    out.highlight.passage = word->text;
    out.boxes = app::rects_of(beside, word->start, word->end);
    ASSERT_FALSE(out.boxes.empty());
    if (!from) return;
    out.going_on.kind = Kind::Highlight;
    out.going_on.start = from->start;
    out.going_on.end = word->end;
    out.going_on.passage = from->text + " ... " + word->text;
    out.going_on_boxes = app::rects_of(beside, from->start, word->end);
}

// A turn onto a marked page shows its marks in the turn's one frame, and
// its page is run once: the marks are found after the render, from the
// characters the render read, so the engine runs no page again for them.
// The marks' places are taken from the same book opened before, so that
// the reader's own open has read no page of them before the turns.
TEST(PageTurn, MarksShowInTheTurnsFrameFromTheRendersOwnCharacters) {
    PAGE_PATH_NEEDS_WORLD();
    const fs::path book = reader_test::books() / "sample-pandoc.epub";
    // A bookmark where page 2 starts, and a word in the middle of page 3.
    MarksBeside marks;
    marks_beside(book, 2, 3, marks);
    if (testing::Test::HasFatalFailure()) return;
    auto bookmark = marks.bookmark, highlight = marks.highlight;
    const std::uint32_t pages = marks.pages;
    bookmark.page = 2;
    highlight.page = 3;
    Reader r(book);
    ASSERT_GE(r.page_count(), 6u);
    ASSERT_EQ(r.page_count(), pages);
    auto& doc = *r.doc;
    r.view.annotations = {bookmark, highlight};
    const app::MarksRefresh refresh = [&] { app::refresh_marks(doc, r.view); };
    struct Expected {
        std::uint32_t page;
        bool bookmarked;
        bool boxes;
    };
    // (Page 5 has no mark near it: its turn goes the fused way, its marks
    // looked for before its render.)
    for (const Expected& e :
         {Expected{2, true, false}, Expected{3, false, true}, Expected{4, false, false}, Expected{5, false, false}}) {
        SCOPED_TRACE("page " + std::to_string(e.page));
        const auto runs = doc.render_phases(false)->pageTextRuns;
        const std::size_t before = r.fb.sent().size();
        ASSERT_TRUE(app::turn(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                              r.counter, kW, kH, r.conf, refresh));
        EXPECT_EQ(r.view.place.page, e.page);
        EXPECT_EQ(r.view.bookmarked, e.bookmarked);
        if (e.boxes) {
            ASSERT_EQ(r.view.page_marks.size(), 1u);
            EXPECT_EQ(r.view.page_marks[0].index, 1u);
            EXPECT_FALSE(r.view.page_marks[0].boxes.empty());
        } else {
            EXPECT_TRUE(r.view.page_marks.empty());
        }
        EXPECT_EQ(r.fb.sent().size(), before + 1) << "the marks went out with the page, in one update";
        EXPECT_EQ(doc.render_phases(false)->pageTextRuns, runs) << "a page was run again for its marks";
    }
}

// Turns from page 76 to 80 with a bookmark at page 77's start and a word
// of page 78 highlighted; `ahead` pages are run again for their characters
// after the turn onto 77 has its frame out, none before any frame.
void turn_near_marks(const fs::path& book, std::uint64_t ahead) {
    // A bookmark where page 77 starts, a word in the middle of page 78.
    MarksBeside marks;
    marks_beside(book, 77, 78, marks);
    if (testing::Test::HasFatalFailure()) return;
    const auto& bookmark = marks.bookmark;
    const auto& highlight = marks.highlight;
    const auto& boxes = marks.boxes;
    const std::uint32_t pages = marks.pages;
    ASSERT_GE(pages, 80u);
    Reader r(book);
    auto& doc = *r.doc;
    // As the reader's open places them.
    r.view.annotations = {bookmark, highlight};
    app::resolve_notes(doc, r.view.annotations, r.contents, r.page_count());
    EXPECT_EQ(r.view.annotations[0].page, 77u);
    EXPECT_EQ(r.view.annotations[1].page, 78u);
    // The runs counted once the marks are found, before the frame goes out.
    std::uint64_t marks_found = 0;
    const app::MarksRefresh refresh = [&] {
        app::refresh_marks(doc, r.view);
        marks_found = doc.render_phases(false)->pageTextRuns;
    };
    ASSERT_TRUE(app::go_to(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, 76, r.counter,
                           kW, kH, refresh));
    struct Expected {
        std::uint32_t page;
        bool bookmarked;
        bool boxes;
        std::uint64_t after;  // pages run after the frame went out
    };
    for (const Expected& e : {Expected{77, true, false, ahead}, Expected{78, false, true, 0},
                              Expected{79, false, false, 0}, Expected{80, false, false, 0}}) {
        SCOPED_TRACE("page " + std::to_string(e.page));
        const auto runs = doc.render_phases(false)->pageTextRuns;
        marks_found = 0;
        const std::size_t before = r.fb.sent().size();
        ASSERT_TRUE(app::turn(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                              r.counter, kW, kH, r.conf, refresh));
        EXPECT_EQ(r.view.place.page, e.page);
        EXPECT_EQ(r.view.bookmarked, e.bookmarked);
        if (e.boxes) {
            ASSERT_EQ(r.view.page_marks.size(), 1u);
            EXPECT_EQ(r.view.page_marks[0].index, 1u);
            EXPECT_EQ(r.view.page_marks[0].boxes, boxes);
        } else {
            EXPECT_TRUE(r.view.page_marks.empty());
        }
        EXPECT_EQ(r.fb.sent().size(), before + 1) << "the marks went out with the page, in one update";
        EXPECT_EQ(marks_found, runs) << "a page was run again before the frame went out";
        EXPECT_EQ(doc.render_phases(false)->pageTextRuns - runs, e.after);
    }
}

// A fixed book's turn onto a page near a bookmark or a highlight runs its
// page once before its frame goes out: the corner is decided by the
// bookmark's page, which a fixed page's place names without a run of the
// page, and the characters a highlight's boxes are made of were read
// after the frame of the page before it. The marks are those the same book
// opened beside finds on those pages. The same manual as an EPUB, whose
// render reads its page's characters, runs no page again at all.
TEST(PageTurn, ATurnNextToABookmarkRunsItsPageOnce) {
    PAGE_PATH_NEEDS_WORLD();
    const fs::path pdf = "/usr/share/doc/developers-reference/docs/developers-reference.pdf";
    const fs::path epub = "/usr/share/developers-reference/developers-reference.epub";
    if (!fs::exists(pdf) || !fs::exists(epub)) GTEST_SKIP() << "developers-reference is not installed";
    for (const auto& [book, ahead] : {std::pair{pdf, 1u}, std::pair{epub, 0u}}) {
        SCOPED_TRACE(book.string());
        turn_near_marks(book, ahead);
    }
}

// A highlight going on from page 77 onto 78, turned onto from 75: the turn
// onto 77 reads 78's characters once its frame is out (`ahead` pages, as
// for 77 on the turn before it), so that 78's frame has the highlight's
// boxes there, those the book opened beside finds, with no run of the page
// before its frame but its render.
void turn_onto_going_on(const fs::path& book, std::uint64_t ahead) {
    MarksBeside marks;
    marks_beside(book, 77, 78, marks);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_FALSE(marks.going_on.start.empty()) << "page 77 has a word in its middle";
    ASSERT_FALSE(marks.going_on_boxes.empty());
    Reader r(book);
    auto& doc = *r.doc;
    r.view.annotations = {marks.going_on};
    app::resolve_notes(doc, r.view.annotations, r.contents, r.page_count());
    EXPECT_EQ(r.view.annotations[0].page, 77u);
    std::uint64_t marks_found = 0;
    const app::MarksRefresh refresh = [&] {
        app::refresh_marks(doc, r.view);
        marks_found = doc.render_phases(false)->pageTextRuns;
    };
    ASSERT_TRUE(app::go_to(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, 75, r.counter,
                           kW, kH, refresh));
    struct Expected {
        std::uint32_t page;
        bool boxes;
        std::uint64_t after;  // pages run after the frame went out
    };
    for (const Expected& e :
         {Expected{76, false, ahead}, Expected{77, true, ahead}, Expected{78, true, 0}, Expected{79, false, 0}}) {
        SCOPED_TRACE("page " + std::to_string(e.page));
        const auto runs = doc.render_phases(false)->pageTextRuns;
        marks_found = 0;
        const std::size_t before = r.fb.sent().size();
        ASSERT_TRUE(app::turn(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                              r.counter, kW, kH, r.conf, refresh));
        EXPECT_EQ(r.view.place.page, e.page);
        if (e.boxes) {
            ASSERT_EQ(r.view.page_marks.size(), 1u);
            EXPECT_FALSE(r.view.page_marks[0].boxes.empty());
            if (e.page == 78) EXPECT_EQ(r.view.page_marks[0].boxes, marks.going_on_boxes);
        } else {
            EXPECT_TRUE(r.view.page_marks.empty());
        }
        EXPECT_EQ(r.fb.sent().size(), before + 1) << "the marks went out with the page, in one update";
        EXPECT_EQ(marks_found, runs) << "a page was run again before the frame went out";
        EXPECT_EQ(doc.render_phases(false)->pageTextRuns - runs, e.after);
    }
}

// A highlight that only goes on onto the page turned to has its boxes in
// that page's one frame and the page run once before it, in a fixed book
// as in the same manual as an EPUB.
TEST(PageTurn, AHighlightGoingOnFromThePageBeforeRunsItsPageOnce) {
    PAGE_PATH_NEEDS_WORLD();
    const fs::path pdf = "/usr/share/doc/developers-reference/docs/developers-reference.pdf";
    const fs::path epub = "/usr/share/developers-reference/developers-reference.epub";
    if (!fs::exists(pdf) || !fs::exists(epub)) GTEST_SKIP() << "developers-reference is not installed";
    for (const auto& [book, ahead] : {std::pair{pdf, 1u}, std::pair{epub, 0u}}) {
        SCOPED_TRACE(book.string());
        turn_onto_going_on(book, ahead);
    }
}

// Jumps onto page 78, which a highlight is on and another goes on onto,
// and away to 90, with no mark near: each frame has the boxes the book
// opened beside finds, and no page is run before it but its render, where
// the characters a fixed page's marks need are read in the same run.
void jump_onto_marks(const fs::path& book) {
    MarksBeside marks;
    marks_beside(book, 77, 78, marks);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_FALSE(marks.going_on_boxes.empty());
    struct Expected {
        std::vector<orvell_records::notes::Annotation> marks;
        std::uint32_t page;
        std::vector<velmar_ui::geom::Rect> boxes;
    };
    for (const Expected& e :
         {Expected{{marks.highlight}, 78, marks.boxes}, Expected{{marks.going_on}, 78, marks.going_on_boxes},
          Expected{{marks.highlight}, 90, {}}}) {
        SCOPED_TRACE("page " + std::to_string(e.page) + ", " + e.marks[0].start);
        // (Opened for each: a page shown before has its characters at hand.)
        Reader r(book);
        auto& doc = *r.doc;
        r.view.annotations = e.marks;
        app::resolve_notes(doc, r.view.annotations, r.contents, r.page_count());
        std::uint64_t marks_found = 0;
        const app::MarksRefresh refresh = [&] {
            app::refresh_marks(doc, r.view);
            marks_found = doc.render_phases(false)->pageTextRuns;
        };
        // From the book's first page, far from the marks.
        ASSERT_TRUE(app::go_to(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, 1,
                               r.counter, kW, kH, refresh));
        const auto runs = doc.render_phases(false)->pageTextRuns;
        const std::size_t before = r.fb.sent().size();
        ASSERT_TRUE(app::go_to(doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, e.page,
                               r.counter, kW, kH, refresh));
        EXPECT_EQ(r.view.place.page, e.page);
        if (e.boxes.empty()) {
            EXPECT_TRUE(r.view.page_marks.empty());
        } else {
            ASSERT_EQ(r.view.page_marks.size(), 1u);
            EXPECT_EQ(r.view.page_marks[0].boxes, e.boxes);
        }
        EXPECT_EQ(r.fb.sent().size(), before + 1) << "the marks went out with the page, in one update";
        EXPECT_EQ(marks_found, runs) << "a page was run again before the frame went out";
    }
}

// A jump (go to page, the slider, the contents) onto a page with marks
// runs it once before its frame: in a fixed book its render reads what
// the marks' boxes need, as the same manual's EPUB render always does.
TEST(PageJump, AJumpOntoAHighlightedPageRunsItOnce) {
    PAGE_PATH_NEEDS_WORLD();
    const fs::path pdf = "/usr/share/doc/developers-reference/docs/developers-reference.pdf";
    const fs::path epub = "/usr/share/developers-reference/developers-reference.epub";
    if (!fs::exists(pdf) || !fs::exists(epub)) GTEST_SKIP() << "developers-reference is not installed";
    for (const fs::path& book : {pdf, epub}) {
        SCOPED_TRACE(book.string());
        jump_onto_marks(book);
    }
}

// On a panel turned from the page (the Kobo's, landscape under a portrait
// page, at 32 bits, and one of 16) the band goes straight from the grey
// page into the panel, turned, turn after turn: what the panel's memory
// holds, read back through the turn, is each new page at panel levels, and
// the grey page is left as the engine drew it (a later publish rounds it).
// The frame is behind in the band until something asks for it; then it
// holds what the panel shows, and the toolkit's next comparison finds
// nothing of its own there.
TEST(PageTurn, ATurnedPanelShowsEachBareTurnsPageAtPanelLevels) {
    PAGE_PATH_NEEDS_WORLD();
    const velmar_ui::fb::Rotation turn = velmar_ui::fb::Rotation::Cw90;
    for (std::uint32_t bpp : {32u, 16u}) {
        SCOPED_TRACE(std::to_string(bpp) + " bits");
        Reader r(reader_test::books() / "sample-pandoc.epub", {kH, kW, bpp, kH * bpp / 8, turn});
        ASSERT_GE(r.page_count(), 5u);
        const auto rows = app::chrome_rows(r.view);
        // The panel's pixel at logical (x, y), as RGB565.
        auto shown = [&](std::uint32_t x, std::uint32_t y) {
            const auto at = turn.to_panel(x, y, kH, kW);
            const std::uint8_t* p = r.fb.map() + std::size_t{at.y} * r.fb.line_length() + at.x * (bpp / 8);
            if (bpp == 16) return static_cast<std::uint16_t>(p[0] | p[1] << 8);
            return static_cast<std::uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
        };
        for (int i = 1; i <= 3; ++i) {
            const std::size_t before = r.fb.sent().size();
            ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                                  r.counter, kW, kH, r.conf));
            ASSERT_EQ(r.fb.sent().size(), before + 1);
            EXPECT_EQ(r.fb.sent().back().mode, 0u);
            if (i == 1) continue;
            // The fused way (the page image waits), with the page as drawn,
            // and the frame behind in the band.
            EXPECT_TRUE(r.pages.stale) << "turn " << i;
            EXPECT_FALSE(r.surface.levels_done) << "turn " << i;
            EXPECT_EQ(r.platform().behind_rows(), std::pair(rows.top, rows.bottom)) << "turn " << i;
            std::size_t ink = 0;
            for (std::uint32_t y = rows.top; y < rows.bottom; y += 7) {
                for (std::uint32_t x = 0; x < kW; ++x) {
                    const std::uint8_t grey = r.surface.pixels()[std::size_t{y} * kW + x];
                    const std::uint8_t g = velmar_ui::grey::kNearestLevel[grey];
                    ink += grey != 255;
                    ASSERT_EQ(shown(x, y), velmar_ui::frame::rgb565(g, g, g))
                        << "turn " << i << " at " << x << "," << y;
                }
            }
            EXPECT_GT(ink, 1000u) << "turn " << i << ": the band holds no text to show";
        }
        // 32-bit pixels are the panel's own: each channel widened from
        // RGB565 and 0xFF above them.
        if (bpp == 32) {
            const auto at = turn.to_panel(kW / 2, (rows.top + rows.bottom) / 2, kH, kW);
            std::uint32_t pixel;
            std::memcpy(&pixel, r.fb.map() + std::size_t{at.y} * r.fb.line_length() + at.x * 4, sizeof pixel);
            EXPECT_EQ(pixel, velmar_ui::fb::rgb565_to_native32(shown(kW / 2, (rows.top + rows.bottom) / 2)));
        }
        const auto& frame = r.platform().frame();
        EXPECT_FALSE(r.platform().behind());
        for (std::uint32_t y = rows.top; y < rows.bottom; ++y)
            for (std::uint32_t x = 0; x < kW; ++x)
                ASSERT_EQ(frame[std::size_t{y} * kW + x], shown(x, y)) << "the frame at " << x << "," << y;
        auto again = r.platform().host().render();
        ASSERT_TRUE(again);
        for (const auto& d : again->rects) EXPECT_FALSE(d.y < int(rows.bottom) && d.bottom() > int(rows.top)) << d.y;
    }
}

// Onto a turned panel a bare turn blits only the band's blocks of 8 x 8
// pixels where the new page or the one the panel shows has ink: a block of
// paper on both keeps whatever the panel's memory held there. Once another
// update has gone out, nothing is known of the panel's band, and the next
// turn sends all of it.
TEST(PageTurn, ATurnedPanelIsSentOnlyTheBlocksWhereEitherPageHasInk) {
    PAGE_PATH_NEEDS_WORLD();
    const velmar_ui::fb::Rotation turn = velmar_ui::fb::Rotation::Cw90;
    Reader r(reader_test::books() / "sample-pandoc.epub", {kH, kW, 16, kH * 2, turn});
    ASSERT_GE(r.page_count(), 6u);
    const auto rows = app::chrome_rows(r.view);
    auto* panel = reinterpret_cast<std::uint16_t*>(r.fb.map());
    auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint16_t& {
        const auto p = turn.to_panel(x, y, kH, kW);
        return panel[std::size_t{p.y} * kH + p.x];
    };
    auto next = [&](bool backward = false) {
        ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, backward,
                              r.counter, kW, kH, r.conf));
        ASSERT_FALSE(r.surface.levels_done) << "the turn went the fused way";
    };
    const std::uint32_t cols = kW / 8, blocks = (rows.bottom - rows.top) / 8;
    auto paper = [&](const std::vector<std::uint8_t>& grey, std::uint32_t col, std::uint32_t row) {
        for (std::uint32_t y = rows.top + row * 8; y < rows.top + row * 8 + 8; ++y)
            for (std::uint32_t x = col * 8; x < col * 8 + 8; ++x)
                if (grey[std::size_t{y} * kW + x] != 255) return false;
        return true;
    };
    constexpr std::uint16_t kMark = 0x0841;
    // Every pixel of the band the new page's own level, or the mark where
    // `keep` says.
    // (The band's last rows are a ragged block, written shifted back over
    // the whole one above it: that one is left out.)
    std::size_t kept = 0, shown = 0;
    auto check = [&](const std::function<bool(std::uint32_t, std::uint32_t)>& keep) {
        kept = shown = 0;
        for (std::uint32_t row = 0; row + 1 < blocks; ++row) {
            for (std::uint32_t col = 0; col < cols; ++col) {
                const bool kept_here = keep(col, row);
                for (std::uint32_t y = rows.top + row * 8; y < rows.top + row * 8 + 8; ++y) {
                    for (std::uint32_t x = col * 8; x < col * 8 + 8; ++x) {
                        const std::uint8_t g = velmar_ui::grey::kNearestLevel[r.surface.pixels()[std::size_t{y} * kW + x]];
                        ASSERT_EQ(at(x, y), kept_here ? kMark : velmar_ui::frame::rgb565(g, g, g))
                            << "block " << col << "," << row << " at " << x << "," << y;
                    }
                }
                (kept_here ? kept : shown) += 1;
            }
        }
    };
    // The whole frame first, as the program sends it when it starts.
    (void)app::draw_and_blit_timed(r.platform(), r.fb, kW, kH, app::kFlash, false);
    // Two turns: the second is fused and sends the whole band.
    next();
    next();
    // The mark in each block of paper on the page shown.
    std::vector<std::uint8_t> old(r.surface.pixels().begin(), r.surface.pixels().end());
    for (std::uint32_t row = 0; row < blocks; ++row)
        for (std::uint32_t col = 0; col < cols; ++col)
            if (paper(old, col, row))
                for (std::uint32_t y = rows.top + row * 8; y < rows.top + row * 8 + 8; ++y)
                    for (std::uint32_t x = col * 8; x < col * 8 + 8; ++x) at(x, y) = kMark;
    next();
    const std::vector<std::uint8_t> now(r.surface.pixels().begin(), r.surface.pixels().end());
    check([&](std::uint32_t col, std::uint32_t row) { return paper(old, col, row) && paper(now, col, row); });
    EXPECT_GT(kept, 100u) << "no block of paper on both pages was left alone";
    EXPECT_GT(shown, 100u);

    // Another update over the band: the next turn cannot trust the panel.
    std::vector<std::uint16_t> marks(std::size_t{kW} * kH, kMark);
    r.fb.paint({}, [&](velmar_ui::fb::Paint& p) {
        p.rect_quantised(marks.data(), marks.size(), kW, 0, rows.top, kW, rows.bottom - rows.top,
                         velmar_ui::twotone::Quantise::Off);
    });
    next();
    check([](std::uint32_t, std::uint32_t) { return false; });
    EXPECT_EQ(kept, 0u);
    EXPECT_EQ(shown, std::size_t{cols} * (blocks - 1));

    // A turn that flashes drives the whole panel, the band's blocks as any
    // turn sends them. The panel still holds what the last turn left, so of
    // the chrome's rows only what the toolkit changed is sent: a mark on
    // rows it left alone stays, and the changed pixels (the page's number)
    // are the frame's.
    old.assign(r.surface.pixels().begin(), r.surface.pixels().end());
    for (std::uint32_t row = 0; row < blocks; ++row)
        for (std::uint32_t col = 0; col < cols; ++col)
            if (paper(old, col, row))
                for (std::uint32_t y = rows.top + row * 8; y < rows.top + row * 8 + 8; ++y)
                    for (std::uint32_t x = col * 8; x < col * 8 + 8; ++x) at(x, y) = kMark;
    for (std::uint32_t x = 0; x < kW; ++x) at(x, rows.top - 1) = at(x, rows.bottom) = kMark;
    const std::vector<std::uint16_t> chrome_before = r.platform().frame_as_is();
    r.view.refresh = Refresh::pages(1);
    next();
    const auto& flash = r.fb.sent().back();
    EXPECT_EQ(flash, (velmar_ui::fb::Sent{0, 0, kH, kW, 2, 1, flash.marker}));
    const std::vector<std::uint8_t> flashed(r.surface.pixels().begin(), r.surface.pixels().end());
    check([&](std::uint32_t col, std::uint32_t row) { return paper(old, col, row) && paper(flashed, col, row); });
    EXPECT_GT(kept, 100u);
    const auto& frame = r.platform().frame_as_is();
    std::size_t changed = 0, marks_kept = 0;
    for (std::uint32_t y = 0; y < kH; ++y) {
        if (y >= rows.top && y < rows.bottom) continue;
        const bool marked = y == rows.top - 1 || y == rows.bottom;
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t{y} * kW + x;
            const bool same = frame[i] == chrome_before[i];
            changed += !same;
            if (marked && same && at(x, y) == kMark) {
                ++marks_kept;
                continue;
            }
            ASSERT_EQ(at(x, y), frame[i]) << "the chrome at " << x << "," << y;
        }
    }
    EXPECT_GT(changed, 0u) << "the chrome showed no new page number";
    EXPECT_EQ(marks_kept, std::size_t{2} * kW) << "rows the toolkit left alone were sent again";

    // After another update the panel may hold anything: the next flashing
    // turn (back a page: the next one has a picture) sends the chrome's rows
    // whole from the frame.
    r.fb.paint({}, [&](velmar_ui::fb::Paint& p) {
        p.rect_quantised(marks.data(), marks.size(), kW, 0, 0, kW, rows.top, velmar_ui::twotone::Quantise::Off);
        p.rect_quantised(marks.data(), marks.size(), kW, 0, rows.bottom, kW, kH - rows.bottom,
                         velmar_ui::twotone::Quantise::Off);
    });
    next(true);
    for (std::uint32_t y = 0; y < kH; ++y) {
        if (y >= rows.top && y < rows.bottom) continue;
        for (std::uint32_t x = 0; x < kW; ++x)
            ASSERT_EQ(at(x, y), frame[std::size_t{y} * kW + x]) << "the chrome at " << x << "," << y;
    }
}

// A bare turn that flashes drives the whole panel: the band written once,
// straight into the panel, and the chrome's rows from the frame, which
// holds the whole of it once asked for. The panel still holds what the last
// plain turn left, so of the chrome's rows only what the toolkit changed is
// sent: a mark on rows it left alone stays, and the changed pixels (the
// page's number) are the frame's. After another update the panel may hold
// anything, and the next flashing turn sends those rows whole.
TEST(PageTurn, AFlashingBareTurnDrivesTheWholePanelWithItsBand) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    ASSERT_GE(r.page_count(), 4u);
    r.view.refresh = Refresh::pages(2);
    const auto rows = app::chrome_rows(r.view);
    auto* panel = reinterpret_cast<std::uint16_t*>(r.fb.map());
    constexpr std::uint16_t kMark = 0x0841;
    const auto next = [&] {
        ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                              r.counter, kW, kH, r.conf));
        ASSERT_TRUE(r.platform().behind()) << "the turn went the fused way";
    };
    // The whole frame first, as the program sends it when it starts.
    (void)app::draw_and_blit_timed(r.platform(), r.fb, kW, kH, app::kFlash, false);
    next();
    for (std::uint32_t x = 0; x < kW; ++x) panel[std::size_t{rows.top - 1} * kW + x] = kMark;
    for (std::uint32_t x = 0; x < kW; ++x) panel[std::size_t{rows.bottom} * kW + x] = kMark;
    const std::vector<std::uint16_t> chrome_before = r.platform().frame_as_is();
    next();
    const auto& sent = r.fb.sent().back();
    EXPECT_EQ(sent, (velmar_ui::fb::Sent{0, 0, kW, kH, 2, 1, sent.marker}));
    const std::vector<std::uint16_t> chrome = r.platform().frame_as_is();
    std::size_t changed = 0, marks_kept = 0;
    for (std::uint32_t y = 0; y < kH; ++y) {
        const bool band = y >= rows.top && y < rows.bottom;
        const bool marked = y == rows.top - 1 || y == rows.bottom;
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::size_t at = std::size_t{y} * kW + x;
            if (band) {
                const std::uint8_t g = velmar_ui::grey::kNearestLevel[r.surface.pixels()[at]];
                ASSERT_EQ(panel[at], velmar_ui::frame::rgb565(g, g, g)) << x << "," << y;
                continue;
            }
            const bool same = chrome[at] == chrome_before[at];
            changed += !same;
            if (marked && same && panel[at] == kMark) {
                ++marks_kept;
                continue;
            }
            ASSERT_EQ(panel[at], chrome[at]) << "the chrome at " << x << "," << y;
        }
    }
    EXPECT_GT(changed, 0u) << "the chrome showed no new page number";
    EXPECT_EQ(marks_kept, std::size_t{2} * kW) << "rows the toolkit left alone were sent again";

    // Another update over the chrome's rows, then a flashing turn.
    std::vector<std::uint16_t> marks(std::size_t{kW} * kH, kMark);
    r.fb.paint({}, [&](velmar_ui::fb::Paint& p) {
        p.rect_quantised(marks.data(), marks.size(), kW, 0, 0, kW, rows.top, velmar_ui::twotone::Quantise::Off);
        p.rect_quantised(marks.data(), marks.size(), kW, 0, rows.bottom, kW, kH - rows.bottom,
                         velmar_ui::twotone::Quantise::Off);
    });
    r.view.refresh = Refresh::pages(1);
    next();
    EXPECT_EQ(r.fb.sent().back().mode, 1u);
    const auto& frame = r.platform().frame();
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), panel)) << "the frame caught up with the glass";
}

TEST(PageTurn, PicturesFlashAndSoDoesThePageAfter) {
    PAGE_PATH_NEEDS_WORLD();
    const fs::path book = Shared::get().long_book;
    if (book.empty()) GTEST_SKIP() << "pandoc is needed";
    Reader r(book);
    // Turn until a page carries the picture.
    std::vector<std::string> lines;
    for (int i = 0; i < 40 && !r.surface.flash; ++i) {
        lines = said([&] {
            ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                                  r.counter, kW, kH, r.conf));
        });
    }
    ASSERT_TRUE(r.surface.flash) << "no page of the book carries its picture";
    EXPECT_NE(line_starting(lines, "page ").find(" ms to render and blit (flashed, image transition) (engine "),
              std::string::npos);
    EXPECT_EQ(r.fb.sent().back().mode, 1u);
    EXPECT_EQ(r.fb.sent().back().waveform, 2u);
    lines = said([&] {
        ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                              r.counter, kW, kH, r.conf));
    });
    EXPECT_FALSE(r.surface.flash);
    EXPECT_NE(line_starting(lines, "page ").find("(flashed, image transition)"), std::string::npos);
    EXPECT_EQ(r.fb.sent().back().mode, 1u);
}

TEST(PageTurn, AMoveTakesTheBarsDownAndClearsThePage) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    r.conf.bars = true;
    r.view.bars = true;
    r.view.panel = 3;
    r.view.slider_page = 4;
    r.view.popup = 3;
    r.view.ask = 0;
    r.view.note_card = view::NoteCard{};
    auto lines = said([&] {
        ASSERT_TRUE(app::turn(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, false,
                              r.counter, kW, kH, r.conf));
    });
    EXPECT_FALSE(r.conf.bars);
    EXPECT_FALSE(r.view.bars);
    EXPECT_EQ(r.view.panel, 0);
    EXPECT_FALSE(r.view.slider_page);
    EXPECT_EQ(r.view.popup, 2);
    EXPECT_EQ(r.view.ask, 255);
    EXPECT_FALSE(r.view.note_card);
    EXPECT_TRUE(app::bare(r.view));
}

TEST(PageJump, JumpsLogAndFlashAsTheirRulesSay) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    r.view.refresh = Refresh::pages(2);
    auto lines = said([&] {
        ASSERT_TRUE(app::go_to(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, 4,
                               r.counter, kW, kH));
    });
    EXPECT_EQ(line_starting(lines, "jumped"), "velmar-reader: jumped to page 4 of " + std::to_string(r.page_count()));
    EXPECT_EQ(r.fb.sent().back().mode, 0u) << "turn 1 of an interval of 2 is ordinary";
    ASSERT_TRUE(app::go_to(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, 2, r.counter,
                           kW, kH));
    EXPECT_EQ(r.fb.sent().back().mode, 1u) << "turn 2 flashes";
    EXPECT_FALSE(r.pages.stale);

    auto refused = app::go_to(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents, 9999,
                              r.counter, kW, kH);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text().rfind("the engine would not go to page 9999: ", 0), 0u);
    EXPECT_EQ(r.counter, 2u);
}

TEST(PlaceJump, AlwaysFlashesAndKeepsTheWayBack) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    ASSERT_TRUE(r.doc->go_to_page(5));
    const std::string fifth = r.doc->position().value().as_str();
    ASSERT_TRUE(r.doc->go_to_page(2));
    auto lines = said([&] {
        ASSERT_TRUE(app::go_to_position(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents,
                                        Place{Place::Position, fifth}, r.counter, kW, kH));
    });
    EXPECT_EQ(line_starting(lines, "went"), "velmar-reader: went to page 5 of " + std::to_string(r.page_count()));
    EXPECT_EQ(r.view.back_page, 2u);
    EXPECT_EQ(r.counter, 1u);
    EXPECT_EQ(r.fb.sent().back().mode, 1u);

    const std::size_t sent = r.fb.sent().size();
    lines = said([&] {
        ASSERT_TRUE(app::go_to_position(*r.doc, r.surface, r.fb, r.window(), r.platform(), r.pages, r.view, r.contents,
                                        Place{Place::Position, "/body/DocFragment[99]/nowhere"}, r.counter, kW, kH));
    });
    EXPECT_NE(line_starting(lines, "that place is not in this book any more ("), "");
    EXPECT_NE(line_starting(lines, "that place").find("; the page has not moved."), std::string::npos);
    EXPECT_EQ(r.view.place.page, 5u);
    EXPECT_EQ(r.view.back_page, 2u) << "a missing place keeps the way back";
    EXPECT_EQ(r.counter, 1u);
    ASSERT_EQ(r.fb.sent().size(), sent + 1) << "the same page is drawn again";
    EXPECT_EQ(r.fb.sent().back().mode, 1u);
}

TEST(Landing, AtThePositionTheLauncherAskedFor) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    ASSERT_TRUE(r.doc->go_to_page(3));
    const std::string third = r.doc->position().value().as_str();
    ASSERT_TRUE(r.doc->go_to_page(1));
    auto lines = said([&] { app::land_at_position(r.view, *r.doc, r.surface, r.contents, third); });
    EXPECT_EQ(line_starting(lines, "opened at"),
              "velmar-reader: opened at " + third + ", which is page 3 of " + std::to_string(r.page_count()));
    EXPECT_EQ(r.view.place.page, 3u);

    lines = said([&] { app::land_at_position(r.view, *r.doc, r.surface, r.contents, "/nowhere"); });
    const std::string refused =
        line_starting(lines, "the launcher asked for \"/nowhere\" and this book has no such place (");
    EXPECT_NE(refused, "");
    EXPECT_TRUE(refused.ends_with("); it is open where it was left instead."));
    EXPECT_EQ(r.page(), 3u);
}

TEST(Landing, OnTheScreenTheLauncherAskedFor) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "small.epub");
    const fs::path book = reader_test::books() / "small.epub";
    auto lines = said([&] { app::land_on(r.view, *r.doc, book, 0); });
    EXPECT_TRUE(lines.empty());
    r.view.dict_card = view::Lookup{};
    r.view.panel = 2;
    lines = said([&] { app::land_on(r.view, *r.doc, book, 2); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: opened to \"annotations\", as the launcher asked"});
    EXPECT_EQ(r.view.sheet, 2);
    EXPECT_EQ(r.view.panel, 0);
    EXPECT_FALSE(r.view.dict_card);
    lines = said([&] { app::land_on(r.view, *r.doc, book, 1); });
    EXPECT_EQ(line_starting(lines, "opened to"), "velmar-reader: opened to \"details\", as the launcher asked");
    EXPECT_TRUE(r.view.details_open());
    lines = said([&] { app::land_on(r.view, *r.doc, book, 3); });
    EXPECT_EQ(line_starting(lines, "opened to"), "velmar-reader: opened to \"stats\", as the launcher asked");
    EXPECT_FALSE(r.view.details_open());
    EXPECT_TRUE(r.view.stats_open);
}

TEST(OriginPosition, TakesTheOriginAndComesBack) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    ASSERT_TRUE(r.doc->go_to_page(4));
    const auto saved = r.doc->position().value();
    auto none = app::origin_position(*r.doc, 0, 2, saved);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(r.page(), 4u);
    auto origin = app::origin_position(*r.doc, 1, 2, saved);
    ASSERT_TRUE(origin);
    ASSERT_TRUE(*origin);
    EXPECT_EQ(r.doc->position_page(crengine::document::Position(**origin)).value(), 2u);
    EXPECT_EQ(r.page(), 4u);
    auto lost = app::origin_position(*r.doc, 1, 2, crengine::document::Position("/nowhere"));
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().text().rfind("could not restore the reading position: ", 0), 0u);
}

TEST(ContentsPage, HoldsTheCurrentChapter) {
    view::View v(kW, kH);
    const std::uint32_t rows = std::max<std::uint32_t>(v.geom().list_capacity(), 1);
    EXPECT_EQ(app::page_of_current(v), 0u) << "no contents";
    for (std::uint32_t i = 0; i < 3 * rows; ++i) v.toc.push_back({"c" + std::to_string(i), "", 1, 10 + i});
    v.place.page = 5;
    EXPECT_EQ(app::page_of_current(v), 0u) << "before the first chapter";
    v.place.page = 10 + 2 * rows + 3;  // entry 2 * rows + 3
    EXPECT_EQ(app::page_of_current(v), 2u);
    v.place.page = 10 + rows - 1;
    EXPECT_EQ(app::page_of_current(v), 0u);
}

}  // namespace
