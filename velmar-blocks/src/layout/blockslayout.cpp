/*
 * Turns a surface size into pixel rectangles for the field, the rails and the controls, or into a
 * sentence saying why they do not fit. The height fixes the cell size, the cell size fixes the
 * field's width, and what is left over is split into two equal rails. The other functions derive
 * the swipe area, the two-tone area and the swipe length from a finished Layout, so they have to
 * be asked again whenever the layout is replaced.
 */
#include "layout/blockslayout.h"

#include <algorithm>

#include <fmt/format.h>

namespace velmar_blocks::blockslayout {

namespace {

constexpr std::int32_t field_top = 243;
constexpr std::int32_t margin = 52;
constexpr std::int32_t row_height = 130;
// Upper row, then lower row, left to right.
constexpr std::array<CapKind, 8> order = {CapKind::Hold, CapKind::Pause, CapKind::NewGame, CapKind::TurnLeft,
                                          CapKind::Left, CapKind::Down,  CapKind::Right,   CapKind::TurnRight};

// Gives a nonzero number for just the three kinds that cap_label leaves blank, so a control
// carries either words or a glyph.
std::uint32_t glyph_of(CapKind k) {
    switch (k) {
        case CapKind::Left:
            return 4;
        case CapKind::Down:
            return 7;
        case CapKind::Right:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

std::string_view printed_name(CapKind kind) {
    switch (kind) {
        case CapKind::Left:
            return "Left";
        case CapKind::Down:
            return "Down";
        case CapKind::Right:
            return "Right";
        case CapKind::Hold:
            return "Hold";
        case CapKind::Pause:
            return "Pause";
        case CapKind::NewGame:
            return "NewGame";
        case CapKind::TurnLeft:
            return "TurnLeft";
        case CapKind::TurnRight:
            return "TurnRight";
    }
    // Reached only by a value outside the enum; a new kind needs its own case above.
    return "";
}

std::string cap_label(CapKind kind, bool paused) {
    switch (kind) {
        case CapKind::Hold:
            return "Hold";
        case CapKind::Pause:
            return paused ? "Resume" : "Pause";
        case CapKind::NewGame:
            return "New game";
        case CapKind::TurnLeft:
            return "Turn left";
        case CapKind::TurnRight:
            return "Turn right";
        default:
            return "";
    }
}

std::expected<Layout, std::string> layout(std::int32_t W, std::int32_t H) {
    // 563 is all the height that is not field: 243 above it, then 20, a 130 row, 20, a 130 row and
    // 20 at the bottom. On a 1264x1680 surface room is 1117 and cell is 55.
    const std::int32_t room = H - 563;
    if (room < 1)
        return std::unexpected(
            fmt::format("a {}x{} surface leaves {} px under the title, which is not a field", W, H, room));
    const std::int32_t cell = room / 20;
    // 480 is 20 rows of 24 px, so this is the same test as cell < 24; at 479 the cell would be 23.
    if (room < 480)
        return std::unexpected(fmt::format(
            "a {}x{} surface gives a {} px cell, which is under the {} px a falling block has to be to be seen", W, H,
            cell, 24));
    // 386 gives each rail at least 193 px. That keeps box at 93 or less and inner at 101 in the
    // narrowest case, so no width below turns negative.
    if (W - 10 * cell < 386) return std::unexpected(std::string("not enough room beside the field for balanced rails"));
    const std::int32_t rail = (W - 10 * cell) / 2;
    const std::int32_t box = std::min(rail - 100, 4 * cell);
    // The rail less the 52 px outer margin and a 40 px gap to the field. At 1264x1680 the rail is
    // 357, box 220, inner 265 and half 22, which centres the box in the inner width.
    const std::int32_t inner = rail - 92;
    const std::int32_t half = (inner - box) / 2;

    Layout l;
    l.width = W;
    l.height = H;
    l.field_x = rail;
    l.field_y = field_top;
    l.cell = cell;
    l.hold_label = {margin + half, field_top, box, 48};
    l.hold_box = {margin + half, 291, box, box};
    l.next_label = {(W - margin) - box - half, field_top, box, 48};
    l.next_box = {(W - margin) - box - half, 291, box, box};
    l.score_line = {margin, box + 331, inner, 72};
    l.lines_line = {margin, box + 403, inner, 72};
    l.level_lines = {margin, box + 475, inner, 144};
    l.status = {(W - margin) - inner, box + 331, inner, 216};

    // Edges are half open, so rectangles that merely touch do not overlap.
    const auto overlap = [](std::int32_t ax0, std::int32_t ax1, std::int32_t ay0, std::int32_t ay1, std::int32_t bx0,
                            std::int32_t bx1, std::int32_t by0,
                            std::int32_t by1) { return ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1; };
    // The sentence against the lower row of controls.
    if (overlap(l.status.x, W - margin, box + 331, box + 547, margin, W - margin, H - 150, H - 20))
        return std::unexpected(fmt::format(
            "a {}x{} surface puts the controls over the sentence, which is a page that does not fit", W, H));
    // The field's height is 20 * cell and not room, so the pixels lost in the division widen the
    // gap between the two rows of controls. With 55 px cells the upper row runs from 1363 to 1493
    // and the lower one starts at 1530.
    const std::int32_t upper_y = field_top + 20 * cell + 20;
    if (overlap(margin, W - margin, upper_y, upper_y + row_height, margin, W - margin, H - 150, H - 20))
        return std::unexpected(
            fmt::format("a {}x{} surface puts the strip under the field over the row of controls", W, H));

    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool upper = i < 3;
        const std::int32_t columns = upper ? 3 : 5;
        const std::int32_t y = upper ? upper_y : H - 150;
        const std::int32_t c = upper ? static_cast<std::int32_t>(i) : static_cast<std::int32_t>(i) - 3;
        const std::int32_t column_width = (W - 2 * margin) / columns;
        const std::int32_t x = margin + c * column_width;
        // The last column's touch area takes the remainder of the division, while its drawn slot
        // keeps the common width. For W = 1264 the upper columns are 386 px and the last touch
        // area is 388, ending exactly at the right margin.
        const std::int32_t touch_width = c == columns - 1 ? (W - margin) - x : column_width;
        const CapKind kind = order[i];
        l.controls[i] = Cap{cap_label(kind, false), {x, y, column_width, row_height}, {x, y, touch_width, row_height},
                            glyph_of(kind),         kind == CapKind::Pause,           kind};
        if (touch_width < 101)
            return std::unexpected(
                fmt::format("a {}x{} surface gives the {} cap a {}x{} target, which is under the {} px a finger needs",
                            W, H, printed_name(kind), touch_width, 130, 101));
    }
    return l;
}

// Relies on controls[0] being in the upper row, as the order table has it. With 55 px cells at
// 1264x1680 this is x 337, y 223, 590 wide and 1140 high, ending where that row begins.
Rect swipe_zone(const Layout& l) { return {l.field_x - 20, 223, 10 * l.cell + 40, l.controls[0].slot.y - 223}; }

bool in_swipe_zone(const Layout& l, std::int32_t x, std::int32_t y) {
    const Rect z = swipe_zone(l);
    return x >= z.x && x < z.x + z.w && y >= z.y && y < z.y + z.h;
}

Rect two_tone_rect(const Layout& l) {
    // Clamped to the surface at both ends. two_tone_zones casts these values to unsigned, where a
    // negative one would become huge.
    const std::int32_t x = std::max(l.field_x - 3, 0), y = std::max(l.field_y - 3, 0);
    return {x, y, std::min(10 * l.cell + 6, l.width - x), std::min(20 * l.cell + 6, l.height - y)};
}

velmar_ui::twotone::Zones two_tone_zones(const Layout& l, velmar_ui::twotone::Quantise choice) {
    velmar_ui::twotone::Zones zones(choice);
    const Rect r = two_tone_rect(l);
    zones.add({static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y), static_cast<std::uint32_t>(r.w),
               static_cast<std::uint32_t>(r.h)});
    return zones;
}

// Two cells decide from 51 px cells up; below that 101 does. A 55 px cell asks for 110 px, a 24 px
// cell for 101 and not 48.
std::int32_t swipe_length(const Layout& l) { return std::max(2 * l.cell, 101); }

}  // namespace velmar_blocks::blockslayout
