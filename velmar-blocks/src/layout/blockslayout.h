// The falling-blocks screen laid out in pixels for the surface it gets: the
// 10 x 20 field under the title, a rail on each side with the hold and next
// boxes and the score lines, the status sentence and eight controls in two
// rows under the field; or a sentence saying why the surface does not fit.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velmar_ui/panel/twotone.h"

namespace velmar_blocks::blockslayout {

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class CapKind : std::uint8_t { Left, Down, Right, Hold, Pause, NewGame, TurnLeft, TurnRight };

// How the kind is printed in the app's messages ("TurnLeft").
std::string_view printed_name(CapKind kind);
// The label a control shows (empty for the three arrows).
std::string cap_label(CapKind kind, bool paused);

struct Cap {
    std::string label;
    Rect slot;
    Rect touch;
    std::uint32_t glyph = 0;
    bool pause = false;
    CapKind kind = CapKind::Left;
    friend bool operator==(const Cap&, const Cap&) = default;
};

struct Layout {
    std::array<Cap, 8> controls;
    std::int32_t width = 0, height = 0;
    std::int32_t field_x = 0, field_y = 0;
    std::int32_t cell = 0;
    Rect hold_label, hold_box, next_label, next_box;
    Rect score_line, lines_line, level_lines, status;
    friend bool operator==(const Layout&, const Layout&) = default;
};

std::expected<Layout, std::string> layout(std::int32_t width, std::int32_t height);

// Where a drop swipe may start: the field grown by 20 on every side, down
// to the first control.
Rect swipe_zone(const Layout& l);
bool in_swipe_zone(const Layout& l, std::int32_t x, std::int32_t y);
// The field grown by 3 (its frame), where a partial update draws in two
// tones.
Rect two_tone_rect(const Layout& l);
velmar_ui::twotone::Zones two_tone_zones(const Layout& l, velmar_ui::twotone::Quantise choice);
// A drop swipe's least travel down: max(2 x cell, 101).
std::int32_t swipe_length(const Layout& l);

}  // namespace velmar_blocks::blockslayout
