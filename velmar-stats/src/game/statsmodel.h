// Every figure and text of the reading statistics screens, computed from
// the reader's own records (read through orvell-records' store), the current
// time and the local offset: the overview and totals, today, the day streak
// and this week, the seven-day bars, the three-month calendar, and the
// books, whose cards are made for the page that shows them. No Qt: the
// window only copies these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvell_records/stats.h"
#include "game/booklist.h"

namespace velmar_stats::statsmodel {

struct WeekBar {
    std::string letter;  // first letter of the weekday
    float level = 0.0f;  // 0 to 1
    bool today = false;
    friend bool operator==(const WeekBar&, const WeekBar&) = default;
};

struct BookCard {
    std::string digest, title, author;
    std::string read_text, hours_text, left_text, sittings_text;
    float progress = 0.0f;
    friend bool operator==(const BookCard&, const BookCard&) = default;
};

struct StatsModel {
    std::string hours_text, avg_minutes_text, pages_per_minute_text, books_finished_text, total_hours_text;
    std::vector<WeekBar> week_bars;
    std::string hours_today_text, streak_text, hours_this_week_text;
    // The listed books, and where their records are read when a page
    // shows them, with the library's speed beside them.
    BookList books;
    std::filesystem::path reader_data;
    orvell_records::speed::Speed library;
    std::vector<std::int32_t> calendar_cells;  // 126: three months of 42, Monday first
    std::vector<std::string> calendar_months;  // oldest first
    std::string month_hours_text, longest_sitting_text, through_text;
    std::uint32_t finished_percent = 0;
};

// The figures of a loaded summary (its book list is not read here).
StatsModel compute(const orvell_records::stats::Summary& summary, std::int64_t now, std::int64_t offset);

// Lists the books and loads the summary from the reader's data folder, and
// computes the model. Never fails: what is missing reads as empty. The
// listing ends early once `stopped` says yes (BookList::read).
StatsModel build(const std::filesystem::path& reader_data, std::int64_t now, std::int64_t offset,
                 const std::function<bool()>& stopped = {});

// The card of one book from its Home record's facts, its own reading record
// and the library's totals.
BookCard book_card(const orvell_records::recents::Recent& book, const orvell_records::speed::Speed& own,
                   const orvell_records::speed::Speed& library);
// The card of listed book i (below books.size()), its two records read now
// from the model's reader data folder.
BookCard card_at(const StatsModel& model, std::size_t i);

// Pages of the book list: page 0 holds book 0, page 1 books 1 and 2, every
// later page five more.
std::uint32_t page_count(std::size_t books);
struct Range {
    std::size_t first = 0, end = 0;
};
Range page_books(std::size_t books, std::uint32_t page);
// The page a step of delta leads to from page, kept within 0 .. count - 1.
std::uint32_t step_page(std::uint32_t page, std::int32_t delta, std::uint32_t count);

// Tenths of hours from seconds, halves up; saturating where asked.
std::uint64_t hour_tenths(std::uint64_t seconds, bool saturating);

}  // namespace velmar_stats::statsmodel
