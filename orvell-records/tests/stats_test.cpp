/*
 * Checks reading statistics from the log lines up to the finished card texts. Files in a temporary
 * folder are loaded into a Summary, or its fields are set by hand, and the card functions turn it
 * into headings, figures, lines and bars. Time is passed in as now and an offset in seconds east
 * of UTC, so results do not hang on the clock. Tests that build local times must hold a Zone
 * first, because the helpers read the process's TZ.
 */
#include "orvell_records/stats.h"

#include <time.h>

#include <gtest/gtest.h>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace stats = orvell_records::stats;
using orvell_testing::put;
using orvell_testing::ScopedEnv;
using orvell_testing::TempDir;
using stats::CardLines;
using stats::Sitting;
using stats::Summary;

namespace {

// Local wall-clock time in the zone TZ names, as UTC seconds.
std::int64_t local(int y, int mo, int d, int h, int mi) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    // -1 lets mktime decide whether daylight saving applies; the zero from the initializer would
    // claim standard time and shift summer times by an hour.
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(::mktime(&t));
}

// The zone's offset east of UTC at that instant.
std::int64_t offset_at(std::int64_t when) {
    time_t t = static_cast<time_t>(when);
    struct tm tm {};
    ::localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// Holds TZ for one scope. tzset follows both the change and its end, since the C library keeps its
// own copy of the zone. The optional lets the destructor end the override before its tzset; a
// plain member would outlive the destructor's body, and tzset would read the old setting.
class Zone {
public:
    explicit Zone(const char* tz) : env_(std::in_place, "TZ", tz) { ::tzset(); }
    ~Zone() {
        env_.reset();
        ::tzset();
    }

private:
    std::optional<ScopedEnv> env_;
};

// Writes the three-number form; the two-number form, without a start, is spelled out where a test
// needs it.
std::string session_line(std::int64_t start, int pages, int seconds) {
    return "session=" + std::to_string(start) + " " + std::to_string(pages) + " " + std::to_string(seconds) + "\n";
}

orvell_records::recents::Recent book(std::string digest, std::string title, std::uint32_t percent) {
    orvell_records::recents::Recent r;
    r.digest = std::move(digest);
    r.title = std::move(title);
    r.percent = percent;
    return r;
}

}  // namespace

TEST(StatsLog, SessionLinesAreReadOrSkipped) {
    // Three numbers are start, pages and seconds; two leave the start empty. Spaces, a tab, CRLF,
    // a plus sign and a missing last newline are accepted. A capital key, one or four numbers, a
    // minus, a fraction and a number beyond 64 bits each drop their line without ending the read.
    auto s = stats::sittings_of(
        "# header line\r\n"
        "session=1700000000 12 600\r\n"
        "\n"
        "  session = 5 60 \n"
        "Session=1 2\n"
        "session=7\n"
        "session=1 2 3 4\n"
        "session=1 -2\n"
        "session=1.5 2\n"
        "session=+3 4\n"
        "session=99999999999999999999 1\n"
        "other=1 2\n"
        "session=8\t9");
    EXPECT_EQ(s, (std::vector<Sitting>{
                     {1700000000, 12, 600}, {std::nullopt, 5, 60}, {std::nullopt, 3, 4}, {std::nullopt, 8, 9}}));
    // The no-break space separates numbers too.
    EXPECT_EQ(stats::numbers_of(" 1\u00a02 "), (Sitting{std::nullopt, 1, 2}));
}

