// A book read by taps, as a user reads it: the real program on a
// reMarkable 2 testbed under the test display owner, the glass read back
// (its greys, its words through tesseract); glass_walk.h has the fingers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../coded_texts.h"
#include "../hard_books.h"
#include "../long_book.h"
#include "glass_walk.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
namespace glass = reader_test::glass;

using glass::H;
using glass::slurp;
using glass::W;
using reader_test::page_of;

class ReadingWalk : public glass::GlassWalk {
protected:
    // Starts the reader on a copy of a test book, with the variables given
    // on top of the world's.
    ::testing::AssertionResult open(const std::string& name, const e2e::Env& more = {}) {
        book = w.dir / ("book" + fs::path(name).extension().string());
        fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / name, book);
        return start_reader(more);
    }
    // The glass's words.
    std::string words(const std::string& name, const e2e::Ocr& how = {.psm = 11}) { return e2e::ocr(shot(name), how); }
    // The footer until it reads page `page`; false past the guard (the last
    // reading in seen).
    bool footer_shows(int page, std::string* seen = nullptr) {
        std::string f;
        const bool ok = orvell_testing::within(60s, [&] {
            return page_of(f = words("footer", {.region = e2e::Region{0, H - 130, W, 110}, .psm = 7})) == page;
        });
        if (seen) *seen = f;
        if (!ok) ADD_FAILURE() << "the footer read \"" << f << "\", not page " << page;
        return ok;
    }
    // The share of light pixels (above mid grey) in a box of the glass.
    double light_share(int x0, int y0, int x1, int y1) const {
        const auto g = owner->grey();
        std::size_t light = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) light += g[std::size_t(y) * W + std::size_t(x)] > 128;
        return all ? double(light) / double(all) : 0;
    }
};

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The bars come up with a tap in the middle of the page; the chapter button
// at the foot (47 rows high, 100 above the bottom) opens the contents.
constexpr int kMiddleX = W / 2, kMiddleY = H / 2;
constexpr int kChapterX = 230, kChapterY = H - 76;

// The contents sheet of a fresh open lists the engine's entries: the sheet
// is filled when the book is first learnt, not only after a relayout.
TEST_F(ReadingWalk, TheContentsOfAFreshOpenListTheBooksChapters) {
    ASSERT_TRUE(open("sample-calibre.epub"));
    ASSERT_TRUE(logged("15 entries in the table of contents")) << said();
    ASSERT_TRUE(tap_and_see(kMiddleX, kMiddleY)) << said();
    (void)shot("bars");
    ASSERT_TRUE(tap_and_see(kChapterX, kChapterY)) << said();
    const std::string seen = words("contents");
    EXPECT_FALSE(has(seen, "no table of contents")) << seen;
    EXPECT_TRUE(has(seen, "Chapter 1")) << seen;
    EXPECT_TRUE(has(seen, "Section 2.1")) << seen;
}

// The rows of the page that no bar, card or label covers, as the glass
// shows them: what says which page is on it.
std::vector<std::uint8_t> page_rows(const std::vector<std::uint8_t>& glass) {
    constexpr std::size_t from = 300, to = 1400;
    if (glass.size() < to * W) return {};
    return {glass.begin() + from * W, glass.begin() + to * W};
}

// Turns on the right third, the slider's |< button at the foot of the bars.
constexpr int kNextX = 1250, kNextY = 900;
constexpr int kStartEndX = 84, kStartEndY = H - 168;

// The |< button steps the preview back a page; a tap beside the card goes
// to the page it shows and puts it away; a page key puts it away too.
TEST_F(ReadingWalk, TheSlidersEndButtonPreviewGoesWhereItShowsAndCloses) {
    ASSERT_TRUE(tb.plug("page-turner")) << tb.error();
    ASSERT_TRUE(open("sample-calibre.epub"));
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 2, turn 1")) << said();
    const auto page2 = page_rows(owner->grey());
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 3, turn 2")) << said();
    const auto page3 = page_rows(owner->grey());
    ASSERT_NE(page2, page3);

    ASSERT_TRUE(tap_and_see(kMiddleX, kMiddleY)) << said();
    ASSERT_EQ(page_rows(owner->grey()), page3) << "the bars covered the page's middle";
    ASSERT_TRUE(tap_and_see(kStartEndX, kStartEndY)) << said();
    (void)shot("card-up");
    ASSERT_NE(page_rows(owner->grey()), page3) << "no card came up";
    // The card's border, in ink, at its left edge (3/5 of the width, centred).
    EXPECT_LT(grey((W - W * 3 / 5) / 2, 800), 64);

    // Beside the card, above the bars: the book goes to page 2, the card goes.
    ASSERT_TRUE(tap_and_see(W / 2, 150)) << said();
    (void)shot("card-released");
    EXPECT_TRUE(logged("jumped to page 2 of ")) << said();
    EXPECT_EQ(page_rows(owner->grey()), page2) << "the glass does not show page 2 alone";

    // Up again (the bars stayed), then a page key: the page turns to 3 and
    // the card is gone with the turn.
    ASSERT_TRUE(tap_and_see(kStartEndX, kStartEndY)) << said();
    ASSERT_NE(page_rows(owner->grey()), page2) << "no card came up the second time";
    const std::size_t before = owner->updates().size();
    ASSERT_TRUE(tb.send("page-turner", "volume-down")) << tb.error();
    ASSERT_TRUE(owner->wait_for_updates(before + 1, 30s)) << said();
    settled();
    (void)shot("card-after-key");
    EXPECT_EQ(page_rows(owner->grey()), page3) << "the page key left the card over page 3";
}

