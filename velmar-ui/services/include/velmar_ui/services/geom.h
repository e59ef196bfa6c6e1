// Where the reader's controls sit, computed from the window's size.
//
// The reader's markup draws from these figures and its event loop hit-tests
// taps and drags with the same functions, so a thumb is always found where
// it was drawn. The constants were tuned for a 1264 x 1680 portrait window
// and stay usable on other sizes: every subtraction that could go below
// zero stops at 0 and every division is guarded.
#pragma once

#include <cstdint>
#include <optional>

namespace velmar_ui::geom {

struct Rect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Rect&) const = default;
};

// The reader's window in logical pixels.
struct Geom {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // ---- rows that fit on one page of a list --------------------------
    std::uint32_t list_capacity() const noexcept;
    std::uint32_t annot_capacity() const noexcept;
    std::uint32_t search_capacity() const noexcept;
    std::uint32_t font_list_capacity() const noexcept;  // may be 0
    std::uint32_t adv_font_list_capacity() const noexcept;
    std::uint32_t dict_lines() const noexcept { return 9; }
    std::uint32_t notecard_lines() const noexcept;

    // ---- the page slider of the bottom bar -------------------------------
    // The 1-based page under x (0 for a book without pages).
    std::uint32_t page_at(std::uint32_t x, std::uint32_t pages) const noexcept;
    std::uint32_t thumb_cx(std::uint32_t page, std::uint32_t pages) const noexcept;
    Rect slider_fill(std::uint32_t page, std::uint32_t pages) const noexcept;
    // The progress line along the bottom edge; more than 100 counts as 100.
    Rect progress_fill(std::uint32_t percent) const noexcept;

    // ---- the font sheet's sliders (rows 0 to 2) --------------------------
    std::uint32_t aa_step_at(std::uint32_t x, std::uint32_t steps) const noexcept;
    std::uint32_t aa_thumb_cx(std::uint32_t step, std::uint32_t steps) const noexcept;
    Rect aa_fill(std::uint32_t row, std::uint32_t step, std::uint32_t steps) const noexcept;

    // ---- the advanced sheet's two sliders and its frame -----------------
    std::uint32_t adv_step_at(std::uint32_t x, std::uint32_t steps) const noexcept;
    std::uint32_t adv_thumb_cx(std::uint32_t step, std::uint32_t steps) const noexcept;
    Rect adv_fill(bool second, std::uint32_t step, std::uint32_t steps) const noexcept;
    Rect adv_panes() const noexcept;
    // The left (false) or right (true) preview pane; the reader lays the
    // book out a second time at the right pane's size.
    Rect adv_pane(bool right) const noexcept;
    Rect adv_divider() const noexcept;
    // The right (true) or left (false) button under the panes.
    Rect adv_button(bool right) const noexcept;

    // ---- the settings pages ------------------------------------------------
    // page 0, page 1, and every later page share the third layout.
    Rect set_row(std::uint32_t page, std::uint32_t row) const noexcept;
    std::optional<Rect> set_row_rule(std::uint32_t page, std::uint32_t row) const noexcept;
    std::uint32_t set_label_cap_top(std::uint32_t page, std::uint32_t row) const noexcept;
    Rect set_band(std::uint32_t page, std::uint32_t band) const noexcept;
    // The drop-down menu of a row with `items` entries.
    Rect set_menu(std::uint32_t page, std::uint32_t row, std::uint32_t items) const noexcept;

    // ---- the note card of `lines` text lines -------------------------------
    Rect notecard(std::uint32_t lines) const noexcept;
    Rect notecard_body(std::uint32_t lines) const noexcept;
    Rect notecard_foot(std::uint32_t lines) const noexcept;
    Rect notecard_rule(std::uint32_t lines) const noexcept;
    Rect notecard_track(std::uint32_t lines) const noexcept;
    Rect notecard_scroll(std::uint32_t lines, std::uint32_t page, std::uint32_t page_count) const noexcept;
    // The text column of an empty card: the width a note is wrapped to.
    Rect notecard_column() const noexcept;

    // ---- other boxes ----------------------------------------------------------
    Rect body() const noexcept;
    // Tab 0 or 1 of the contents sheet.
    Rect tab(std::uint32_t index) const noexcept;
    Rect scroll_track() const noexcept;
    Rect chevron(bool upper) const noexcept;
    // A pop-up of `rows` rows, at least 247 wide, centred on `centre_x` and
    // placed above the selection when there is room, else below it.
    Rect popup_box(std::uint32_t rows, std::uint32_t wanted_width, std::uint32_t centre_x,
                   const Rect& selection) const noexcept;
    std::uint32_t popup_notch_x(const Rect& popup, std::uint32_t x) const noexcept;
    // The stem under the question dialog `box`, pointing at x.
    Rect ask_stem(const Rect& box, std::uint32_t x) const noexcept;
};

}  // namespace velmar_ui::geom
