/*
 * Builds the lines a reader shows around a page: header, footer, progress line and a few labels.
 * The caller passes a Where for the position and, for time estimates, a Speed; the Value picks
 * pages, percent, time or nothing. Each function works from its arguments alone. An empty string
 * means there is nothing to draw, as when no time estimate can be made.
 */
#include <algorithm>
#include <limits>

#include "velmar_ui/services/bands.h"

#include "orvell_platform/text.h"

namespace velmar_ui::bands {
namespace {

namespace text = orvell_platform::text;
using u64 = std::uint64_t;

// Stops at 0 instead of wrapping, so a page number past the end reads as none left.
u64 sub(u64 a, u64 b) { return a > b ? a - b : 0; }

std::string with_figure(std::string_view what, std::string_view figure) {
    std::string s(what);
    s += separator;
    s += figure;
    return s;
}

std::string of(u64 a, u64 b) { return std::to_string(a) + " of " + std::to_string(b); }

// "17 pages left", "1 page left": what the header's pages choice ("Pages
// left in chapter") promises, not a position.
std::string pages_left(u64 left) { return std::to_string(left) + (left == 1 ? " page left" : " pages left"); }

// Raises both numbers to at least 1, so a position of 0 of 0 reads "PAGE 1 OF 1".
std::string page_line(const Where& w) {
    return text::upper("page " + of(std::max<u64>(w.page, 1), std::max<u64>(w.pages, 1)));
}

// The time-left words, or none.
std::optional<std::string> time_left(u64 remaining, const orvell_records::speed::Speed& speed) {
    auto minutes = minutes_left(remaining, speed);
    if (!minutes) return std::nullopt;
    std::string words = orvell_records::speed::remaining(*minutes);
    if (words.empty()) return std::nullopt;
    return words;
}

}  // namespace

// Capping page at pages keeps the result at 100 or below, and widening to 64 bits first keeps the
// product from overflowing. Division rounds down: page 199 of 200 is 99, so 100 appears only at
// the last page.
std::uint32_t Where::percent() const noexcept {
    if (pages == 0 || on_cover) return 0;
    return static_cast<std::uint32_t>(u64{std::min(page, pages)} * 100 / pages);
}

// Gives no estimate without pages read or with under 30 seconds on record. Otherwise it rounds to
// the nearest minute: 10 pages left at 20 pages in 590 seconds is 5900 / 20 = 295 seconds, and
// (295 + 30) / 60 = 5. Both the product and the rounding step stop at the largest value instead of
// wrapping.
std::optional<u64> minutes_left(u64 remaining, const orvell_records::speed::Speed& speed) noexcept {
    if (speed.pages == 0 || speed.seconds < 30) return std::nullopt;
    constexpr u64 top = std::numeric_limits<u64>::max();
    u64 product = 0;
    if (__builtin_mul_overflow(remaining, speed.seconds, &product)) product = top;
    const u64 seconds = product / speed.pages;
    return (seconds > top - 30 ? top : seconds + 30) / 60;
}

std::string header(Value value, const Where& w, const orvell_records::speed::Speed& speed) {
    const std::string& t = w.chapter.empty() ? w.title : w.chapter;
    switch (value) {
        case Value::Off:
            return {};
        case Value::Pages:
            return text::upper(with_figure(
                t, pages_left(w.chapter_pages != 0 ? sub(w.chapter_pages, w.chapter_page) : sub(w.pages, w.page))));
        case Value::Percent:
            return text::upper(with_figure(t, std::to_string(w.percent()) + "%"));
        case Value::Time: {
            // Counts to the end of the chapter, or of the book when the chapter's length is
            // unknown (0). footer() always counts to the end of the book.
            const u64 left = w.chapter_pages != 0 ? sub(w.chapter_pages, w.chapter_page) : sub(w.pages, w.page);
            auto words = time_left(left, speed);
            return words ? text::upper(with_figure(t, *words)) : std::string();
        }
    }
    return {};
}

std::string footer(Value value, const Where& w, const orvell_records::speed::Speed& speed) {
    if (value == Value::Off) return {};
    // The cover shows the title alone for every choice but Off, so the cases below need not
    // consider it.
    if (w.on_cover) return text::upper(w.title);
    switch (value) {
        case Value::Pages:
            return text::upper(with_figure(w.title, of(w.page, w.pages)));
        case Value::Percent: {
            const u64 p = w.pages == 0 ? 0 : u64{std::min(w.page, w.pages)} * 100 / w.pages;
            return text::upper(with_figure(w.title, std::to_string(p) + "%"));
        }
        case Value::Time: {
            auto words = time_left(sub(w.pages, w.page), speed);
            return words ? text::upper(with_figure(w.title, *words)) : std::string();
        }
        case Value::Off:
            break;
    }
    return {};
}

// Replaces the footer only for the pages choice, off the cover, with a label that is not blank;
// otherwise footer() decides.
std::string publisher_footer(Value value, const Where& w, const orvell_records::speed::Speed& speed,
                             const std::optional<std::string>& label) {
    if (value == Value::Pages && !w.on_cover && label && !text::trim(*label).empty()) {
        // The label is the publisher's own text: its case is kept.
        return text::upper(w.title) + std::string(separator) + "Publisher page " + *label;
    }
    return footer(value, w, speed);
}

// Unlike footer(), this falls back to the page position when the choice is Off or no time estimate
// exists, so the line is not left empty.
std::string progress_line(Value value, const Where& w, const orvell_records::speed::Speed& speed) {
    switch (value) {
        case Value::Pages:
            if (!w.on_cover) return text::upper("page " + of(w.page, w.pages));
            return page_line(w);
        case Value::Off:
            return page_line(w);
        case Value::Percent:
            return text::upper(with_figure(w.title, std::to_string(w.percent()) + "%"));
        case Value::Time: {
            auto words = time_left(sub(w.pages, w.page), speed);
            return words ? text::upper(with_figure(w.title, *words)) : page_line(w);
        }
    }
    return page_line(w);
}

std::string chapter_row(const Where& w) { return w.chapter.empty() ? std::string("Cover") : w.chapter; }

std::string back_to_page(std::uint32_t page) { return "Back to page " + std::to_string(page); }

std::string origin_label(std::string_view origin) {
    return text::trim(origin) == "library" ? "Back to My Books" : "Back to Home";
}

}  // namespace velmar_ui::bands