// Dark Mode from reader.conf: every turn, partial or flashing, keeps the
// page dark (white text on black), and each shows the next page.
TEST_F(ReadingWalk, DarkModeStaysDarkOverTurns) {
    std::ofstream(w.dir / "state" / "reader.conf") << "dark=on\n";
    ASSERT_TRUE(open("sample-calibre.epub"));
    // The cover is a picture, which keeps its own look: its frame is dark.
    EXPECT_LT(light_share(0, 0, W, 150), 0.1) << "the first frame is not dark";
    std::vector<std::uint8_t> last = page_rows(owner->grey());
    for (int turn = 1; turn <= 4; ++turn) {
        ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
        ASSERT_TRUE(logged("page " + std::to_string(turn + 1) + ", turn " + std::to_string(turn))) << said();
        const std::string name = "dark-turn" + std::to_string(turn);
        (void)shot(name);
        // White text on black: a light page is most of its pixels.
        EXPECT_LT(light_share(100, 300, W - 100, 1400), 0.3) << name << " is light";
        EXPECT_LT(light_share(0, 0, W, 200), 0.1) << name << "'s header band is light";
        EXPECT_LT(light_share(0, H - 200, W, H), 0.1) << name << "'s footer band is light";
        const auto now = page_rows(owner->grey());
        EXPECT_NE(now, last) << name << " shows the page before";
        last = now;
    }
}

// Every second turn flashes. A flashing bare turn after a plain one is sent
// only what changed around the page, the panel holding the rest already:
// the glass shows each page's own number on its footer and its own lines,
// and the page turned back to shows the lines it showed before.
TEST_F(ReadingWalk, FlashingTurnsAmongBareOnesShowEachPagesOwnNumber) {
    std::ofstream(w.dir / "state" / "reader.conf") << "refresh=2\n";
    ASSERT_TRUE(open("sample-calibre.epub"));
    ASSERT_TRUE(footer_shows(1));
    std::vector<std::vector<std::uint8_t>> rows;
    for (int page = 2; page <= 5; ++page) {
        const bool flashes = page % 2 == 1;
        const std::string line = "page " + std::to_string(page) + ", turn " + std::to_string(page - 1) + ", ";
        ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
        ASSERT_TRUE(logged(line)) << said();
        const std::string all = said();
        const auto at = all.rfind(line);
        const std::string said_line = all.substr(at, all.find('\n', at) - at);
        EXPECT_EQ(said_line.contains("(flashed, every 2 pages)"), flashes) << said_line;
        ASSERT_TRUE(footer_shows(page));
        rows.push_back(page_rows(owner->grey()));
        if (page > 2) {
            EXPECT_NE(rows.back(), rows[rows.size() - 2]) << "page " << page << " shows the lines before it";
        }
    }
    // Back from 5 to 4 (turn 5, plain), then the rows of page 4 as before.
    ASSERT_TRUE(tap_and_see(W - kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 4, turn 5, ")) << said();
    ASSERT_TRUE(footer_shows(4));
    EXPECT_EQ(page_rows(owner->grey()), rows[2]) << "page 4 shows other lines than it did";
}

// A PDF locked by a user password, made at test time by mutool and qpdf,
// ends the start with the engine's sentence: nothing on the glass (no
// blank page) and nothing in the engine's cache.
TEST_F(ReadingWalk, ALockedPdfIsRefusedWithItsSentenceAndNothingOnTheGlass) {
    if (!reader_test::make_hard_books(w.dir / "books")) GTEST_SKIP() << "mutool, qpdf and python3 make the books";
    book = w.dir / "books/locked.pdf";
    e2e::Env env;
    for (const auto& [k, v] : w.env())
        if (v) env.emplace_back(k, *v);
    env.emplace_back("ORVELL_DISPLAY_SOCKET", owner->socket_path().string());
    env.emplace_back("VELMAR_OPEN", book.string());
    for (const char* gone : {"VELMAR_START_PARKED", "ORVELL_SLATE_SESSION", "VELMAR_READER_NO_CACHE", "VELMAR_OPEN_TO"})
        ::unsetenv(gone);
    ASSERT_TRUE(reader.start({VELMAR_READER_PROGRAM}, env, log));
    ASSERT_TRUE(reader.wait(90s)) << said();
    ASSERT_TRUE(WIFEXITED(reader.status)) << said();
    EXPECT_EQ(WEXITSTATUS(reader.status), 1) << said();
    const auto lines = orvell_testing::unstamped(said());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "velmar-reader: " + book.string() + " would not open: cre_open_file_first: " +
                                reader_test::locked_sentence(book) + " (CRE_ERR_FORMAT, -4)");
    EXPECT_EQ(owner->updates().size(), 0u) << "the locked book put something on the glass";
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(w.dir / "state", ec))
        if (e.is_regular_file() && e.path().filename() != "fonts.manifest") {
            EXPECT_EQ(slurp(e.path()).find("locked.pdf"), std::string::npos) << e.path();
        }
}

