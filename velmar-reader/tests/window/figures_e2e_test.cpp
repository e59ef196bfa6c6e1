// The figures the reader's pages show, read off the glass as a user reads
// them: the real program on a reMarkable 2 testbed under the test display
// owner, a reading record seeded in reader.conf, a book whose author is
// known, fingers written from window points (testdata/devices/generate.py)
// and the glass read back (its words through tesseract, its greys).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "glass_walk.h"
#include "orvell_records/speed.h"
#include "orvell_records/store.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
namespace glass = reader_test::glass;
using glass::H;
using glass::W;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Words of a line of the glass, blanks and line ends cut.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    while (!s.empty() && (s.front() == '\n' || s.front() == ' ')) s.erase(s.begin());
    return s;
}

// A book of Edda Marsh's: a title page, then chapters of one-line
// paragraphs whose words say where they stand ("Chapter 2 paragraph 7 ..."),
// so a page starts with a paragraph whatever the type.
bool make_book(const fs::path& book) {
    const fs::path md = book.parent_path() / "figures.md";
    std::ofstream out(md);
    out << "---\ntitle: Harbour Lights\nauthor: Edda Marsh\nlang: en\n---\n\n";
    for (int c = 1; c <= 3; ++c) {
        out << "# Chapter " << c << "\n\n";
        for (int p = 1; p <= 80; ++p) out << "Chapter " << c << " paragraph " << p << " of the harbour.\n\n";
    }
    out.close();
    return orvell_testing::run("pandoc --quiet '" + md.string() + "' -o '" + book.string() + "'").has_value();
}

class Figures : public glass::GlassWalk {
protected:
    void SetUp() override {
        GlassWalk::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!e2e::have("pandoc")) GTEST_SKIP() << "pandoc is needed to make the book";
        book = w.dir / "harbour.epub";
        ASSERT_TRUE(make_book(book));
        // The record of every book read on this device: two hours over four
        // books, two of them finished; and the book's own, written by the
        // store as the reader writes it at a leave: half an hour, 30 pages in
        // two sittings, so its figures and the whole record's differ.
        std::ofstream(w.dir / "state" / "reader.conf") << "read-seconds=7200\nbooks-read=4\nbooks-finished=2\n";
        fs::create_directories(w.dir / "readerdata");
        orvell_records::store::save_speed_in(w.dir / "readerdata", book.string(),
                                             orvell_records::speed::Speed{30, 1800, 2, false});
        ASSERT_EQ(orvell_records::store::load_speed_in(w.dir / "readerdata", book.string()).seconds, 1800u);
    }
    ::testing::AssertionResult open() { return start_reader(); }

    // The words of one box of the glass, read as one line.
    std::string line(const std::string& name, int x, int y, int width, int height, int psm = 7) {
        return trimmed(e2e::ocr(shot(name), {.region = e2e::Region{x, y, width, height}, .psm = psm}));
    }
    // The rows of the page that no bar covers.
    std::vector<std::uint8_t> page_rows() const {
        const auto glass = owner->grey();
        constexpr std::size_t from = 300, to = 1400;
        if (glass.size() < to * W) return {};
        return {glass.begin() + from * W, glass.begin() + to * W};
    }
    // The book details page by taps: the bars, the toolbar's more button,
    // "View Details".
    ::testing::AssertionResult to_details() {
        if (!tap_and_see(W / 2, H / 2)) return ::testing::AssertionFailure() << "no bars:\n" << said();
        if (!tap_and_see(kMoreX, kMoreY)) return ::testing::AssertionFailure() << "no more menu:\n" << said();
        if (!tap_and_see(kViewDetailsX, kViewDetailsY))
            return ::testing::AssertionFailure() << "no details page:\n" << said();
        return ::testing::AssertionSuccess();
    }

    // The toolbar's more button (65 from the right, 90 x 88 at y 64), the
    // first row of its menu (396 wide, 10 from the right edge at most, rows
    // from y 165), the details page's more disc (632, 258 on the card, 25
    // in from the window), the statistics page's close cross (W - 132, 31,
    // 100 square), the toolbar's Aa button (247 from the right) and the
    // font size's plus (the Aa card from y 159, the row 149 into it, the
    // plus 135 from the right).
    static constexpr int kMoreX = W - 65, kMoreY = 108;
    static constexpr int kViewDetailsX = W - 10 - 396 + 200, kViewDetailsY = 213;
    static constexpr int kDetailsMoreX = 25 + 632 + 28, kDetailsMoreY = 25 + 258 + 28;
    static constexpr int kStatsCloseX = W - 132 + 50, kStatsCloseY = 31 + 50;
    static constexpr int kAaX = W - 247, kAaY = 108;
    static constexpr int kSizePlusX = W - 135 + 46, kSizePlusY = 159 + 149 + 44;
};

