#include "velmar_ui/services/geom.h"

#include <algorithm>

#include "orvell_platform/layout.h"

namespace velmar_ui::geom {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// a - b, stopping at 0.
constexpr u32 sub(u32 a, u32 b) noexcept { return a > b ? a - b : 0; }

// Clamps into [lo, hi]; a range left empty by a window too small gives lo.
constexpr u32 clamp(u32 v, u32 lo, u32 hi) noexcept { return std::max(lo, std::min(v, hi)); }

// Where step s of n sits on a track of `length` pixels, to the nearest pixel.
u32 thumb_offset(u32 length, u32 s, u32 n) noexcept {
    const u64 last = u64{n} - 1;
    return static_cast<u32>((u64{length} * std::min<u64>(s, last) + last / 2) / last);
}

// The step nearest to `t` pixels along a track of `length` pixels.
u32 step_on_track(u32 t, u32 length, u32 n) noexcept {
    return static_cast<u32>((u64{t} * (u64{n} - 1) + length / 2) / length);
}

// Top and height of the rows of the settings pages.
struct Row {
    u32 top;
    u32 height;
};

u32 page1_row_height(u32 h) noexcept { return clamp(sub(h, 730) / 3, 64, 100); }
u32 later_row_height(u32 h) noexcept { return clamp(sub(h, 369) / 12, 64, 101); }

Row settings_row(u32 h, u32 page, u32 row) noexcept {
    if (page == 0) {
        static constexpr Row rows[] = {{319, 101}, {420, 102},  {522, 102}, {800, 101},
                                       {901, 102}, {1003, 102}, {1105, 101}};
        return rows[std::min<u32>(row, 6)];
    }
    if (page == 1) {
        if (row == 0) return {464, 200};
        const u32 r1 = page1_row_height(h);
        if (row <= 3) return {680 + (row - 1) * r1, r1};
        return {std::min<u32>(sub(h, 150), 1443), 90};
    }
    const u32 r2 = later_row_height(h);
    return {static_cast<u32>(319 + u64{row} * r2), r2};
}

// The note card's height for `lines` text lines.
u32 card_height(u32 h, u32 lines, u32 capacity) noexcept {
    if (lines == 0) return std::min<u32>(sub(h, 31), 185);
    return std::min<u32>(sub(h, 31), 140 + 45 * std::min(lines, capacity));
}

}  // namespace

u32 Geom::list_capacity() const noexcept { return clamp(sub(height, 360) / 82, 1, 16); }
u32 Geom::annot_capacity() const noexcept { return std::max<u32>((sub(height, 447) / 2) / 159, 1); }
u32 Geom::search_capacity() const noexcept { return std::max<u32>(sub(height, 450) / 100, 1); }
u32 Geom::font_list_capacity() const noexcept { return std::min<u32>(sub(height, 248) / 92, 12); }
u32 Geom::adv_font_list_capacity() const noexcept { return std::min<u32>(sub(sub(height, 25), 433) / 92, 12); }
u32 Geom::notecard_lines() const noexcept { return std::max<u32>(sub(height / 3, 140) / 45, 1); }

u32 Geom::page_at(u32 x, u32 pages) const noexcept {
    if (pages == 0) return 0;
    if (pages == 1 || width <= 306) return 1;
    const u32 t = x < 152 ? 0 : std::min(x, width - 154) - 152;
    return 1 + step_on_track(t, width - 306, pages);
}

u32 Geom::thumb_cx(u32 page, u32 pages) const noexcept {
    if (page < 2 || pages < 2) return 152;
    return 152 + thumb_offset(sub(width, 306), std::min(page, pages) - 1, pages);
}

Rect Geom::slider_fill(u32 page, u32 pages) const noexcept {
    const u32 f = page < 2 || pages < 2 ? 0 : thumb_offset(sub(width, 306), std::min(page, pages) - 1, pages);
    return {130, sub(height, 170), f, 5};
}