// A CBZ whose second page is a PNG declaring 60,000 x 60,000 pixels: that
// page shows one line saying it could not be drawn and why, under its own
// number, and the next tap goes on to page 3.
TEST_F(ReadingWalk, APageTooLargeToDecodeSaysSoAndTheNextTapGoesOn) {
    if (!reader_test::make_hard_books(w.dir / "books")) GTEST_SKIP() << "mutool, qpdf and python3 make the books";
    book = w.dir / "books/huge-picture.cbz";
    ASSERT_TRUE(start_reader());
    ASSERT_TRUE(footer_shows(1));
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 2, turn 1, ")) << said();
    ASSERT_TRUE(footer_shows(2));
    EXPECT_TRUE(has(words("undrawn"), "This page could not be drawn: it is too large to decode.")) << words("undrawn");
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 3, turn 2, ")) << said();
    ASSERT_TRUE(footer_shows(3));
    EXPECT_FALSE(has(words("after"), "could not be drawn")) << words("after");
}

// The two PDFs 100,000 deep (testdata/books/make-deep-pdfs.py) ended the
// reading mode on MuPDF's stack. The one whose outline is that deep opens
// and turns.
TEST_F(ReadingWalk, APdfWhoseOutlineIsAHundredThousandDeepOpensAndTurns) {
    ASSERT_EQ(std::system(("python3 '" + std::string(ORVELL_TESTDATA) + "/books/make-deep-pdfs.py' '" +
                           (w.dir / "deep").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    book = w.dir / "deep/deep-outline.pdf";
    ASSERT_TRUE(start_reader());
    ASSERT_TRUE(footer_shows(1));
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 2, turn 1, ")) << said();
    ASSERT_TRUE(footer_shows(2));
    EXPECT_TRUE(has(words("outline-2"), "Page 2 of words")) << words("outline-2");
}

// In the one whose second page nests forms that deep, that page shows why
// it could not be drawn, under its own number, and the next tap goes on to
// page 3.
TEST_F(ReadingWalk, APageWhoseFormsNestTooDeepSaysSoAndTheNextTapGoesOn) {
    ASSERT_EQ(std::system(("python3 '" + std::string(ORVELL_TESTDATA) + "/books/make-deep-pdfs.py' '" +
                           (w.dir / "deep").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    book = w.dir / "deep/deep-forms.pdf";
    ASSERT_TRUE(start_reader());
    ASSERT_TRUE(footer_shows(1));
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 2, turn 1, ")) << said();
    ASSERT_TRUE(footer_shows(2));
    EXPECT_TRUE(has(words("undrawn"), "This page could not be drawn: it is damaged.")) << words("undrawn");
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 3, turn 2, ")) << said();
    ASSERT_TRUE(footer_shows(3));
    EXPECT_TRUE(has(words("after"), "Page 3 of words")) << words("after");
}

// calibre's MOBI of short chapters (3,000 unless told) whose numbered
// contents list comes first, made at `book` by ebook-convert from an HTML
// file in dir; whether it was made.
bool make_long_contents_mobi(const fs::path& dir, const fs::path& book, int chapters = 3000) {
    std::string html =
        "<html><head><meta charset=\"utf-8\"/><title>Short Chapters</title></head><body>\n"
        "<h1>Contents</h1>\n<ol>\n";
    for (int c = 1; c <= chapters; ++c)
        html += "<li><a href=\"#c" + std::to_string(c) + "\">Chapter " + std::to_string(c) + "</a></li>\n";
    html += "</ol>\n";
    for (int c = 1; c <= chapters; ++c)
        html += "<h2 id=\"c" + std::to_string(c) + "\">Chapter " + std::to_string(c) +
                "</h2><p>Short text of chapter " + std::to_string(c) + ", a line or two.</p>\n";
    html += "</body></html>\n";
    std::ofstream(dir / "chapters.html") << html;
    return orvell_testing::run("ebook-convert " + orvell_testing::sh((dir / "chapters.html").string()) + " " +
                               orvell_testing::sh(book.string()) + " >/dev/null 2>&1")
        .has_value();
}

// That MOBI, read from page 2 to page 3, closed and opened again: the
// reader shows page 3 and its lines, not a page further into the list.
TEST_F(ReadingWalk, ABookOpeningWithALongContentsListOpensAgainOnThePageLeft) {
    if (!orvell_testing::have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert makes the book";
    book = w.dir / "book.mobi";
    ASSERT_TRUE(make_long_contents_mobi(w.dir.path, book));
    ASSERT_TRUE(start_reader());
    std::string seen;
    ASSERT_TRUE(footer_shows(1));
    for (int page = 2; page <= 3; ++page) {
        ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
        ASSERT_TRUE(logged("page " + std::to_string(page) + ", turn ")) << said();
    }
    ASSERT_TRUE(footer_shows(3));
    const auto rows = page_rows(owner->grey());
    reader.signal(SIGTERM);
    ASSERT_TRUE(reader.wait(60s)) << said();
    ASSERT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << said();

    log = w.dir / "reader-again.log";
    ASSERT_TRUE(start_reader());
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    EXPECT_TRUE(footer_shows(3, &seen));
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows(owner->grey()) == rows; }, 200ms))
        << "the reopened book shows other lines than page 3 showed (footer \"" << seen << "\")";
}

// The files a reading keeps (its state and its data), each with its bytes;
// the log and the engine's cache, which a start writes for itself, left out.
std::map<fs::path, std::string> kept_files(const fs::path& dir) {
    std::map<fs::path, std::string> out;
    for (const char* folder : {"state", "readerdata", "notes"}) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir / folder, ec)) {
            if (!e.is_regular_file()) continue;
            const fs::path rel = e.path().lexically_relative(dir);
            if (rel.string().find("doccache") != std::string::npos) continue;
            out[rel] = slurp(e.path());
        }
    }
    return out;
}

// A stop that comes during the start of such a MOBI is taken in the step it
// comes in, not after the start: in the open (the ready file is written
// before it) or while its contents are read (each entry placed on its
// page, 6,000 of them, seconds on a busy machine). The
// reader ends with status 0, and the book's place, Home's record and the
// sleep face say what the reading before left: page 3, its share of the
// book.
TEST_F(ReadingWalk, AStopDuringALongBooksStartIsTakenThereKeepingThePageLeft) {
    if (!orvell_testing::have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert makes the book";
    book = w.dir / "book.mobi";
    ASSERT_TRUE(make_long_contents_mobi(w.dir.path, book, 6000));
    ASSERT_TRUE(start_reader());
    // Read once the contents are placed (as above), so the stops below
    // come to a book with a page saved.
    ASSERT_TRUE(logged("entries in the table of contents", 300s)) << said();
    for (int page = 2; page <= 3; ++page) {
        ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
        ASSERT_TRUE(logged("page " + std::to_string(page) + ", turn ")) << said();
    }
    reader.signal(SIGTERM);
    ASSERT_TRUE(reader.wait(60s)) << said();
    ASSERT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << said();
    const auto saved = kept_files(w.dir.path);
    ASSERT_FALSE(saved.empty());

    const fs::path ready = w.dir / "ready";
    struct Moment {
        std::string name;
        std::function<bool()> came;        // the start is in its step
        std::vector<std::string> answers;  // what the reader may say it stopped in
    };
    const std::vector<Moment> moments = {
        {"the open",
         [&] { return fs::exists(ready); },
         {"velmar-reader: asked to stop while the book was being opened: closing with nothing drawn",
          "velmar-reader: asked to stop before the book's pages were counted"}},
        // The count's line is said just before the contents are read, in
        // steps between the loop's turns: the stop is taken in a step or
        // at the turn between two.
        {"the contents",
         [&] { return has(said(), book.string() + " laid out to "); },
         {"velmar-reader: asked to stop while the table of contents was being read",
          "velmar-reader: asked to stop; saving the page"}},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE("a stop during " + m.name);
        log = w.dir / ("reader-" + m.name + ".log");
        std::error_code ec;
        fs::remove(ready, ec);
        ASSERT_TRUE(launch_reader({{"VELMAR_APP_READY_FILE", ready.string()}}));
        ASSERT_TRUE(orvell_testing::within(120s, m.came)) << said();
        reader.signal(SIGTERM);
        ASSERT_TRUE(reader.wait(60s)) << said();
        const std::string again = said();
        EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << again;
        EXPECT_TRUE(std::any_of(m.answers.begin(), m.answers.end(), [&](const auto& a) { return has(again, a); }))
            << again;
        EXPECT_FALSE(has(again, "entries in the table of contents")) << "the contents were read to their end:\n"
                                                                     << again;
        if (m.name == "the open") {
            EXPECT_FALSE(has(again, "asked to stop; saving the page")) << "the stop waited for the loop:\n" << again;
        }
        // What the leave wrote is what was there: the same page, the same
        // share; before the count nothing at all.
        const auto now = kept_files(w.dir.path);
        for (const auto& [path, bytes] : saved) {
            const auto it = now.find(path);
            if (it == now.end()) {
                ADD_FAILURE() << path << " is gone";
                continue;
            }
            EXPECT_EQ(it->second, bytes) << path << " changed";
        }
        for (const auto& [path, bytes] : now)
            if (!saved.contains(path)) ADD_FAILURE() << path << " is new:\n" << bytes;
        if (HasFailure()) return;
    }
}

// The search icon at the foot of the bars; the first remembered search of
// the search sheet.
constexpr int kSearchX = 1313, kSearchY = 1797;
constexpr int kRecentX = 400, kRecentY = 426;

// A remembered search run again with the orientation fixed (so the loop
// would otherwise wait a minute between its slices): it runs to its end on
// its own, its matches counted on the sheet and listed there.
TEST_F(ReadingWalk, ASearchRunsToItsEndWithTheOrientationFixed) {
    std::ofstream(w.dir / "state" / "reader.conf") << "rotate=portrait\nrecent-search=engine\n";
    ASSERT_TRUE(open("sample-calibre.epub"));
    ASSERT_TRUE(tap_and_see(kMiddleX, kMiddleY)) << said();
    ASSERT_TRUE(tap_and_see(kSearchX, kSearchY)) << said();
    ASSERT_TRUE(words("search-sheet").find("engine") != std::string::npos) << said();
    (void)tap(kRecentX, kRecentY);
    // No touch, key or timer comes after the tap: the search ends by itself.
    const std::string done = "velmar-reader: \"engine\": ";
    ASSERT_TRUE(logged(done, 90s)) << said();
    const std::string all = said();
    const std::string line = all.substr(all.find(done) + done.size());
    const std::string count = line.substr(0, line.find(' '));
    ASSERT_GT(std::stoi(count), 24) << "one slice holds them all: " << line;
    settled();
    // The first page of results: the first matches, under their chapters.
    const std::string seen = words("search-done");
    EXPECT_TRUE(has(seen, "CHAPTER 1")) << seen;
    EXPECT_TRUE(has(seen, "SECTION 1.1")) << seen;
    EXPECT_TRUE(has(seen, "Panel chapter silver engine")) << seen;
}

// The gear at the top of the bars opens the settings.
constexpr int kGearX = 1243, kGearY = 106;
// The Dark Mode row's box on the settings' first page.
constexpr int kDarkBoxX = 1178, kDarkBoxY = 1155;

// Dark Mode switched on in the open settings: the whole glass turns, the
// sheet with the page, not only the row's box.
TEST_F(ReadingWalk, SwitchingDarkModeOnTurnsTheOpenSettingsDark) {
    ASSERT_TRUE(open("sample-calibre.epub"));
    ASSERT_TRUE(tap_and_see(kMiddleX, kMiddleY)) << said();
    ASSERT_TRUE(tap_and_see(kGearX, kGearY)) << said();
    const std::string seen = words("settings");
    ASSERT_TRUE(has(seen, "Dark Mode")) << seen;
    EXPECT_GT(light_share(0, 0, W, H), 0.7) << "the settings are not light before";

    ASSERT_TRUE(tap_and_see(kDarkBoxX, kDarkBoxY)) << said();
    ASSERT_TRUE(logged("Dark Mode on")) << said();
    // The sheet itself, well away from the row's box, and the glass as a
    // whole: dark, with its words still there in white.
    EXPECT_LT(light_share(100, 300, W - 100, 1000), 0.3) << "the sheet above the row stayed light";
    EXPECT_LT(light_share(0, 1300, W, H), 0.3) << "the sheet below the row stayed light";
    const std::string dark = words("settings-dark", {.dark = true, .psm = 11});
    EXPECT_TRUE(has(dark, "Reading settings")) << dark;
    EXPECT_TRUE(has(dark, "Dark Mode")) << dark;
}

// A progress-sync account whose server stalls: the pull's helper says it
// has begun, then answers nothing for a minute.
e2e::Env stalled_sync(const fs::path& dir) {
    fs::create_directories(dir / "sync");
    std::ofstream(dir / "sync" / "sync.conf") << "sync=on\nserver=https://sync.test\nusername=reader\nuserkey=k\n";
    const fs::path helper = dir / "velmar-sync";
    std::ofstream(helper) << "#!/bin/sh\n"
                             "[ \"$1\" = pull ] || exit 1\n"
                             "touch '"
                          << (dir / "pulling").string()
                          << "'\n"
                             "sleep 60\n"
                             "touch '"
                          << (dir / "answered").string()
                          << "'\n"
                             "printf 'status\\t200\\nbody\\t{}\\n'\n";
    fs::permissions(helper, fs::perms::owner_all);
    return {{"VELMAR_SYNC_DIR", (dir / "sync").string()},
            {"VELMAR_SYNC", helper.string()},
            {"VELMAR_SYNC_RUN_DIR", (dir / "sync-run").string()}};
}

// A stop while the open's pull waits on a stalled server ends the reader in
// the stop's time, with the page saved; the helper goes with it.
TEST_F(ReadingWalk, AStopWhileTheServerStallsEndsTheReaderAtOnce) {
    ASSERT_TRUE(open("small.epub", stalled_sync(w.dir.path)));
    ASSERT_TRUE(orvell_testing::within(90s, [&] { return fs::exists(w.dir / "pulling"); })) << said();
    reader.signal(SIGTERM);
    // The helper's own limit is a minute, its answer a minute away.
    ASSERT_TRUE(reader.wait(30s)) << "the stop waited for the server:\n" << said();
    ASSERT_TRUE(WIFEXITED(reader.status)) << said();
    EXPECT_EQ(WEXITSTATUS(reader.status), 0) << said();
    EXPECT_TRUE(has(said(), "velmar-reader: sync: the pull is given up (")) << said();
    EXPECT_TRUE(has(said(), "velmar-reader: asked to stop; saving the page and closing the book.")) << said();
    EXPECT_FALSE(fs::exists(w.dir / "answered")) << "the helper ran on after the reader";
}

// A tap while the pull waits gives the pull up and turns the page: the book
// is read from where it stands.
TEST_F(ReadingWalk, ATapWhileTheServerStallsTurnsThePage) {
    ASSERT_TRUE(open("sample-calibre.epub", stalled_sync(w.dir.path)));
    ASSERT_TRUE(orvell_testing::within(90s, [&] { return fs::exists(w.dir / "pulling"); })) << said();
    const auto first = page_rows(owner->grey());
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("velmar-reader: sync: the pull is given up (the device was touched)")) << said();
    ASSERT_TRUE(logged("page 2, turn 1")) << said();
    (void)shot("after-stalled-pull");
    EXPECT_NE(page_rows(owner->grey()), first) << "the glass still shows the first page";
    EXPECT_FALSE(fs::exists(w.dir / "answered"));
}

// A server whose record of the book comes from a device with a name made to
// mislead: an override that turns what follows, a bell, 300 characters.
TEST_F(ReadingWalk, APeersNameOnTheQuestionHidesNothingAndLeavesItsEnd) {
    fs::create_directories(w.dir / "sync");
    std::ofstream(w.dir / "sync" / "sync.conf") << "sync=on\nserver=https://sync.test\nusername=reader\nuserkey=k\n";
    const fs::path helper = w.dir / "velmar-sync";
    std::ofstream(helper) << "#!/bin/sh\n"
                             "[ \"$1\" = pull ] || exit 1\n"
                             "printf 'status\\t200\\nbody\\t{\"document\":\"d\",\"progress\":"
                             "\"/body/DocFragment[5]/body/section/p/text().0\",\"percentage\":0.9,"
                             "\"device\":\"Desk\\\\u202etxt.exe\\\\u0007"
                          << std::string(300, 'W') << "\",\"device_id\":\"dev-2\",\"timestamp\":1700000000}\\n'\n";
    fs::permissions(helper, fs::perms::owner_all);
    ASSERT_TRUE(open("small.epub", {{"VELMAR_SYNC_DIR", (w.dir / "sync").string()},
                                    {"VELMAR_SYNC", helper.string()},
                                    {"VELMAR_SYNC_RUN_DIR", (w.dir / "sync-run").string()}}));
    ASSERT_TRUE(logged(": Ahead")) << said();
    settled();
    const std::string seen = words("question", {.psm = 6});
    EXPECT_TRUE(has(seen, "Continue from page")) << seen;
    EXPECT_TRUE(has(seen, "U+202E")) << seen;
    // The end of the question, and its answers, on the card.
    EXPECT_TRUE(has(seen, "leaves this book where it is")) << seen;
}

// A StarDict dictionary of the sample book's words, each defined so its
// card is known: "<word> in the test dictionary".
void write_dictionary(const fs::path& folder) {
    const std::vector<std::string> words = {"autumn",  "bridge",  "candle", "chapter", "distant", "engine",
                                            "garden",  "harbour", "hollow", "lantern", "letters", "meadow",
                                            "morning", "orchard", "panel",  "quiet",   "reading", "river",
                                            "silver",  "stone",   "valley", "whisper", "window"};
    fs::create_directories(folder);
    std::string dict, idx;
    for (const auto& word : words) {
        const std::string body = word + " in the test dictionary";
        idx += word;
        idx += '\0';
        for (std::uint32_t v : {static_cast<std::uint32_t>(dict.size()), static_cast<std::uint32_t>(body.size())})
            for (int i = 3; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
        dict += body;
    }
    std::ofstream(folder / "d.ifo") << "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" << words.size()
                                    << "\nidxfilesize=" << idx.size()
                                    << "\nsametypesequence=m\nbookname=Test English\nlang=en\n";
    std::ofstream(folder / "d.idx", std::ios::binary) << idx;
    std::ofstream(folder / "d.dict", std::ios::binary) << dict;
}

// A finger held 1.2 s at a window point of the reMarkable 2 (whose touch y
// runs against the panel's), then lifted.
bool hold(orvell_testbed::Testbed& tb, const fs::path& file, int x, int y) {
    std::ofstream out(file);
    out << "# EVEMU 1.3\n"
        << "E: 0.100000 0003 002f 0\nE: 0.100000 0003 0039 71\n"
        << "E: 0.100000 0003 0035 " << x << "\nE: 0.100000 0003 0036 " << (H - 1 - y) << "\n"
        << "E: 0.100000 0000 0000 0\n"
        << "E: 1.300000 0003 0039 -1\nE: 1.300000 0000 0000 0\n";
    out.close();
    return tb.send("touch", file.string());
}

// A word held in the lower part of a page: its card goes to the upper part,
// where it covers neither the word nor its handles, and the selection's
// menu reads its labels whole.
TEST_F(ReadingWalk, AWordHeldLowDownKeepsInSightAboveItsCard) {
    write_dictionary(w.dir / "dict");
    ASSERT_TRUE(open("sample-calibre.epub", {{"VELMAR_READER_DICT", (w.dir / "dict").string()},
                                             {"VELMAR_READER_DICTS", (w.dir / "card-dict").string()}}));
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 3, turn 2")) << said();
    // A line of text in the lower third of page 3.
    constexpr int kWordX = 560, kWordY = 1445;
    const e2e::Ocr line{.region = e2e::Region{60, kWordY - 40, W - 120, 80}, .psm = 7};
    const std::string before = words("held-before", line);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return said(); })) << said();
    const std::size_t shown = owner->updates().size();
    ASSERT_TRUE(hold(tb, w.dir / "hold.events", kWordX, kWordY)) << tb.error();
    ASSERT_TRUE(owner->wait_for_updates(shown + 1, 30s)) << said();
    settled();
    (void)shot("held");
    // The card in the upper part: its definition there, and the line held
    // still readable where it was.
    const std::string card = words("held-card", {.region = e2e::Region{31, 31, W - 62, 647}, .psm = 6});
    EXPECT_TRUE(has(card, "in the test dictionary")) << card;
    const std::string after = words("held-line", line);
    std::size_t kept = 0;
    for (std::istringstream in(before); in;) {
        std::string word;
        if (in >> word && word.size() > 3 && has(after, word)) ++kept;
    }
    EXPECT_GE(kept, 3u) << "the held line is covered:\nbefore: " << before << "\nafter: " << after;
    // The selection's menu: "Add Note" whole.
    const std::string menu = words("held-menu");
    EXPECT_TRUE(has(menu, "Add Note")) << menu;
}

