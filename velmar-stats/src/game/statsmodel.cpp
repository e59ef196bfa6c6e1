/*
 * Turns the reader's totals, sittings and book records into the texts, bars and calendar cells the
 * window shows. build() computes the figures once per load and adds the list of books; card_at()
 * later reads a single book's record again and hands it to book_card(), with the library's pace
 * from the model as a fallback. page_count(), page_books() and step_page() share one layout of the
 * list over pages and must change together. Counts may be as large as 64 bits hold, so sums and
 * products saturate or are worked out in 128 bits.
 */
#include "game/statsmodel.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "orvell_formats/calendar.h"
#include "orvell_platform/files.h"
#include "orvell_platform/int128.h"
#include "orvell_platform/text.h"
#include "orvell_records/book_facts.h"
#include "orvell_records/recents.h"
#include "orvell_records/speed.h"
#include "velmar_ui/device/clock.h"

namespace velmar_stats::statsmodel {

namespace {

using orvell_platform::i128;
using orvell_platform::u128;
using orvell_records::speed::Speed;
using orvell_records::speed::tenths;

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
// Stands for a figure that has nothing behind it, as opposed to a zero.
constexpr const char* dash = "\u2014";

// Compares before adding, since the sum itself could wrap.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > u64_max - b ? u64_max : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? u64_max : r;
}
// A quotient worked out in 128 bits (no product of 64-bit counts wraps
// there), kept within 64.
std::uint64_t narrow(u128 v) { return v > u64_max ? u64_max : static_cast<std::uint64_t>(v); }

// floor((t + offset) / 86400), wide enough for any start a log may hold.
i128 day_of(i128 t, std::int64_t offset) {
    // Division rounds towards zero, so a time before 1970 needs one day less: -1 gives quotient 0
    // and remainder -1, hence day -1.
    const i128 x = t + offset;
    i128 d = x / 86400;
    if (x % 86400 < 0) --d;
    return d;
}

const char* const month_names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Sunday first, to match the weekday number compute() indexes with.
const char* const weekday_letters[7] = {"S", "M", "T", "W", "T", "F", "S"};

std::string tenths_of_hours(std::uint64_t seconds, bool saturating) { return tenths(hour_tenths(seconds, saturating)); }

}  // namespace

// Here r is the book's own record and library the pace of all reading, used when the book has too
// little of its own.
BookCard book_card(const orvell_records::recents::Recent& book, const Speed& r, const Speed& library) {
    BookCard c;
    c.digest = book.digest;
    c.title = book.title;
    c.author = book.author;
    const std::uint64_t e = std::min<std::uint32_t>(book.percent, 100);
    c.progress = static_cast<float>(e) / 100.0f;

    // A pace needs at least one page and 30 seconds behind it.
    const Speed& s = r.pages > 0 && r.seconds >= 30 ? r : library;
    // The last test asks for at least a tenth of a page a minute, so the rate is never shown as 0.
    // The rate is floored in those tenths and then multiplied by 6: 100 pages in 7000 s give 8
    // tenths, shown as 48 pages an hour.
    if (s.pages > 0 && s.seconds >= 30 && u128{s.pages} * 600 >= s.seconds) {
        c.read_text = fmt::format("{}% READ \u00b7 {} PAGES AN HOUR", e, narrow(u128{s.pages} * 600 / s.seconds * 6));
    } else {
        c.read_text = fmt::format("{}% READ", e);
    }

    // At 0 % the divisions by e below would fail, and at 100 % nothing is left.
    const bool partway = e >= 1 && e <= 99 && r.pages > 0;
    std::optional<std::uint64_t> minutes;
    if (partway) {
        // The pages read stand for e percent, so the rest is pages * (100 - e) / e. With 60 pages
        // in 3600 s at 30 %, that is 4200 / 30 = 140 pages, 8400 s at the book's pace, and "2 H 20
        // M LEFT".
        const std::uint64_t remaining = sat_mul(r.pages, 100 - e);
        const Speed& b = r.seconds >= 30 ? r : library;
        // A remainder below e would be less than one whole page, so no time is given.
        if (remaining >= e && b.pages > 0 && b.seconds >= 30) {
            const std::uint64_t pages_left = remaining / e;
            const std::uint64_t seconds_left = sat_mul(pages_left, b.seconds) / b.pages;
            // Rounded to the nearest minute.
            minutes = sat_add(seconds_left, 30) / 60;
        }
    }
    if (minutes) {
        const std::uint64_t h = *minutes / 60, m = *minutes % 60;
        if (*minutes >= 60)
            c.left_text = m ? fmt::format("{} H {} M LEFT", h, m) : fmt::format("{} H LEFT", h);
        else
            c.left_text = fmt::format("{} M LEFT", *minutes);
    } else if (partway) {
        // No usable pace, so the rest is told in pages; when it comes to 0, no text is set.
        const std::uint64_t pages_left = sat_mul(r.pages, 100 - e) / e;
        if (pages_left == 1)
            c.left_text = "1 PAGE LEFT";
        else if (pages_left > 1)
            c.left_text = fmt::format("{} PAGES LEFT", pages_left);
    }
    c.hours_text = tenths_of_hours(r.seconds, false) + " h";
    c.sittings_text = fmt::format("{} {}", r.sessions, r.sessions == 1 ? "sitting" : "sittings");
    return c;
}

