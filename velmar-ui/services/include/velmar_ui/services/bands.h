// What the header and footer bands over the page show, and the other
// position texts of the reader (bottom bar, chapter row, back marker and the
// back button's label).
//
// Every band text is upper-cased with full Unicode case mapping after it is
// formatted; an empty text means the band shows nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_records/speed.h"

namespace velmar_ui::bands {

// One band's content: "pages", "percent", "time" or "off", numbered 0 to 3.
class Value {
public:
    enum Kind : std::uint8_t { Pages = 0, Percent = 1, Time = 2, Off = 3 };

    constexpr Value(Kind kind = Pages) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }

    // The trimmed word, or `fallback` after one warning line naming `key`.
    static Value parse(std::string_view value, std::string_view key, Value fallback);

    std::string_view word() const noexcept;

private:
    Kind kind_;
};

// The reader's position as the bands see it.
struct Where {
    std::string title;        // the footer's text, and the header's without a chapter
    std::string chapter;      // may be empty
    std::uint32_t page = 0;   // counted from 1
    std::uint32_t pages = 0;  // 0 when the reader has no count
    std::uint32_t chapter_page = 0;
    std::uint32_t chapter_pages = 0;  // 0 when the reader has none
    // On the book's cover: the footer shows its text alone and the
    // percentages read 0.
    bool on_cover = false;

    // min(page, pages) x 100 / pages, rounded down; 0 without pages or on
    // the cover.
    std::uint32_t percent() const noexcept;
};

// The separator between a text and its figure: " \u00B7 ".
inline constexpr std::string_view separator = " \u00B7 ";

std::string header(Value value, const Where& where, const orvell_records::speed::Speed& speed);
std::string footer(Value value, const Where& where, const orvell_records::speed::Speed& speed);
// The footer with the publisher's own page label when it has one (shown in
// its own case); otherwise footer().
std::string publisher_footer(Value value, const Where& where, const orvell_records::speed::Speed& speed,
                             const std::optional<std::string>& label);
// The bottom bar's progress text; never empty.
std::string progress_line(Value value, const Where& where, const orvell_records::speed::Speed& speed);
// The chapter, or "Cover" before the first one.
std::string chapter_row(const Where& where);
// "Back to page {page}".
std::string back_to_page(std::uint32_t page);
// The back button's label for where the book was opened from.
std::string origin_label(std::string_view origin);

// Minutes left for `remaining` pages at the record's pace; none before the
// record holds a page and half a minute of reading.
std::optional<std::uint64_t> minutes_left(std::uint64_t remaining, const orvell_records::speed::Speed& speed) noexcept;

}  // namespace velmar_ui::bands
