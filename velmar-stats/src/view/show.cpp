/*
 * Turns the computed model into what the window displays. view_of copies the model's texts and
 * figures beside the fixed captions and clamps the page; show_page applies that view, then sets
 * the calendar cells and builds the rows of the page's books from card_at and the cover cache.
 * Shown carries state from call to call, so one Shown must stay with one window: the next view is
 * applied against the one it holds.
 */
#include "view/show.h"

#include <algorithm>
#include <utility>

namespace velmar_stats {

namespace sm = statsmodel;

namespace {

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 1234567 at i = 1 (6
        // left) and i = 4 (3 left). The test for i > 0 keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string page_text(std::uint32_t page, std::uint32_t count) {
    // Widened to 64 bits before the 1 is added, so the highest page number does not wrap to 0.
    return "Page " + grouped(std::uint64_t{page} + 1) + " of " + grouped(count);
}

ui::StatsView view_of(const sm::StatsModel& model, std::uint32_t page) {
    const std::uint32_t count = sm::page_count(model.books.size());
    ui::StatsView v;
    v.calendar_months = model.calendar_months;
    v.month_hours_text = model.month_hours_text;
    v.longest_sitting_text = model.longest_sitting_text;
    v.through_text = model.through_text;
    v.title = "Reading stats";
    v.all_tab_label = "All Items";
    v.week_tab_label = "This Week";
    v.books_tab_label = "Books";
    v.books_empty_text = "Books you have read appear here.";
    v.finished_caption = "of your books are finished";
    v.overview_values = {model.hours_text, model.avg_minutes_text, model.pages_per_minute_text};
    v.overview_labels = {"Hours of reading", "Avg. minutes per session", "Avg. pages per minute"};
    v.finished_fraction = static_cast<float>(model.finished_percent) / 100.0f;
    v.finished_percent_text = std::to_string(model.finished_percent) + "%";
    v.totals_values = {model.books_finished_text, model.total_hours_text};
    v.totals_labels = {"Books finished", "Total hours"};
    v.week_bars = model.week_bars;
    v.week_values = {model.hours_today_text, model.streak_text, model.hours_this_week_text};
    v.week_labels = {"Total hours today", "Day streak", "Hours this week"};
    // Pages count from 0, so the last is count - 1: page 9 of 3 becomes 2, and the text made from
    // the clamped value reads "Page 3 of 3".
    v.page = static_cast<int>(std::min(page, count - 1));
    v.page_count = static_cast<int>(count);
    v.page_text = page_text(static_cast<std::uint32_t>(v.page), count);
    return v;
}

std::uint32_t show_page(const ui::StatsWindowHandle& window, Shown& shown, const sm::StatsModel& model,
                        std::uint32_t page, CoverCache& covers) {
    // The shared rows (surface, back label, dark mode) are the program's.
    ui::StatsView v = view_of(model, page);
    // view_of does not set these four, so they are copied before the view is applied and stored;
    // otherwise shown.view would lose them for the following calls too.
    v.surface_width = shown.view.surface_width;
    v.surface_height = shown.view.surface_height;
    v.back_label = shown.view.back_label;
    v.dark_mode = shown.view.dark_mode;
    // Before the first fill shown.view can hold the shared rows but has not been applied here, so
    // null is passed instead of a view to compare with.
    v.apply(window, shown.filled ? &shown.view : nullptr);
    shown.view = v;
    shown.filled = true;

    window.set_calendar_cells(QList<int>(model.calendar_cells.begin(), model.calendar_cells.end()));
    // From here on the clamped page counts, not the one asked for, so the rows and the returned
    // number agree with the page text.
    const auto shown_page = static_cast<std::uint32_t>(v.page);
    const sm::Range range = sm::page_books(model.books.size(), shown_page);
    std::vector<ui::BookRow> rows;
    for (std::size_t i = range.first; i < range.end; ++i) {
        const sm::BookCard card = sm::card_at(model, i);
        ui::BookRow row;
        if (auto cover = covers.lookup(card.digest)) {
            row.cover = *cover;
            row.has_cover = true;
        }
        row.author = QString::fromStdString(card.author);
        row.read_text = QString::fromStdString(card.read_text);
        row.hours_text = QString::fromStdString(card.hours_text);
        row.left_text = QString::fromStdString(card.left_text);
        row.sittings_text = QString::fromStdString(card.sittings_text);
        row.title = QString::fromStdString(card.title);
        row.progress = card.progress;
        rows.push_back(std::move(row));
    }
    // A new page's rows are new rows: the old ones go first, so nothing of
    // a row is carried over to where another page puts it.
    window.set_book_rows({});
    window.set_book_rows(std::move(rows));
    return shown_page;
}

}  // namespace velmar_stats