Rect Geom::progress_fill(u32 percent) const noexcept {
    const u64 p = std::min<u32>(percent, 100);
    return {0, sub(height, 19), static_cast<u32>((u64{width} * p + 99) / 100), 5};
}

u32 Geom::aa_step_at(u32 x, u32 steps) const noexcept {
    if (steps < 2 || width <= 635) return 0;
    const u32 t = x < 483 ? 0 : std::min(x, width - 152) - 483;
    return step_on_track(t, width - 635, steps);
}

u32 Geom::aa_thumb_cx(u32 step, u32 steps) const noexcept {
    if (steps < 2) return 483;
    return 483 + thumb_offset(sub(width, 635), step, steps);
}

Rect Geom::aa_fill(u32 row, u32 step, u32 steps) const noexcept {
    static constexpr u32 ys[] = {352, 445, 537};
    const u32 y = ys[std::min<u32>(row, 2)];
    const u32 f = steps < 2 ? 0 : sub(thumb_offset(sub(width, 635), step, steps), 22);
    return {483, y - 2, f, 5};
}

u32 Geom::adv_step_at(u32 x, u32 steps) const noexcept {
    if (steps < 2 || width <= 621) return 0;
    const u32 t = x <= 420 ? 0 : std::min(x, width - 200) - 421;
    return step_on_track(t, width - 621, steps);
}

u32 Geom::adv_thumb_cx(u32 step, u32 steps) const noexcept {
    if (steps < 2) return 421;
    return 421 + thumb_offset(sub(width, 621), step, steps);
}

Rect Geom::adv_fill(bool second, u32 step, u32 steps) const noexcept {
    const u32 y = second ? 635 : 544;
    const u32 f = steps < 2 ? 0 : sub(thumb_offset(sub(width, 621), step, steps), 22);
    return {421, y - 2, f, 5};
}

namespace {
// The advanced sheet's buttons' top and its preview area's height.
u32 adv_buttons_top(u32 h) noexcept { return std::min<u32>(sub(h, 156), 1524); }
u32 adv_preview_height(u32 h) noexcept { return sub(adv_buttons_top(h), 766); }
}  // namespace

Rect Geom::adv_panes() const noexcept { return {100, 696, sub(width, 200), adv_preview_height(height)}; }

Rect Geom::adv_pane(bool right) const noexcept {
    const u32 half = sub(width, 202) / 2;
    const u32 h = sub(adv_preview_height(height), 50);
    if (!right) return {102, 744, sub(half, 2), h};
    return {102 + half, 744, sub(sub(width, 204), half), h};
}

Rect Geom::adv_divider() const noexcept { return {100 + sub(width, 202) / 2, 696, 2, adv_preview_height(height)}; }

Rect Geom::adv_button(bool right) const noexcept {
    const u32 b = adv_buttons_top(height);
    return right ? Rect{sub(width, 228), b, 151, 80} : Rect{sub(width, 400), b, 162, 80};
}

Rect Geom::set_row(u32 page, u32 row) const noexcept {
    if (page == 1 && row == 0) {
        const u32 extra = sub(width, orvell_platform::kLayoutWidth);
        return {157 + extra / 8, 464, 942 + 3 * (extra / 4), 200};
    }
    const Row r = settings_row(height, page, row);
    if (page == 1 && row >= 4) return {136, r.top, sub(width, 280), 90};
    return {100, r.top, sub(width, 209), r.height};
}

std::optional<Rect> Geom::set_row_rule(u32 page, u32 row) const noexcept {
    std::optional<u32> y;
    if (page == 0) {
        static constexpr u32 ys[] = {419, 521, 0, 900, 1002, 1104};
        if (row < 6 && ys[row] != 0) y = ys[row];
    } else if (page == 1) {
        if (row <= 2) y = 679 + row * page1_row_height(height);
    } else {
        y = static_cast<u32>(318 + (u64{row} + 1) * later_row_height(height));
    }
    if (!y) return std::nullopt;
    return Rect{100, *y, sub(width, 209), 1};
}