// The reader under a launcher, as the session starts it: a shell named
// "slate-session" (the launcher the reader looks for above itself) that
// waits for the reader's end, with the reader's output in session.log.
struct Session {
    pid_t shell = -1;
    pid_t reader = 0;
    int status = -1;

    bool start(const fs::path& dir, const e2e::Env& env) {
        const fs::path session = dir / "slate-session";
        fs::create_symlink("/bin/sh", session);
        // The reader tells its launcher of a park with a SIGUSR1.
        const std::string script =
            "trap 'echo told >> \"$0.told\"' USR1\n"
            "\"$@\" 2> \"$0.log\" & echo $! > \"$0.pid\"\n"
            "pid=$!\n"
            "while kill -0 $pid 2>/dev/null; do wait $pid; st=$?; done\n"
            "exit $st\n";
        // Everything the child needs is made before the fork.
        e2e::Exec exec({session.string(), "-c", script, (dir / "session").string(), VELMAR_READER_PROGRAM}, env);
        shell = ::fork();
        if (shell < 0) return false;
        if (shell == 0) exec.run();
        orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                std::ifstream pid(dir / "session.pid");
                if (!(pid >> reader)) reader = 0;
                return reader != 0;
            },
            20ms);
        return reader != 0;
    }
    ~Session() {
        if (shell > 0) {
            if (reader > 0) ::kill(reader, SIGKILL);
            ::waitpid(shell, &status, 0);
        }
    }
};