// Rounds to the nearest tenth of an hour: 5400 s give (54000 + 1800) / 3600 = 15. The saturating
// way caps the product at the 64-bit limit, the other is exact for any count.
std::uint64_t hour_tenths(std::uint64_t seconds, bool saturating) {
    if (saturating) return sat_add(sat_mul(seconds, 10), 1800) / 3600;
    return narrow((u128{seconds} * 10 + 1800) / 3600);
}

// The first page holds one book, the second two and each later one five. There are at least 2
// pages even with no books; 3 books still fit on 2, 4 to 8 need 3, and 9 need 4.
std::uint32_t page_count(std::size_t books) {
    const std::size_t over = books > 3 ? books - 3 : 0;
    return static_cast<std::uint32_t>((over + 4) / 5 + 2);
}

// A half-open range of list places, with pages counted from 0: page 2 is 3 to 8, page 3 is 8 to
// 13.
Range page_books(std::size_t books, std::uint32_t page) {
    Range r;
    if (page == 0)
        r = {0, 1};
    else if (page == 1)
        r = {1, 3};
    else
        r = {5 * std::size_t{page} - 7, 5 * std::size_t{page} - 2};
    // Cuts the range to the list: 6 books leave 3 to 6 on page 2, and a page past the end is
    // empty.
    r.first = std::min(r.first, books);
    r.end = std::min(r.end, books);
    return r;
}

// Worked out in signed 64 bits, so stepping back from page 0 gives 0 and does not wrap; a count of
// 0 also gives 0.
std::uint32_t step_page(std::uint32_t page, std::int32_t delta, std::uint32_t count) {
    const std::int64_t last = count > 0 ? std::int64_t{count} - 1 : 0;
    return static_cast<std::uint32_t>(std::clamp(std::int64_t{page} + delta, std::int64_t{0}, last));
}