TEST(StatsWeek, MondayStartsTheWeekAcrossADaylightSavingChange) {
    Zone zone("America/New_York");
    // Clocks went forward on Sunday 2024-03-10; "now" is the Wednesday after.
    std::int64_t now = local(2024, 3, 13, 12, 0);
    std::int64_t offset = offset_at(now);
    // The offset is the one in force on Wednesday, after the change; it is the one passed on for
    // the sittings before it as well.
    ASSERT_EQ(offset, -4 * 3600);
    TempDir d;
    put(d / "sessions.read", "# header\n" + session_line(local(2024, 3, 10, 1, 30), 5, 100) +  // Sunday, still EST
                                 session_line(local(2024, 3, 10, 23, 59), 5, 200) +            // Sunday, last minute
                                 session_line(local(2024, 3, 11, 0, 0), 5, 600) +              // Monday, first minute
                                 session_line(local(2024, 3, 13, 9, 0), 7, 3000) +             // today
                                 "session=40 4000\n");
    Summary s = Summary::load(d.path, {}, now, offset);
    EXPECT_TRUE(s.dated);
    // Monday's 600 and today's 3000. Sunday's 300 belong to the week before, and the 4000 without
    // a start cannot be placed in a week.
    EXPECT_EQ(s.week_seconds, 3600u);
    EXPECT_EQ(stats::duration_text(s), "1 h this week");

    CardLines week = stats::week_lines(s, now, offset);
    EXPECT_EQ(week.heading, "1 h this week");
    EXPECT_EQ(week.figure, "50 min");
    EXPECT_EQ(week.line, "7 PAGES TODAY");
    EXPECT_EQ(week.figure_size, 20u);
    // Seven days ending today: Thu 7 .. Wed 13; Sunday holds 300 s, Monday 600, today 3000.
    EXPECT_EQ(week.bars, (std::array<float, 7>{0, 0, 0, 0.1f, 0.2f, 0, 1}));
}

TEST(StatsWeek, NegativeOffsetMovesEarlyUtcSittingsToTheDayBefore) {
    Zone zone("America/Bogota");           // UTC-5 all year
    std::int64_t monday_utc = 1709510400;  // Monday 2024-03-04 00:00 UTC
    std::int64_t now = monday_utc + 12 * 3600;
    std::int64_t offset = offset_at(now);
    ASSERT_EQ(offset, -5 * 3600);
    Summary s;
    s.sittings = {{static_cast<std::uint64_t>(monday_utc + 1800), 3, 900}};  // Sunday 19:30 local
    CardLines week = stats::week_lines(s, now, offset);
    EXPECT_EQ(week.heading, "Nothing read this week");
    EXPECT_EQ(week.figure, "0 min");
    // The bars span the last seven days, not the calendar week, so Sunday shows here while the
    // heading finds nothing since Monday.
    EXPECT_EQ(week.bars[5], 1.0f);  // yesterday, Sunday, is full
    EXPECT_EQ(week.line, "0 PAGES TODAY");
    // The same instant seen from UTC is on Monday and counts.
    EXPECT_EQ(stats::week_lines(s, now, 0).heading, "15 min this week");
}

TEST(StatsWeek, EmptyCardStreakAndFutureSittings) {
    Summary s;
    // With no dated sitting there is no week to draw, so the card falls back to the total: 7260 s
    // is 2 hours 1 minute.
    s.sittings = {{std::nullopt, 10, 7260}};
    s.read_seconds = 7260;
    CardLines empty = stats::week_lines(s, 1709510400, 0);
    EXPECT_EQ(empty.line, "READING STATS");
    EXPECT_EQ(empty.note, "2 hours 1 minute read");
    EXPECT_EQ(empty.figure_size, 0u);

    const std::int64_t day = 86400;
    const std::int64_t now = 1709510400 + 10 * 3600;  // Monday 10:00 UTC
    auto at = [&](std::int64_t days_back) { return static_cast<std::uint64_t>(now - days_back * day); };
    s.sittings = {{at(3), 1, 60}, {at(2), 1, 60}, {at(1), 1, 60}, {at(1), 1, 0}};
    // Today has no sitting yet and does not break the run; yesterday's two sittings count as one
    // day.
    EXPECT_EQ(stats::streak_days(s.sittings, now, 0), 3u);
    EXPECT_EQ(stats::week_lines(s, now, 0).line, "0 PAGES TODAY \u00b7 3 DAYS IN A ROW");
    s.sittings = {{at(0), 2, 60}, {at(2), 1, 0}};
    // Yesterday is missing, so the run is today alone, and a run of one day is not put on the
    // line.
    EXPECT_EQ(stats::streak_days(s.sittings, now, 0), 1u);
    EXPECT_EQ(stats::week_lines(s, now, 0).line, "2 PAGES TODAY");
    // A sitting dated in the future counts as today.
    s.sittings = {{at(-3), 4, 120}};
    CardLines w = stats::week_lines(s, now, 0);
    EXPECT_EQ(w.figure, "2 min");
    EXPECT_EQ(w.line, "4 PAGES TODAY");
    // The first book's title, upper-cased, takes the second phrase's place.
    s.books = {book("d", "Straße", 0)};
    // The sharp s becomes two letters, so upper-casing cannot go one character at a time.
    EXPECT_EQ(stats::week_lines(s, now, 0).line, "4 PAGES TODAY \u00b7 STRASSE");
}