// A sleep (the session's SIGUSR1) with the slider's preview card up: the
// park puts the card away, and the wake shows the page alone.
TEST_F(ReadingWalk, ASleepPutsTheSlidersPreviewAway) {
    book = w.dir / "book.epub";
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / "sample-calibre.epub", book);
    log = w.dir / "session.log";
    e2e::Env env;
    for (const auto& [k, v] : w.env())
        if (v) env.emplace_back(k, *v);
    env.insert(env.end(), {{"ORVELL_DISPLAY_SOCKET", owner->socket_path().string()},
                           {"VELMAR_OPEN", book.string()},
                           {"VELMAR_PANEL_FILE", (w.dir / "panel").string()},
                           {"VELMAR_OPEN_FILE", (w.dir / "open").string()},
                           {"VELMAR_POWER_INHIBIT_FILE", (w.dir / "nosuspend").string()},
                           {"ORVELL_SLATE_SESSION", "1"},
                           {"VELMAR_ORIENTATION_FILE", (w.dir / "orientation").string()}});
    ASSERT_TRUE(watch_idle(env));
    ::unsetenv("VELMAR_START_PARKED");
    Session session;
    ASSERT_TRUE(session.start(w.dir.path, env)) << said();
    ASSERT_TRUE(owner->wait_for_updates(1, 90s)) << said();
    ASSERT_TRUE(logged("this reader can park")) << said();
    ASSERT_TRUE(logged("face: after the first frame")) << said();
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 2, turn 1")) << said();
    const auto page2 = page_rows(owner->grey());
    ASSERT_TRUE(tap_and_see(kMiddleX, kMiddleY)) << said();
    ASSERT_TRUE(tap_and_see(kStartEndX, kStartEndY)) << said();
    ASSERT_NE(page_rows(owner->grey()), page2) << "no card came up";

    ASSERT_EQ(::kill(session.reader, SIGUSR1), 0);
    ASSERT_TRUE(logged("velmar-reader: the park went: ")) << said();
    const std::size_t before_wake = owner->updates().size();
    ASSERT_EQ(::kill(session.reader, SIGUSR2), 0);
    ASSERT_TRUE(owner->wait_for_updates(before_wake + 1, 30s)) << said();
    ASSERT_TRUE(logged("velmar-reader: back on page 2 of ")) << said();
    settled();
    (void)shot("woken");
    EXPECT_EQ(page_rows(owner->grey()), page2) << "the card outlived the sleep";
    EXPECT_TRUE(has(said(), "this page is the wake's frame, rendered again")) << said();
    ASSERT_EQ(::kill(session.reader, SIGTERM), 0);
    ASSERT_EQ(::waitpid(session.shell, &session.status, 0), session.shell);
    session.shell = -1;
    ASSERT_TRUE(WIFEXITED(session.status));
    EXPECT_EQ(WEXITSTATUS(session.status), 0) << said();
}

