// The statistics figures: the empty state, the overview's arithmetic, the
// bars, streak and week, the calendar, the book cards and the pages; and
// the model built from records the reader's own writers made.
#include "game/statsmodel.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_formats/calendar.h"
#include "orvell_records/store.h"

namespace velmar_stats::statsmodel {
namespace {

using orvell_records::speed::Speed;
using orvell_records::stats::Summary;

// Noon UTC, Wednesday 17 December 2025.
const std::int64_t kNow = orvell_formats::calendar::days_from_civil(2025, 12, 17) * 86400 + 12 * 3600;

orvell_records::stats::Sitting dated(std::int64_t start, std::uint64_t seconds, std::uint64_t pages = 1) {
    return {static_cast<std::uint64_t>(start), pages, seconds};
}

TEST(StatsModel, NoDataShowsTheEmptyState) {
    StatsModel m = compute(Summary{}, kNow, 0);
    EXPECT_EQ(m.hours_text, "0.0");
    EXPECT_EQ(m.avg_minutes_text, "0");
    EXPECT_EQ(m.pages_per_minute_text, "0.0");
    EXPECT_EQ(m.books_finished_text, "0");
    EXPECT_EQ(m.finished_percent, 0u);
    EXPECT_EQ(m.hours_today_text, "0.0");
    EXPECT_EQ(m.streak_text, "0");
    EXPECT_EQ(m.hours_this_week_text, "0.0");
    ASSERT_EQ(m.week_bars.size(), 7u);
    std::string letters;
    for (const auto& b : m.week_bars) {
        EXPECT_EQ(b.level, 0.0f);
        letters += b.letter;
    }
    EXPECT_EQ(letters, "TFSSMTW");  // ending on Wednesday
    EXPECT_TRUE(m.week_bars.back().today);
    EXPECT_EQ(m.month_hours_text, "\u2014");
    EXPECT_EQ(m.longest_sitting_text, "\u2014");
    EXPECT_EQ(m.through_text, "Through 17 December 2025");
    EXPECT_EQ(m.calendar_months, (std::vector<std::string>{"October", "November", "December"}));
    ASSERT_EQ(m.calendar_cells.size(), 126u);
    // 1 October 2025 was a Wednesday: two cells of September first; 17
    // December is cell 84 + 16 (the grid starts on Monday 1 December).
    EXPECT_EQ(m.calendar_cells[1], -1);
    EXPECT_EQ(m.calendar_cells[2], 0);
    EXPECT_EQ(m.calendar_cells[84 + 16], 0);
    EXPECT_EQ(m.calendar_cells[84 + 17], -1);  // tomorrow
    EXPECT_TRUE(m.books.empty());
    EXPECT_EQ(page_count(0), 2u);
}

TEST(StatsModel, TheOverviewsArithmetic) {
    Summary s;
    s.read_pages = 10;
    s.read_seconds = 29;
    EXPECT_EQ(compute(s, kNow, 0).pages_per_minute_text, "0.0");
    s.read_seconds = 30;
    EXPECT_EQ(compute(s, kNow, 0).pages_per_minute_text, "20.0");
    s.read_seconds = 5400;
    s.read_sessions = 4;
    EXPECT_EQ(compute(s, kNow, 0).hours_text, "1.5");
    EXPECT_EQ(compute(s, kNow, 0).avg_minutes_text, "23");  // 22.5 rounds up
    s.books_finished = 7;
    s.books_read = 5;
    StatsModel m = compute(s, kNow, 0);
    EXPECT_EQ(m.finished_percent, 100u);
    EXPECT_EQ(m.books_finished_text, "7");
    EXPECT_EQ(hour_tenths(1799, false), 5u);
    EXPECT_EQ(hour_tenths(UINT64_MAX, true), (UINT64_MAX) / 3600);
}

TEST(StatsModel, LongestSittingStreakBarsAndWeek) {
    const std::int64_t day = 86400;
    struct Longest {
        std::uint64_t seconds;
        const char* text;
    };
    for (const Longest& c :
         {Longest{89, "1 min"}, Longest{90, "2 min"}, Longest{3600, "1 h"}, Longest{3690, "1 h 2 min"}}) {
        Summary s;
        s.sittings = {{std::nullopt, 3, c.seconds}};
        EXPECT_EQ(compute(s, kNow, 0).longest_sitting_text, c.text);
    }

    Summary yesterday;
    yesterday.sittings = {dated(kNow - day, 600), dated(kNow - 2 * day, 60), dated(kNow - 4 * day, 60)};
    EXPECT_EQ(compute(yesterday, kNow, 0).streak_text, "2");
    Summary two_days_ago;
    two_days_ago.sittings = {dated(kNow - 2 * day, 600)};
    EXPECT_EQ(compute(two_days_ago, kNow, 0).streak_text, "0");

    // A start in the future (the clock set back) counts for today; Monday
    // 15 December begins the week.
    Summary week;
    week.sittings = {dated(kNow + 5 * day, 1800), dated(kNow, 1800), dated(kNow - 2 * day, 900),
                     dated(kNow - 3 * day, 7200), dated(kNow - 9 * day, 100000)};
    StatsModel m = compute(week, kNow, 0);
    EXPECT_EQ(m.hours_today_text, "1.0");
    EXPECT_EQ(m.hours_this_week_text, "1.3");  // today, the future start and Monday
    EXPECT_FLOAT_EQ(m.week_bars[6].level, 0.5f);
    EXPECT_FLOAT_EQ(m.week_bars[3].level, 1.0f);  // Sunday's two hours
    EXPECT_FLOAT_EQ(m.week_bars[4].level, 0.125f);
    EXPECT_EQ(m.longest_sitting_text, "27 h 47 min");
    EXPECT_EQ(m.month_hours_text, "31.0 h");  // all of them fall in December
    EXPECT_EQ(m.calendar_cells[84 + 16], 1);  // today, the future one included
    EXPECT_EQ(m.calendar_cells[84 + 14], 1);  // Monday the 15th
    EXPECT_EQ(m.calendar_cells[84 + 7], 1);   // the 8th
    EXPECT_EQ(m.calendar_cells[84 + 15], 0);
}

TEST(StatsModel, JanuaryNamesTheYearOfTheMonthsBeforeIt) {
    const std::int64_t jan = orvell_formats::calendar::days_from_civil(2026, 1, 10) * 86400;
    Summary s;
    s.sittings = {dated(jan - 40 * 86400, 3600)};  // in November
    StatsModel m = compute(s, jan, 0);
    EXPECT_EQ(m.calendar_months, (std::vector<std::string>{"November 2025", "December 2025", "January"}));
    EXPECT_EQ(m.month_hours_text, "0.0 h");
}

TEST(StatsModel, BookCardsShowProgressSpeedAndWhatIsLeft) {
    auto book = [](std::string digest, std::uint32_t percent) {
        orvell_records::recents::Recent r;
        r.digest = digest;
        r.title = "Title " + digest;
        r.author = "Author";
        r.percent = percent;
        return r;
    };
    const Speed none{};
    const auto card = [&](std::uint32_t percent, Speed own, Speed library = {}) {
        return book_card(book("x", percent), own, library);
    };
    EXPECT_EQ(card(50, {10, 0, 0, false}).read_text, "50% READ");  // 10 pages, no usable speed anywhere
    EXPECT_EQ(card(50, {10, 0, 0, false}).left_text, "10 PAGES LEFT");
    EXPECT_EQ(card(0, none).left_text, "");
    const BookCard done = card(100, {300, 7200, 3, false});
    EXPECT_EQ(done.left_text, "");
    EXPECT_EQ(done.read_text, "100% READ \u00b7 150 PAGES AN HOUR");
    EXPECT_EQ(done.hours_text, "2.0 h");
    EXPECT_EQ(done.sittings_text, "3 sittings");
    EXPECT_EQ(done.title, "Title x");
    EXPECT_EQ(card(99, {10, 600, 1, false}).left_text, "");  // 99 %, 10 pages: nothing left
    EXPECT_EQ(card(99, {10, 600, 1, false}).sittings_text, "1 sitting");
    const BookCard partway = card(40, {40, 2400, 2, false});  // 40 pages in 40 minutes, 60 to go
    EXPECT_EQ(partway.left_text, "1 H LEFT");
    EXPECT_EQ(partway.read_text, "40% READ \u00b7 60 PAGES AN HOUR");
    EXPECT_FLOAT_EQ(partway.progress, 0.4f);
    EXPECT_FLOAT_EQ(card(150, {1, 10, 0, false}).progress, 1.0f);
    EXPECT_EQ(card(150, {1, 10, 0, false}).sittings_text, "0 sittings");

    // Without its own speed, the library's basis gives the time left.
    const BookCard lib = card(50, {10, 0, 0, false}, {100, 3000, 0, false});
    EXPECT_EQ(lib.left_text, "5 M LEFT");  // 10 pages at 30 s a page
    EXPECT_EQ(lib.read_text, "50% READ \u00b7 120 PAGES AN HOUR");
}

// reader.conf lies on the card where anyone may edit it: totals near the
// top of 64 bits neither stop the app (a divisor that wrapped to 0) nor
// wrap into small wrong figures.
TEST(StatsModel, HugeTotalsNeitherDivideByZeroNorWrap) {
    Summary s;
    s.read_sessions = 4611686018427387904u;  // 2^62: 2^62 x 60 wraps to 0
    EXPECT_EQ(compute(s, kNow, 0).avg_minutes_text, "0");
    s.read_seconds = 4611686018427387904u;
    s.read_pages = 4611686018427387904u;
    s.read_sessions = 4611686018427387904u / 1800;  // half-hour sittings
    StatsModel m = compute(s, kNow, 0);
    EXPECT_EQ(m.hours_text, "1281023894007607.8");
    EXPECT_EQ(m.avg_minutes_text, "30");
    EXPECT_EQ(m.pages_per_minute_text, "60.0");
    s.read_seconds = 3600;
    EXPECT_EQ(compute(s, kNow, 0).pages_per_minute_text, "76861433640456465.0");
    orvell_records::recents::Recent book;
    book.digest = "d";
    book.title = "T";
    EXPECT_EQ(book_card(book, Speed{4611686018427387904u, 36000, 1, false}, m.library).read_text,
              "0% READ \u00b7 461168601842738790 PAGES AN HOUR");
    // The finished share of counts at the top of 64 bits is all of them,
    // not a product wrapped to 0.
    for (const std::uint64_t n : {UINT64_MAX, UINT64_MAX / 99, std::uint64_t{1} << 62}) {
        s.books_read = n;
        s.books_finished = n;
        EXPECT_EQ(compute(s, kNow, 0).finished_percent, 100u) << n;
    }
    s.books_read = UINT64_MAX;
    s.books_finished = UINT64_MAX / 2;
    EXPECT_EQ(compute(s, kNow, 0).finished_percent, 49u);
}

TEST(StatsModel, PagesHoldOneThenTwoThenFiveBooks) {
    EXPECT_EQ(page_count(8), 3u);
    EXPECT_EQ(page_count(3), 2u);
    EXPECT_EQ(page_count(4), 3u);
    auto r = page_books(8, 2);
    EXPECT_EQ(r.first, 3u);
    EXPECT_EQ(r.end, 8u);
    r = page_books(8, 1);
    EXPECT_EQ(r.first, 1u);
    EXPECT_EQ(r.end, 3u);
    r = page_books(0, 1);
    EXPECT_EQ(r.first, r.end);
    // Steps stay within the pages, however large.
    EXPECT_EQ(step_page(0, 1, 3), 1u);
    EXPECT_EQ(step_page(2, 1, 3), 2u);
    EXPECT_EQ(step_page(0, -1, 3), 0u);
    EXPECT_EQ(step_page(1, INT32_MAX, 3), 2u);
    EXPECT_EQ(step_page(UINT32_MAX, INT32_MIN, 3), 2u);
    EXPECT_EQ(step_page(2, 0, 3), 2u);
}

TEST(StatsModel, BuiltFromTheReadersOwnFiles) {
    orvell_testing::TempDir dir;
    const auto data = dir / "reader";
    std::filesystem::create_directories(data);
    orvell_testing::put(data / "reader.conf",
                        "# totals\nread-pages = 120\nread-seconds = 3600\nread-sessions = 2\n"
                        "books-read = 2\nbooks-finished = 1\n");
    orvell_records::store::append_session_in(data, {static_cast<std::uint64_t>(kNow - 3600), 60, 1800});
    orvell_records::store::append_session_in(data, {static_cast<std::uint64_t>(kNow - 86400), 60, 1800});
    orvell_records::store::save_speed_in(data, "abc", Speed{60, 1800, 1, false});
    orvell_records::readerface::Facts facts;
    facts.path = dir.file("Books/abc.epub", "a book").string();  // Home lists only books that are there
    facts.title = "A Book";
    facts.author = "Someone";
    facts.percent = 30;
    facts.digest = "abc";
    orvell_records::store::save_home_in(data, dir / "thumbs", "abc", facts, {});
    StatsModel m = build(data, kNow, 0);
    EXPECT_EQ(m.hours_text, "1.0");
    EXPECT_EQ(m.finished_percent, 50u);
    EXPECT_EQ(m.streak_text, "2");
    EXPECT_EQ(m.hours_today_text, "0.5");
    ASSERT_EQ(m.books.size(), 1u);
    EXPECT_EQ(m.books.digest(0), orvell_records::store::digest_of("abc"));
    const BookCard card = card_at(m, 0);
    EXPECT_EQ(card.title, "A Book");
    EXPECT_EQ(card.author, "Someone");
    EXPECT_EQ(card.read_text, "30% READ \u00b7 120 PAGES AN HOUR");
    EXPECT_EQ(card.sittings_text, "1 sitting");
}

// The list keeps Home's order (newest record first, ties by name, the
// names of hex digests and of anything else alike) and leaves out records
// that name no file here, that are no file, or that cannot be read; a
// record without a title shows its book's file name.
TEST(StatsModel, TheBookListKeepsHomesOrderInLittleRoom) {
    orvell_testing::TempDir dir;
    const auto data = dir / "reader";
    const std::string book = dir.file("Books/some book.epub", "a book").string();
    const auto record = [&](const std::string& name, const std::string& text, std::int64_t when) {
        orvell_testing::put(data / (name + ".home"), text);
        const struct timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
        ::utimensat(AT_FDCWD, (data / (name + ".home")).c_str(), times, 0);
    };
    const std::string hex_a(64, 'a'), hex_b = std::string(63, 'b') + "0", hex_c(64, 'c');
    record(hex_c, "path=" + book + "\ntitle=C\n", 300);
    record(hex_a, "path=" + book + "\ntitle=A\n", 200);
    record("odd-name", "path=" + book + "\n", 200);
    record(hex_b, "path=" + book + "\ntitle=B\n", 200);
    record("gone", "path=" + (dir / "Books/gone.epub").string() + "\n", 400);
    record("nameless", "title=No path\n", 400);
    std::filesystem::create_directories(data / "folder.home");
    orvell_testing::put(data / "notes.txt", "not a record");
    const BookList list = BookList::read(data);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.digest(0), hex_c);
    EXPECT_EQ(list.digest(1), hex_a);
    EXPECT_EQ(list.digest(2), hex_b);
    EXPECT_EQ(list.digest(3), "odd-name");
    StatsModel m;
    m.books = list;
    m.reader_data = data;
    EXPECT_EQ(card_at(m, 0).title, "C");
    EXPECT_EQ(card_at(m, 3).title, "some book.epub");
    EXPECT_TRUE(BookList::read(dir / "nowhere").empty());

    // A stop asked while the list is read ends it early.
    for (int i = 0; i < 3000; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "%064x", i);
        record(name, "path=" + book + "\n", 100);
    }
    EXPECT_EQ(BookList::read(data).size(), 3004u);
    int asked = 0;
    const BookList stopped = BookList::read(data, [&] { return ++asked == 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_LT(stopped.size(), 2100u);
}

}  // namespace
}  // namespace velmar_stats::statsmodel