StatsModel compute(const orvell_records::stats::Summary& summary, std::int64_t now, std::int64_t offset) {
    StatsModel m;

    // Overview and totals, from reader.conf's totals.
    m.hours_text = tenths_of_hours(summary.read_seconds, false);
    m.total_hours_text = m.hours_text;
    // Half a minute per sitting is added to round to the nearest: 3 sittings of 1000 s in all give
    // 1090 / 180, so 6.
    const std::uint64_t sessions = summary.read_sessions;
    // In 128 bits: a hand-edited total must neither wrap a figure nor make
    // a divisor of 0.
    m.avg_minutes_text =
        std::to_string(sessions > 0 ? narrow((u128{sessions} * 30 + summary.read_seconds) / (u128{sessions} * 60)) : 0);
    // Tenths of a page a minute, rounded down: 100 pages in 3000 s give 20.
    m.pages_per_minute_text = tenths(summary.read_seconds >= 30 && summary.read_pages > 0
                                         ? narrow(u128{summary.read_pages} * 600 / summary.read_seconds)
                                         : 0);
    // The product in 128 bits, as every other here: counts near 2^64 give
    // 100 %, not a wrapped share.
    m.finished_percent = summary.books_read > 0
                             ? static_cast<std::uint32_t>(u128{std::min(summary.books_finished, summary.books_read)} *
                                                          100 / summary.books_read)
                             : 0;
    m.books_finished_text = std::to_string(summary.books_finished);

    // Today, the bars and this week.
    const i128 today = day_of(now, offset);
    // Day 0 was a Thursday, so (day + 3) % 7 is the number of days since Monday; the second modulo
    // keeps it from going negative before 1970.
    const i128 monday = today - (((today + 3) % 7) + 7) % 7;
    std::array<std::uint64_t, 7> slots{};
    std::uint64_t week = 0;
    for (const auto& s : summary.sittings) {
        if (!s.started) continue;
        // A sitting counts wholly for the local day it started on, even if it ran past midnight.
        const i128 d = day_of(static_cast<i128>(*s.started), offset);
        // A start after today (a clock set back) counts for today.
        if (d >= today - 6) {
            // Slot 6 is today and slot 0 six days ago.
            auto& slot = slots[d > today ? 6 : static_cast<std::size_t>(d - (today - 6))];
            slot = sat_add(slot, s.seconds);
        }
        if (d >= monday) week = sat_add(week, s.seconds);
    }
    m.hours_today_text = tenths_of_hours(slots[6], true);
    m.hours_this_week_text = tenths_of_hours(week, true);
    // The bars are relative to the fullest of the seven days; with no reading at all they stay 0,
    // which avoids dividing by 0.
    const std::uint64_t most = *std::max_element(slots.begin(), slots.end());
    const auto civil = velmar_ui::clock::civil_from_epoch(now + offset);
    for (int i = 0; i < 7; ++i) {
        WeekBar bar;
        // Counts back from today's weekday: on a Wednesday (3) the last bar is W and the first, at
        // -3, wraps to 4, Thursday.
        bar.letter = weekday_letters[((civil.weekday + i - 6) % 7 + 7) % 7];
        bar.level =
            most == 0 ? 0.0f : static_cast<float>(slots[static_cast<std::size_t>(i)]) / static_cast<float>(most);
        bar.today = i == 6;
        m.week_bars.push_back(bar);
    }
    m.streak_text = std::to_string(orvell_records::stats::streak_days(summary.sittings, now, offset));

    // The calendar of this month and the two before it.
    std::array<i128, 3> firsts{}, grid_starts{};
    for (int k = 0; k < 3; ++k) {
        // k = 2 is this month. In February k = 0 gives month 0, which becomes December of the year
        // before.
        std::int64_t y = civil.year, mo = civil.month - 2 + k;
        if (mo < 1) {
            mo += 12;
            --y;
        }
        const std::int64_t next_y = mo == 12 ? y + 1 : y, next_m = mo == 12 ? 1 : mo + 1;
        const i128 first = orvell_formats::calendar::days_from_civil(y, mo, 1);
        const i128 end = orvell_formats::calendar::days_from_civil(next_y, next_m, 1);
        firsts[static_cast<std::size_t>(k)] = first;
        // The grid begins on the Monday on or before the first of the month.
        const i128 start = first - (((first + 3) % 7) + 7) % 7;
        grid_starts[static_cast<std::size_t>(k)] = start;
        // Six weeks hold any month: at most 6 days of lead and 31 of its own. A cell is -1 when
        // blank (another month or still to come), 0 for a day without reading, and 1 once a
        // sitting is found below.
        for (int c = 0; c < 42; ++c) {
            const i128 day = start + c;
            m.calendar_cells.push_back(day >= first && day < end && day <= today ? 0 : -1);
        }
        m.calendar_months.push_back(y == civil.year ? std::string(month_names[mo - 1])
                                                    : fmt::format("{} {}", month_names[mo - 1], y));
    }
    std::uint64_t month_seconds = 0;
    bool any_dated = false;
    for (const auto& s : summary.sittings) {
        if (!s.started || static_cast<std::int64_t>(*s.started) < 0) continue;
        // Set even for a sitting of 0 seconds, so the month then shows a zero figure and not the
        // dash.
        any_dated = true;
        const i128 day = std::min(day_of(static_cast<std::int64_t>(*s.started), offset), today);
        // The day's one cell that is in its month and not in the future.
        for (std::size_t k = 0; k < 3 && s.seconds != 0; ++k) {
            const i128 cell = day - grid_starts[k];
            if (cell < 0 || cell >= 42) continue;
            std::int32_t& v = m.calendar_cells[k * 42 + static_cast<std::size_t>(cell)];
            // Neighbouring grids overlap, but there the day's cell is -1 and is passed over; a
            // cell already at 1 stays so.
            if (v == 0) {
                v = 1;
                break;
            }
        }
        // Days were capped at today above, so no upper bound is needed.
        if (day >= firsts[2]) month_seconds = sat_add(month_seconds, s.seconds);
    }
    m.month_hours_text = any_dated ? tenths_of_hours(month_seconds, true) + " h" : dash;

    std::uint64_t longest = 0;
    // Sittings without a start count here too, unlike in the bars and the calendar.
    for (const auto& s : summary.sittings) longest = std::max(longest, s.seconds);
    if (longest == 0) {
        m.longest_sitting_text = dash;
    } else {
        // Rounded before it is split, so 3570 s become 60 minutes and read "1 h", not "59 min".
        const std::uint64_t minutes = sat_add(longest, 30) / 60;
        const std::uint64_t h = minutes / 60, r = minutes % 60;
        if (minutes < 60)
            m.longest_sitting_text = fmt::format("{} min", minutes);
        else
            m.longest_sitting_text = r ? fmt::format("{} h {} min", h, r) : fmt::format("{} h", h);
    }
    m.through_text = fmt::format("Through {} {} {}", civil.day, month_names[civil.month - 1], civil.year);

    // The fallback pace card_at() passes to book_card().
    m.library = Speed{summary.read_pages, summary.read_seconds, summary.read_sessions, false};
    return m;
}