// The details page names the book's author; its more button puts the
// statistics in its place: the book's figures from its own record (half an
// hour), the whole record's below them (two hours, two of four books
// finished); one close cross brings the book page back.
TEST_F(Figures, TheStatisticsShowTheRecordAndOneCrossGoesBackToTheBook) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(tap_and_see(W / 2, H / 2)) << said();
    const auto book_page = page_rows();
    ASSERT_FALSE(book_page.empty());
    ASSERT_TRUE(tap_and_see(kMoreX, kMoreY)) << said();
    ASSERT_TRUE(tap_and_see(kViewDetailsX, kViewDetailsY)) << said();
    // The card's author line (368, 175 on the card, 36 px), left of the
    // title's descenders.
    EXPECT_TRUE(line("details-author", 25 + 368, 200, 290, 56).starts_with("Edda Marsh")) << said();
    EXPECT_EQ(line("details-heading", 300, 50, W - 600, 55), "My Books");

    ASSERT_TRUE(tap_and_see(kDetailsMoreX, kDetailsMoreY)) << said();
    EXPECT_TRUE(logged("velmar-reader: Reading Stats: 30 page(s) in 1800 second(s) over 2 session(s) in this book"))
        << said();
    (void)shot("stats");
    EXPECT_EQ(line("stats-heading", 300, 50, W - 600, 55), "Reading Stats");
    EXPECT_TRUE(line("stats-author", 25 + 305, 200, 290, 50).starts_with("Edda Marsh"));
    // The book's own hours (column 0, its figure 24, 20 into the column at
    // 47, 475), not the whole record's.
    EXPECT_EQ(line("stats-book-hours", 25 + 47 + 24, 25 + 475 + 12, 200, 84), "0.5");
    // The tiles: books finished, then all the hours (635 + 265 i, 835).
    EXPECT_EQ(line("stats-finished", 25 + 635 + 24, 25 + 835 + 12, 200, 84), "2");
    EXPECT_EQ(line("stats-total-hours", 25 + 635 + 265 + 24, 25 + 835 + 12, 200, 84), "2.0");
    // The chart: its label in the hole (160 square, 40 into the disc at 95,
    // 835), and the disc filled grey over its upper half only.
    EXPECT_EQ(line("stats-chart", 25 + 95 + 40, 25 + 835 + 40 + 40, 160, 80), "50%");
    const int disc_x = 25 + 95 + 120, disc_top = 25 + 835;
    EXPECT_LT(grey(disc_x, disc_top + 20), 170) << "the upper ring is not filled";
    EXPECT_GT(grey(disc_x, disc_top + 220), 190) << "the lower ring is filled";

    // One cross: the book page, neither page over it.
    ASSERT_TRUE(tap_and_see(kStatsCloseX, kStatsCloseY)) << said();
    (void)shot("closed");
    EXPECT_EQ(page_rows(), book_page) << "the glass does not show the book page";
    const std::string top = line("closed-heading", 300, 50, W - 600, 55);
    EXPECT_NE(top, "My Books");
    EXPECT_NE(top, "Reading Stats");
}

// The more menu's two hints each show their own text, and the toolbar has
// no light button on a device without a front light.
TEST_F(Figures, EachHintOfTheMoreMenuShowsItsOwnText) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(tap_and_see(W / 2, H / 2)) << said();
    // The light button's place (332 from the right, 90 wide) is bare paper:
    // the reMarkable 2 has no front light. The rotation button beside it
    // has its glyph.
    const auto glass = owner->grey();
    ASSERT_EQ(glass.size(), std::size_t(W) * H);
    const auto ink = [&](int x0, int x1) {
        int dark = 0;
        for (int y = 70; y < 146; ++y)
            for (int x = x0; x < x1; ++x) dark += glass[std::size_t(y) * W + std::size_t(x)] < 128;
        return dark;
    };
    (void)shot("toolbar");
    EXPECT_EQ(ink(W - 332 - 40, W - 332 + 40), 0);
    EXPECT_GT(ink(W - 423 - 40, W - 423 + 40), 20);
    ASSERT_TRUE(tap_and_see(kMoreX, kMoreY)) << said();
    ASSERT_TRUE(tap_and_see(kViewDetailsX, kViewDetailsY + 96)) << said();  // "Dictionary"
    std::string seen = e2e::ocr(shot("hint-dictionary"), {.psm = 11});
    EXPECT_TRUE(has(seen, "Press and hold a word")) << seen;
    // A first tap puts the hint away, a second opens the menu again.
    ASSERT_TRUE(tap_and_see(kMoreX, kMoreY)) << said();
    ASSERT_TRUE(tap_and_see(kMoreX, kMoreY)) << said();
    ASSERT_TRUE(has(line("more-menu", kViewDetailsX - 190, 162, 396, 290, 6), "Hints and Tips")) << said();
    ASSERT_TRUE(tap_and_see(kViewDetailsX, kViewDetailsY + 188)) << said();  // "Hints and Tips"
    seen = e2e::ocr(shot("hint-tips"), {.psm = 11});
    EXPECT_TRUE(has(seen, "Tap the middle of the page")) << seen;
    EXPECT_FALSE(has(seen, "Press and hold a word")) << seen;
}