TEST(StatsTexts, DurationAndProgressLabels) {
    struct Case {
        bool dated;
        std::uint64_t seconds;
        const char* text;
    } cases[] = {
        {true, 0, "Nothing read this week"},    {true, 59, "Under a minute this week"},
        {true, 60, "1 min this week"},          {true, 3600, "1 h this week"},
        {true, 3725, "1 h 2 min this week"},    {false, 0, "Nothing read yet"},
        {false, 30, "Under a minute read"},     {false, 60, "1 minute read"},
        {false, 150, "2 minutes read"},         {false, 3600, "1 hour read"},
        {false, 7260, "2 hours 1 minute read"}, {false, 3720, "1 hour 2 minutes read"},
    };
    // The dated flag chooses both the total and the wording. Leftover seconds are dropped: 3725 s
    // is 1 h 2 min and 150 s is 2 minutes.
    for (auto& k : cases) {
        Summary s;
        s.dated = k.dated;
        (k.dated ? s.week_seconds : s.read_seconds) = k.seconds;
        EXPECT_EQ(stats::duration_text(s), k.text);
    }
    auto b = book("x", "X", 250);
    // A percentage above 100 is cut to 100. The flags set below add up on the same book: finished
    // outranks the percentage, and new outranks finished.
    EXPECT_EQ(stats::progress_label(b), "100% Read");
    b.finished = true;
    EXPECT_EQ(stats::progress_label(b), "Finished");
    b.new_ = true;
    EXPECT_EQ(stats::progress_label(b), "New");
    EXPECT_EQ(stats::join("", ""), "");
    EXPECT_EQ(stats::join("A", ""), "A");
    EXPECT_EQ(stats::join("", "B"), "B");
    EXPECT_EQ(stats::books_label(1), "1 BOOK");
    EXPECT_EQ(stats::books_label(0), "0 BOOKS");
    EXPECT_EQ(stats::books_label(12), "12 BOOKS");
}

TEST(StatsBook, BookPageTexts) {
    TempDir d;
    // The first of a repeated key wins, so read-seconds is 20 and not 9999.
    put(d / "reader.conf", "read-pages=100\nread-seconds=20\nread-seconds=9999\nbooks-read=+4\n");
    put(d / "half.read", "pages=40\nseconds=1200\nsessions=3\n");
    put(d / "slow.read", "pages=40\nseconds=20\n");
    put(d / "open.read", "pages=3\n");
    std::vector<orvell_records::recents::Recent> books = {book("half", "Half", 50), book("slow", "Slow", 50),
                                                          book("new", "New", 0), book("open", "Open", 0),
                                                          book("done", "Done", 100)};
    const std::int64_t now = 1709510400;
    Summary s = Summary::load(d.path, books, now, 0);
    EXPECT_EQ(s.read_pages, 100u);
    EXPECT_EQ(s.read_seconds, 20u);
    EXPECT_EQ(s.books_read, 4u);
    // load also reads the first book's own record, from the file named after its digest.
    EXPECT_EQ(s.record, (orvell_records::speed::Speed{40, 1200, 3, false}));

    CardLines card;
    s.card_text(card, 1, now, 0);
    // Half the book took 1200 s, so the other half is put at 1200 s, or 20 min.
    EXPECT_EQ(card.detail, "20 min left in the book");
    EXPECT_EQ(card.figure, "50%");
    EXPECT_EQ(card.progress, 0.5f);
    EXPECT_EQ(card.heading, "Half");
    EXPECT_EQ(card.line, "40 PAGES \u00b7 20 MIN \u00b7 3 SITTINGS");
    EXPECT_EQ(card.label, "READ");
    EXPECT_EQ(card.figure_size, 24u);

    // Own record too short, device totals too: the pages are counted instead.
    s.select_book(d.path, 1);
    s.card_text(card, 1, now, 0);
    // 40 pages in 20 s is no believable speed, nor are 100 pages in 20 s on the device; 40 pages
    // for 50% leaves 40.
    EXPECT_EQ(card.detail, "40 pages left in the book");
    EXPECT_EQ(card.line, "40 PAGES \u00b7 UNDER A MINUTE \u00b7 0 SITTINGS");
    // ... with usable device totals they give the speed.
    s.read_seconds = 3600 * 10;
    s.card_text(card, 1, now, 0);
    // 36000 s over 100 pages is 360 s a page; 40 pages left make 14400 s, or 4 h.
    EXPECT_EQ(card.detail, "4 h left in the book");

    s.select_book(d.path, 2);
    s.card_text(card, 1, now, 0);
    // This book has no record file; the next has 3 pages at 0 percent, which gives nothing to
    // estimate from.
    EXPECT_EQ(card.detail, "Not started");
    EXPECT_EQ(card.line, "");
    s.select_book(d.path, 3);
    s.card_text(card, 1, now, 0);
    EXPECT_EQ(card.detail, "Just opened");

    // Finished, or past the end of the list: the week stands in, with the book glyph.
    s.select_book(d.path, 4);
    s.card_text(card, 1, now, 0);
    EXPECT_EQ(card.line, "READING STATS");
    s.sittings = {{static_cast<std::uint64_t>(now), 1, 60}};
    s.select_book(d.path, 9);
    // An index past the list must clear the record, or the previous book's numbers would stay.
    EXPECT_EQ(s.record, orvell_records::speed::Speed{});
    s.card_text(card, 1, now, 0);
    EXPECT_EQ(card.heading, "1 min this week");
    // The same week text carries size 22 when it stands in for a book and 20 on its own card.
    EXPECT_EQ(card.figure_size, 22u);
    s.card_text(card, 0, now, 0);
    EXPECT_EQ(card.figure_size, 20u);
}