StatsModel build(const std::filesystem::path& reader_data, std::int64_t now, std::int64_t offset,
                 const std::function<bool()>& stopped) {
    // The figures come from the sessions log and reader.conf's totals; the
    // books only from the list, whose cards are made page by page.
    StatsModel m = compute(orvell_records::stats::Summary::load(reader_data, {}, now, offset), now, offset);
    // Shorter than the library when stopped said yes; the figures above do not depend on it.
    m.books = BookList::read(reader_data, stopped);
    // Kept so card_at() reads from the same folder the list came from.
    m.reader_data = reader_data;
    return m;
}

// The place i must be below the size of the list.
BookCard card_at(const StatsModel& model, std::size_t i) {
    orvell_records::recents::Recent book;
    book.digest = model.books.digest(i);
    // The record may have gone since the list was made; empty text is then parsed and the card is
    // still built.
    const auto text = orvell_platform::files::read_whole(model.reader_data / (book.digest + ".home"));
    const orvell_records::face::Facts facts = orvell_records::face::Facts::parse(text ? *text : std::string());
    book.path = facts.path;
    // A record without a title is shown by its book's file name, as Home does.
    book.title = orvell_platform::text::trim(facts.title).empty()
                     ? orvell_platform::text::lossy_utf8(std::filesystem::path(facts.path).filename().native())
                     : facts.title;
    book.author = facts.author;
    book.percent = facts.percent;
    return book_card(book, orvell_records::stats::Summary::book_record(model.reader_data, book.digest), model.library);
}

}  // namespace velmar_stats::statsmodel