// A plain text in a code page or in marked UTF-16, made by iconv, or of
// 10 MB on one line, opened by the reading mode: the log says which
// encoding was taken, and the first page on the glass reads as the text's
// own words in its language (not the replacement marks of bytes read in the
// wrong encoding).
class TextWalk : public ReadingWalk, public ::testing::WithParamInterface<reader_test::CodedText> {};

TEST_P(TextWalk, TheFirstPageShowsTheTextsOwnWords) {
    const reader_test::CodedText& c = GetParam();
    if (*c.iconv && !e2e::have("iconv")) GTEST_SKIP() << "iconv makes the text";
    if (!reader_test::can_read(c)) GTEST_SKIP() << "tesseract's " << c.lang << " model reads the page";
    const auto made = reader_test::make_coded_text(w.dir.path, c);
    ASSERT_TRUE(made) << "iconv would not make " << c.file;
    book = *made;
    ASSERT_TRUE(start_reader());
    EXPECT_TRUE(logged(reader_test::taken_line(c))) << said();
    ASSERT_TRUE(footer_shows(1));
    std::string seen, missing;
    EXPECT_TRUE(orvell_testing::within(60s,
                                       [&] {
                                           seen = words(
                                               std::string("text-") + c.name,
                                               {.region = e2e::Region{0, 150, W, H - 300}, .psm = 6, .lang = c.lang});
                                           return (missing = reader_test::missing_from(seen, c)).empty();
                                       }))
        << "the first page lacks:\n"
        << missing << "it read:\n"
        << seen;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextWalk, ::testing::ValuesIn(reader_test::coded_texts()),
                         [](const auto& info) { return std::string(info.param.name); });