TEST(StatsBook, BookLinesPhrases) {
    Summary s;
    s.record = {1, 59, 1, false};
    EXPECT_EQ(stats::book_lines(s, book("x", "X", 140), "d").line, "1 PAGE \u00b7 UNDER A MINUTE \u00b7 1 SITTING");
    EXPECT_EQ(stats::book_lines(s, book("x", "X", 140), "d").progress, 1.0f);
    s.record = {2, 60, 2, false};
    EXPECT_EQ(stats::book_lines(s, book("x", "X", 0), "d").line, "2 PAGES \u00b7 1 MIN \u00b7 2 SITTINGS");
    s.record = {0, 600, 2, false};
    // Without pages the line is empty, even with 600 s and two sittings recorded.
    EXPECT_EQ(stats::book_lines(s, book("x", "X", 0), "d").line, "");
}

TEST(StatsYear, CountsThisLocalYearsBooks) {
    Zone zone("America/Los_Angeles");
    std::int64_t now = local(2024, 1, 1, 0, 30);  // just into the new year, locally
    std::int64_t offset = offset_at(now);
    std::vector<orvell_records::recents::Recent> books = {book("a", "A", 10), book("b", "B", 100), book("c", "C", 5),
                                                          book("d", "D", 5), book("e", "E", 5)};
    books[0].modified = local(2024, 1, 1, 0, 10);
    books[1].modified = local(2024, 1, 1, 0, 20);
    books[1].finished = true;
    books[2].modified = local(2023, 12, 31, 23, 50);  // last year, though 2024 in UTC
    books[3].modified = now;
    books[3].new_ = true;
    books[4].modified = 0;
    Summary s;
    s.books = books;
    s.read_seconds = 7170;
    CardLines card;
    card.note = "stale";
    s.card_text(card, 2, now, offset);
    // The figure counts finished books. Of the five, b is finished and a in progress; c falls in
    // last year locally, d is new, and e has no date.
    EXPECT_EQ(card.figure, "1");
    EXPECT_EQ(card.heading, "1 finished, 1 in progress");
    // 7170 s is 119.5 minutes and shows as 2 H, so this line rounds to the nearest minute where
    // duration_text drops the rest.
    EXPECT_EQ(card.line, "2 H IN ALL");
    // The card is reused between calls, so an old note has to be cleared.
    EXPECT_EQ(card.note, "");
    EXPECT_EQ(card.figure_size, 23u);
    s.sittings = {{static_cast<std::uint64_t>(now - 60), 3, 3870}};
    // Card number 7 gives the same year card as 2. The 3870 s are 64.5 minutes, rounded up to 1 H
    // 5 MIN.
    s.card_text(card, 7, now, offset);
    EXPECT_EQ(card.line, "1 H 5 MIN THIS WEEK \u00b7 2 H IN ALL");
    s.read_seconds = 0;
    s.card_text(card, 7, now, offset);
    EXPECT_EQ(card.line, "1 H 5 MIN THIS WEEK \u00b7 0 MIN IN ALL");
}
