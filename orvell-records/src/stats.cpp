/*
 * Reads the sessions log, the running totals and the per-book records into a Summary, then words
 * them as the lines of a card. Loading comes first, and select_book must run again when another
 * book is shown, because the book page draws on the record it leaves behind. Times become day
 * numbers in local time through one shared helper, so weeks, streaks and years agree on where a
 * day starts. Missing or unreadable input counts as zero, and sums saturate rather than wrap.
 */
#include "orvell_records/stats.h"

#include <algorithm>
#include <limits>

#include "orvell_formats/decimal_text.h"

#include "orvell_platform/files.h"
#include "orvell_platform/int128.h"
#include "orvell_platform/text.h"

namespace orvell_records::stats {
namespace {

namespace files = orvell_platform::files;
namespace text = orvell_platform::text;
using orvell_platform::i128;
using orvell_platform::u128;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Day arithmetic is done wide, so no start time or offset can wrap it.
i128 floor_div(i128 a, i128 b) {
    // Division in C++ truncates toward zero, which would put the last second before 1970 in day 0.
    // For -1 / 86400, q is 0 with remainder -1, so it drops to -1, the day before.
    i128 q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// The offset is in seconds and is added before dividing, so days change at local midnight.
i128 day_of(i128 time, std::int64_t offset) { return floor_div(time + offset, 86400); }

i128 monday_of(i128 day) {
    // The second + 7 and % 7 keep the weekday in 0 to 6 for days before 1970 too. Day 0 gives 3,
    // so its Monday is day -3.
    i128 weekday = ((day + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday: Monday gives 0
    return day - weekday;
}

// The proleptic Gregorian year of a day counted from 1970-01-01.
i128 year_of_day(i128 z) {
    // Shifts the count to start at 1 March of year 0, which puts the leap day at the end of a
    // year; 400 such years are 146097 days. Day 0 gives era 4, yoe 369 and so y 1969; its doy of
    // 306 falls in January, and the last line adds the one that makes 1970.
    z += 719468;
    i128 era = floor_div(z, 146097);
    i128 doe = z - era * 146097;
    i128 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    i128 y = yoe + era * 400;
    i128 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    i128 mp = (5 * doy + 2) / 153;
    i128 m = mp < 10 ? mp + 3 : mp - 9;
    return m <= 2 ? y + 1 : y;
}

std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
    u128 p = static_cast<u128>(a) * b;
    return p > u64_max ? u64_max : static_cast<std::uint64_t>(p);
}

std::uint64_t week_seconds_of(const std::vector<Sitting>& sittings, std::int64_t now, std::int64_t offset) {
    i128 monday = monday_of(day_of(now, offset));
    std::uint64_t sum = 0;
    for (auto& s : sittings) {
        // There is no upper bound, so a sitting dated after now counts as this week; undated
        // sittings are left out.
        if (s.started && day_of(*s.started, offset) >= monday) sum = orvell_formats::detail::add_sat(sum, s.seconds);
    }
    return sum;
}

// "{m} min", "{h} h" or "{h} h {m} min" of s seconds, rounded to the minute.
std::string duration_phrase(std::uint64_t s) {
    // Half a minute is added before the unit is chosen, so 3570 seconds reads "1 h" and never "60
    // min"; under 30 seconds reads "0 min".
    std::uint64_t t = orvell_formats::detail::add_sat(s, 30);
    if (t < 3600) return std::to_string(t / 60) + " min";
    std::uint64_t h = t / 3600;
    std::uint64_t m = (t / 60) % 60;
    return m == 0 ? std::to_string(h) + " h" : std::to_string(h) + " h " + std::to_string(m) + " min";
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + std::string(n == 1 ? one : many);
}

// A failed read looks the same as an empty file, so callers show zeros instead of an error.
std::string read_or_empty(const std::filesystem::path& path) {
    auto r = files::read_whole(path);
    return r ? std::move(*r) : std::string();
}

std::uint64_t total(std::string_view conf, std::string_view key) {
    auto v = recents::value_of(conf, key);
    return v ? orvell_formats::detail::parse_u64(*v).value_or(0) : 0;
}

}  // namespace

// ---- The sessions log ----

std::optional<Sitting> numbers_of(std::string_view value) {
    // Two numbers make an undated sitting; with three, the first is the start time. A word that is
    // not a number, or any other count, refuses the whole value.
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t j = i;
        // Decoding moves j past one whole character, while i stays put until that character is
        // known to be a space.
        char32_t c = text::decode_utf8(value, j);
        if (text::is_unicode_space(c)) {
            i = j;
            continue;
        }
        std::size_t start = i;
        while (i < value.size()) {
            std::size_t k = i;
            if (text::is_unicode_space(text::decode_utf8(value, k))) break;
            i = k;
        }
        auto n = orvell_formats::detail::parse_u64(value.substr(start, i - start));
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    if (numbers.size() == 2) return Sitting{std::nullopt, numbers[0], numbers[1]};
    if (numbers.size() == 3) return Sitting{numbers[0], numbers[1], numbers[2]};
    return std::nullopt;
}

// A session line that does not parse is skipped and the rest still count; order follows the log.
std::vector<Sitting> sittings_of(std::string_view input) {
    std::vector<Sitting> out;
    for (const auto [key, value] : orvell_formats::detail::key_values(input)) {
        if (key != "session") continue;
        if (auto s = numbers_of(value)) out.push_back(*s);
    }
    return out;
}

// ---- The summary ----

Summary Summary::load(const std::filesystem::path& dir, const std::vector<recents::Recent>& books, std::int64_t now,
                      std::int64_t offset) {
    Summary s;
    s.sittings = sittings_of(read_or_empty(dir / "sessions.read"));
    s.dated = std::any_of(s.sittings.begin(), s.sittings.end(), [](const Sitting& x) { return x.started.has_value(); });
    // Needs the sittings read above; likewise select_book below needs books to be filled in.
    s.week_seconds = week_seconds_of(s.sittings, now, offset);
    std::string conf = read_or_empty(dir / "reader.conf");
    s.read_pages = total(conf, "read-pages");
    s.read_seconds = total(conf, "read-seconds");
    s.read_sessions = total(conf, "read-sessions");
    s.books_read = total(conf, "books-read");
    s.books_finished = total(conf, "books-finished");
    s.books = books;
    s.select_book(dir, 0);
    return s;
}

// selected and record change together here. An index past the end is kept but gets an empty
// record, and card_text checks for it before using books.
void Summary::select_book(const std::filesystem::path& dir, std::size_t index) {
    selected = index;
    record = index < books.size() ? book_record(dir, books[index].digest) : speed::Speed{};
}

// A book without a record file, or with an unreadable one, gets the default Speed; a missing or
// malformed number counts as 0.
speed::Speed Summary::book_record(const std::filesystem::path& dir, std::string_view digest) {
    speed::Speed r;
    auto body = files::read_whole(dir / (std::string(digest) + ".read"));
    if (!body) return r;
    auto number = [&](std::string_view key) {
        auto v = recents::value_of(*body, key);
        return v ? orvell_formats::detail::parse_u64(*v).value_or(0) : 0;
    };
    r.pages = number("pages");
    r.seconds = number("seconds");
    r.sessions = number("sessions");
    r.finished = recents::value_of(*body, "finished") == "yes";
    return r;
}

std::string progress_label(const recents::Recent& book) {
    // New wins over finished, and both win over the percentage.
    if (book.new_) return "New";
    if (book.finished) return "Finished";
    return std::to_string(std::min<std::uint32_t>(book.percent, 100)) + "% Read";
}

// With dated sittings the text is about this week, otherwise about the all-time total. Minutes are
// cut off here, not rounded as in duration_phrase: 3599 seconds reads "59 min this week".
std::string duration_text(const Summary& summary) {
    if (summary.dated) {
        std::uint64_t s = summary.week_seconds;
        if (s == 0) return "Nothing read this week";
        if (s < 60) return "Under a minute this week";
        if (s < 3600) return std::to_string(s / 60) + " min this week";
        std::uint64_t h = s / 3600;
        std::uint64_t m = (s % 3600) / 60;
        if (m == 0) return std::to_string(h) + " h this week";
        return std::to_string(h) + " h " + std::to_string(m) + " min this week";
    }
    std::uint64_t s = summary.read_seconds;
    if (s == 0) return "Nothing read yet";
    if (s < 60) return "Under a minute read";
    if (s < 3600) return plural(s / 60, " minute read", " minutes read");
    std::uint64_t h = s / 3600;
    std::uint64_t m = (s % 3600) / 60;
    if (m == 0) return plural(h, " hour read", " hours read");
    return plural(h, " hour ", " hours ") + plural(m, " minute read", " minutes read");
}

// ---- The card ----

std::string join(std::string_view first, std::string_view second) {
    // An empty side drops the separator too, so callers can pass parts that may be missing.
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    return std::string(first) + " \u00b7 " + std::string(second);
}

std::string books_label(std::uint64_t count) { return plural(count, " BOOK", " BOOKS"); }

// Counts distinct local days with reading time, backward from today until the first gap; days
// after today are never reached.
std::uint64_t streak_days(const std::vector<Sitting>& sittings, std::int64_t now, std::int64_t offset) {
    std::vector<i128> days;
    for (auto& s : sittings) {
        if (s.started && s.seconds > 0) days.push_back(day_of(*s.started, offset));
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    auto has = [&](i128 d) { return std::binary_search(days.begin(), days.end(), d); };
    i128 today = day_of(now, offset);
    // A day without reading yet does not break the streak: having read yesterday and the day
    // before still gives 2.
    i128 day = has(today) ? today : today - 1;
    std::uint64_t count = 0;
    while (has(day)) {
        ++count;
        --day;
    }
    return count;
}

CardLines book_lines(const Summary& summary, const recents::Recent& book, std::string_view detail) {
    CardLines c;
    std::uint32_t p = std::min<std::uint32_t>(book.percent, 100);
    c.figure = std::to_string(p) + "%";
    c.progress = static_cast<float>(p / 100.0);
    c.heading = book.title;
    // The record belongs to the selected book, so book must be that one or the figures mix two
    // books.
    const speed::Speed& r = summary.record;
    if (r.pages != 0) {
        std::string pages = plural(r.pages, " PAGE", " PAGES");
        std::string time = r.seconds < 60 ? std::string("UNDER A MINUTE") : text::upper(duration_phrase(r.seconds));
        std::string sittings = plural(r.sessions, " SITTING", " SITTINGS");
        c.line = join(join(pages, time), sittings);
    }
    c.label = "READ";
    c.detail = detail;
    c.figure_size = 24;
    return c;
}

CardLines week_lines(const Summary& summary, std::int64_t now, std::int64_t offset) {
    CardLines c;
    i128 today = day_of(now, offset);
    // Slot 6 is today and slot 0 is six days ago. These are the last seven days, while the heading
    // counts from Monday, so on a Monday the bars can show reading the heading leaves out.
    std::array<std::uint64_t, 7> sums{};
    bool any_dated = false;
    for (auto& s : summary.sittings) {
        if (!s.started) continue;
        any_dated = true;
        i128 d = day_of(*s.started, offset);
        // A start after today, as when the clock was set back, is counted as today instead of
        // indexing past the array.
        if (d > today)
            sums[6] = orvell_formats::detail::add_sat(sums[6], s.seconds);
        else if (d >= today - 6) {
            auto i = static_cast<std::size_t>(d - (today - 6));
            sums[i] = orvell_formats::detail::add_sat(sums[i], s.seconds);
        }
    }
    // Without start times there are no days to draw, so the card carries the duration text and
    // returns before figure_size is set.
    if (!any_dated) {
        c.line = "READING STATS";
        c.note = duration_text(summary);
        return c;
    }
    std::uint64_t week = week_seconds_of(summary.sittings, now, offset);
    c.heading = week == 0 ? std::string("Nothing read this week") : duration_phrase(week) + " this week";
    c.figure = duration_phrase(sums[6]);

    std::uint64_t pages_today = 0;
    for (auto& s : summary.sittings) {
        if (s.started && day_of(*s.started, offset) >= today)
            pages_today = orvell_formats::detail::add_sat(pages_today, s.pages);
    }
    std::string pages = plural(pages_today, " PAGE TODAY", " PAGES TODAY");
    std::string second;
    if (!summary.books.empty()) second = text::upper(summary.books.front().title);
    // The streak takes the place of a missing title, and one day alone is not called a streak.
    if (second.empty()) {
        std::uint64_t k = streak_days(summary.sittings, now, offset);
        if (k >= 2) second = std::to_string(k) + " DAYS IN A ROW";
    }
    c.line = join(pages, second);

    std::uint64_t most = *std::max_element(sums.begin(), sums.end());
    // Bars are relative to the busiest day, which gets 1; with nothing read there is nothing to
    // divide by.
    if (most != 0) {
        for (std::size_t i = 0; i < 7; ++i) c.bars[i] = static_cast<float>(sums[i]) / static_cast<float>(most);
    }
    c.figure_size = 20;
    return c;
}

void Summary::card_text(CardLines& card, std::uint32_t page, std::int64_t now, std::int64_t offset) const {
    // The book page falls back to the week: its day-bars glyph becomes the
    // plain book glyph, so the card still reads as the book's.
    auto week_instead = [&] {
        card = week_lines(*this, now, offset);
        // The undated card has its own figure_size and keeps it.
        if (card.figure_size == 20) card.figure_size = 22;
    };
    if (page == 0) {
        card = week_lines(*this, now, offset);
        return;
    }
    if (page == 1) {
        if (selected >= books.size()) return week_instead();
        const recents::Recent& b = books[selected];
        std::uint64_t p = record.pages;
        std::uint64_t q = b.percent;
        // Handled before the estimate, which divides by q.
        if (q == 0) {
            card = book_lines(*this, b, p == 0 ? "Not started" : "Just opened");
            return;
        }
        if (q >= 100 || p == 0) return week_instead();
        // Assumes pages turned grow in step with the percentage: 50 pages at 25% leave 50 × 75 /
        // 25 = 150. The product is taken wide, since it can pass 64 bits.
        u128 wide = static_cast<u128>(p) * (100 - q);
        std::uint64_t left = wide > u64_max ? u64_max / q : static_cast<std::uint64_t>(wide / q);
        if (left == 0) return week_instead();
        // The book's own pace is used once it has 30 seconds behind it, before that the pace over
        // all books; if that is too thin as well, pages are shown instead of time.
        bool own = record.seconds >= 30;
        std::uint64_t src_pages = own ? record.pages : read_pages;
        std::uint64_t src_seconds = own ? record.seconds : read_seconds;
        std::string time;
        if (src_pages > 0 && src_seconds >= 30) {
            // Multiplying before dividing keeps the fraction of a second per page. With 150 pages
            // left and 50 read in 3000 seconds this gives 9000, plus 30 for rounding: "2 h 30
            // min".
            std::uint64_t t = orvell_formats::detail::add_sat(mul_sat(left, src_seconds) / src_pages, 30);
            if (t < 3600) {
                time = std::to_string(t / 60) + " min";
            } else {
                std::uint64_t h = t / 3600;
                std::uint64_t m = (t / 60) % 60;
                time = m == 0 ? std::to_string(h) + " h" : std::to_string(h) + " h " + std::to_string(m) + " min";
            }
        } else {
            time = left == 1 ? std::string("1 page") : std::to_string(left) + " pages";
        }
        card = book_lines(*this, b, time + " left in the book");
        return;
    }

    // The year.
    i128 year = year_of_day(day_of(now, offset));
    std::uint64_t done = 0;
    std::uint64_t going = 0;
    for (auto& b : books) {
        // A book belongs to the year it was last modified in, whether finished or not, so one
        // finished earlier but modified this year counts as done now.
        if (b.new_ || year_of_day(day_of(b.modified, offset)) != year) continue;
        (b.finished ? done : going) += 1;
    }
    std::string week_part;
    if (std::any_of(sittings.begin(), sittings.end(), [](const Sitting& x) { return x.started.has_value(); })) {
        week_part = text::upper(duration_phrase(week_seconds_of(sittings, now, offset))) + " THIS WEEK";
    }
    std::uint64_t t = orvell_formats::detail::add_sat(read_seconds, 30);
    // From an hour up the minutes are dropped: 5400 seconds reads "1 H IN ALL".
    std::string all_time = t < 3600 ? std::to_string(t / 60) + " MIN IN ALL" : std::to_string(t / 3600) + " H IN ALL";
    card = CardLines{};
    card.figure = std::to_string(done);
    card.heading = std::to_string(done) + " finished, " + std::to_string(going) + " in progress";
    card.line = join(week_part, all_time);
    card.figure_size = 23;
}

}  // namespace orvell_records::stats