// The text lines of the glass's page rows: the runs of rows that hold ink.
int text_lines(const std::vector<std::uint8_t>& rows) {
    int lines = 0, run = 0;
    for (std::size_t y = 0; (y + 1) * std::size_t(W) <= rows.size(); ++y) {
        const auto row = rows.begin() + std::ptrdiff_t(y * std::size_t(W));
        if (std::any_of(row, row + W, [](std::uint8_t g) { return g < 128; })) {
            ++run;
        } else {
            lines += run >= 4;
            run = 0;
        }
    }
    return lines + (run >= 4);
}

// The font size step a pinch chose, as the log says it: the first or the
// last said.
int pinched_step(const std::string& log, bool last = true) {
    const auto at = last ? log.rfind("is font size step ") : log.find("is font size step ");
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 18);
}

// Two fingers on the reMarkable 2's glass (points of the session's window,
// 1264 wide): a slow pinch out in the page's middle third, the second finger
// landing a quarter second after the first and lifting well before it, then
// a quick one back whose first finger lifts well before the second. Each
// changes the type's size alone, two steps each way and no more: no long
// press (the fingers stay still longer than a hold), tap, turn or bars;
// fewer lines on the page while it is larger, and page 2's lines again once
// it is back. A finger held alone still selects its word.
TEST_F(ReadingWalk, APinchChangesTheSizeAloneAndAHeldFingerStillSelectsItsWord) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    book = reader_test::long_book(w.dir.path, 2);
    ASSERT_FALSE(book.empty());
    ASSERT_TRUE(start_reader());
    ASSERT_TRUE(tap_and_see(kNextX, kNextY)) << said();
    ASSERT_TRUE(logged("page 2, turn 1")) << said();
    const auto before = page_rows(owner->grey());
    const int lines_before = text_lines(before);
    ASSERT_GT(lines_before, 10);
    constexpr const char* kStep = "is font size step ";
    constexpr const char* kRelaid = "velmar-reader: laid out again at ";
    const auto steps_said = [&] { return int(orvell_testing::count(said(), kStep)); };
    // A pinch that makes `steps` size steps (a line each): done once the
    // relayout its last step began has ended, which its own line after that
    // step's says (a relayout of an earlier step may end before it or be
    // begun again by it, so no count of relayout lines tells), and the
    // reader is at rest. The step it ended on, or -1.
    const auto pinch = [&](const std::string& fingers, const char* what, int steps) {
        SCOPED_TRACE(what);
        const int had = steps_said();
        const auto sent = stroke(fingers, 540, 900);
        if (!sent) return -1;
        if (!orvell_testing::within(60s, [&] { return steps_said() >= had + steps; })) {
            ADD_FAILURE() << "the pinch made " << steps_said() - had << " size step(s), not " << steps << ":\n"
                          << said();
            return -1;
        }
        const std::size_t last = said().rfind(kStep);
        if (!orvell_testing::within(60s, [&] { return said().find(kRelaid, last) != std::string::npos; })) {
            ADD_FAILURE() << "the relayout of the pinch's last size never ended:\n" << said();
            return -1;
        }
        EXPECT_TRUE(owner->wait_for_updates(*sent + 1, 30s)) << said();
        if (!settled()) return -1;
        EXPECT_EQ(steps_said(), had + steps) << said();
        return std::atoi(said().c_str() + said().rfind(kStep) + std::strlen(kStep));
    };
    const int grown = pinch("485,810;470,810@0,1.5|785,810;800,810@0.25,1.1", "out", 2);
    ASSERT_GE(grown, 0);
    // The out's first step (the first the log names) is one above the size
    // the page had.
    const int had = pinched_step(said(), false) - 1;
    EXPECT_EQ(grown, had + 2) << said();
    EXPECT_LT(text_lines(page_rows(owner->grey())), lines_before) << "the pinch out left as many lines";
    ASSERT_EQ(pinch("470,810;490,810@0,0.3|800,810;780,810@0,0.8", "back", 2), had)
        << "the pinch back did not bring the size back:\n"
        << said();
    EXPECT_EQ(page_rows(owner->grey()), before) << "with the size back the glass shows other lines than page 2";
    EXPECT_FALSE(has(words("pinched"), "Highlight"));

    // Everything the pinches made is in the log before the held finger is
    // sent: the reader was at rest.
    const std::string pinches = said();
    const auto held = stroke("690,700@0,1.4", 766, 777);
    ASSERT_TRUE(held && owner->wait_for_updates(*held + 1, 30s) && settled()) << said();
    const std::string all = said();
    const std::string hold = all.substr(pinches.size());
    static const std::regex selected(R"re(a long press at \d+,\d+: "([a-z]+)", 1 line\(s\))re");
    std::smatch word;
    ASSERT_TRUE(std::regex_search(hold, word, selected)) << "the held finger selected no word:\n" << hold;
    EXPECT_TRUE(has(" amber basil cedar delta ember fable garnet harbor ivory juniper kestrel lantern meadow nectar "
                    "orchid pepper quartz raven saffron thistle umber velvet willow yarrow zephyr ",
                    " " + word[1].str() + " "))
        << word[1];
    EXPECT_TRUE(has(words("held"), "Highlight"));
    for (const char* none : {"a long press at", "the middle third: the bars are", "page 3, turn", "page 1, turn"})
        EXPECT_FALSE(has(pinches, none)) << "a pinch made \"" << none << "\":\n" << pinches;
    EXPECT_EQ(steps_said(), 4) << all;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