// A larger type by a tap on the Aa card's plus: the book is laid out again
// on the same place, the glass shows it at once in the larger type, and the
// reader says how, in its three lines.
TEST_F(Figures, ALargerTypeLaysTheBookOutAgainOnTheSamePlace) {
    ASSERT_TRUE(open());
    const std::regex count_line("laid out to ([0-9]+) pages");
    // The match points into the text it was made over, so that text lives
    // as long as the match.
    std::string all;
    std::smatch m;
    ASSERT_TRUE(orvell_testing::within(60s, [&] {
        all = said();
        return std::regex_search(all, m, count_line);
    })) << said();
    const int pages_before = std::stoi(m[1]);

    // Into chapter 1's text: three pages on.
    for (int turn = 1; turn <= 3; ++turn) {
        ASSERT_TRUE(tap_and_see(1250, 900)) << said();
        ASSERT_TRUE(logged("page " + std::to_string(turn + 1) + ", turn " + std::to_string(turn))) << said();
    }
    const std::string before = e2e::ocr(shot("before"), {.region = e2e::Region{60, 250, W - 120, H - 500}, .psm = 6});
    const std::regex paragraph("paragraph ([0-9]+)");
    ASSERT_TRUE(std::regex_search(before, m, paragraph)) << before;
    const std::string first_paragraph = m[0];

    ASSERT_TRUE(tap_and_see(W / 2, H / 2)) << said();
    ASSERT_TRUE(tap_and_see(kAaX, kAaY)) << said();
    // Two steps up: the second lays the book out larger than the first.
    ASSERT_TRUE(tap_and_see(kSizePlusX, kSizePlusY)) << said();
    ASSERT_TRUE(logged("velmar-reader: laid out again at ")) << said();
    const std::regex again("laid out again at ([0-9]+) px, leading [0-9]+ %, page rows [0-9]+ to [0-9]+ "
                           "\\((kobo|compact) box\\), page ([0-9]+) of ([0-9]+), [0-9]+ ms");
    const std::string first = said();
    ASSERT_TRUE(std::regex_search(first, m, again)) << first;
    const int px_before = std::stoi(m[1]);
    const std::size_t said_before = first.size();
    ASSERT_TRUE(tap_and_see(kSizePlusX, kSizePlusY)) << said();
    ASSERT_TRUE(orvell_testing::within(60s, [&] {
        return said().find("velmar-reader: laid out again at ", said_before) != std::string::npos;
    })) << said();
    const std::string lines = said().substr(said_before);
    EXPECT_TRUE(has(lines, "velmar-reader: reflow storage: ")) << lines;
    EXPECT_TRUE(std::regex_search(lines, std::regex("velmar-reader: reflow stages: position=[0-9]+ms settings=[0-9]+ms "
                                                    "restore=[0-9]+ms page=[0-9]+ms maps=[0-9]+ms notes=[0-9]+ms "
                                                    "draw=[0-9]+ms; engine styles=[0-9]+ms methods=[0-9]+ms "
                                                    "format=[0-9]+ms pages=[0-9]+ms")))
        << lines;
    ASSERT_TRUE(std::regex_search(lines, m, again)) << lines;
    const int px_after = std::stoi(m[1]), page = std::stoi(m[3]), pages_after = std::stoi(m[4]);
    EXPECT_GT(px_after, px_before) << lines;
    EXPECT_GE(pages_after, pages_before) << "a larger type takes no fewer pages";
    EXPECT_GE(page, 4);
    EXPECT_FALSE(has(lines, "the book was not laid out again")) << lines;

    // The Aa card and the bars put away: the page on the glass holds the
    // paragraph that was at the top before, in the larger type, so fewer
    // paragraphs fit.
    ASSERT_TRUE(tap_and_see(W / 2, 1300)) << said();
    ASSERT_TRUE(tap_and_see(W / 2, H / 2)) << said();
    const std::string after = e2e::ocr(shot("after"), {.region = e2e::Region{60, 250, W - 120, H - 500}, .psm = 6});
    EXPECT_TRUE(has(after, first_paragraph)) << "before:\n" << before << "\nafter:\n" << after;
    const auto count = [](const std::string& text) {
        static const std::regex label("paragraph [0-9]+");
        return std::distance(std::sregex_iterator(text.begin(), text.end(), label), std::sregex_iterator());
    };
    EXPECT_LE(count(after), count(before)) << "before:\n" << before << "\nafter:\n" << after;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