u32 Geom::set_label_cap_top(u32 page, u32 row) const noexcept { return settings_row(height, page, row).top + 38; }

Rect Geom::set_band(u32 page, u32 band) const noexcept {
    u32 y = 272;
    if (band != 0 && page == 0) y = 753;
    if (band != 0 && page == 1) y = 980;
    return {100, y, sub(width, 209), 47};
}

Rect Geom::set_menu(u32 page, u32 row, u32 items) const noexcept {
    const u32 tall = 91 * items;
    const u32 top = settings_row(height, page, row).top;
    const u32 y = std::min(std::max<u32>(sub(sub(height, 25), tall + 20), 26), top + 15);
    return {sub(sub(width, 25), 523), y, 511, tall + 19};
}

Rect Geom::notecard(u32 lines) const noexcept {
    const u32 c = card_height(height, lines, notecard_lines());
    return {31, sub(height, c + 31), sub(width, 62), c};
}

Rect Geom::notecard_body(u32 lines) const noexcept {
    const Rect card = notecard(lines);
    return {105, card.y + 24, sub(width, 210), sub(card.height, 140)};
}

Rect Geom::notecard_foot(u32 lines) const noexcept {
    const Rect card = notecard(lines);
    return {31, sub(card.y + card.height, 91), sub(width, 62), 91};
}

Rect Geom::notecard_rule(u32 lines) const noexcept {
    const Rect card = notecard(lines);
    return {31, sub(card.y + card.height, 92), sub(width, 62), 1};
}

Rect Geom::notecard_track(u32 lines) const noexcept {
    const Rect card = notecard(lines);
    return {sub(width, 79), card.y + 24, 2, sub(card.height, 140)};
}

Rect Geom::notecard_scroll(u32 lines, u32 page, u32 page_count) const noexcept {
    const Rect card = notecard(lines);
    const u32 m = std::max<u32>(page_count, 1);
    const u32 h = sub(card.height, 140) / m;
    return {sub(width, 85), card.y + 24 + h * std::min(page, m - 1), 13, h};
}

Rect Geom::notecard_column() const noexcept {
    const u32 c = card_height(height, 0, 0);
    return {105, sub(height, c + 31), sub(width, 210), c};
}

Rect Geom::body() const noexcept { return {96, 256, sub(width, 188), sub(height, 471)}; }

Rect Geom::tab(u32 index) const noexcept { return index == 0 ? Rect{72, 147, 300, 72} : Rect{394, 147, 216, 72}; }

Rect Geom::scroll_track() const noexcept {
    return {sub(width, 97), 331, 2, sub(std::min<u32>(sub(height, 162), 1518), 331)};
}

Rect Geom::chevron(bool upper) const noexcept {
    return {sub(width, 110), upper ? 264u : std::min<u32>(sub(height, 108), 1572), 26, 13};
}

Rect Geom::popup_box(u32 rows, u32 wanted_width, u32 centre_x, const Rect& selection) const noexcept {
    const u32 w = std::max<u32>(wanted_width, 247);
    const u32 x = clamp(sub(centre_x, w / 2), 10, sub(width, w + 10));
    const u32 above = 89 * rows + 100;
    const u32 y = selection.y >= above ? selection.y - above : selection.y + selection.height + 87;
    return {x, y, w, 89 * rows + 13};
}

u32 Geom::popup_notch_x(const Rect& popup, u32 x) const noexcept {
    return clamp(x, popup.x + 24, sub(popup.x + popup.width, 24));
}

Rect Geom::ask_stem(const Rect& box, u32 x) const noexcept {
    const u32 centre = clamp(x, box.x + 179, sub(box.x + box.width, 179));
    return {centre - 179, box.y + box.height, 358, 34};
}

}  // namespace velmar_ui::geom
