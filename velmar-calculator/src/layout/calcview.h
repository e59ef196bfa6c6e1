// Between the engine and the window: the 24 keys of the pad, where they sit
// on a surface (or why a surface is too small for them), the key model the
// window draws with the key just pressed, the snapshot that says whether
// anything visible changed, and the two-tone zone of a fast update.
//
// No state of its own and no Qt: the loop keeps the layout, the last
// snapshot and the pressed key, and writes what comes out of here into the
// window's view record (push_pad, push_texts) and key rows (caps_of).
//
//     auto pad = calcview::layout(1264, 1680);        // row 150, keys 290 wide, pad top 740
//     calcview::push_pad(view, *pad);
//     calcview::push_texts(view, engine);
//     auto rows = calcview::caps_of(*pad, 23);        // "=" shown pressed
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "game/calcengine.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_calculator::calcview {

using calcengine::Engine;
using calcengine::Key;

inline constexpr int kKeys = 24;
inline constexpr int kRows = 6;
inline constexpr int kColumns = 4;
// The text rows and the header above the pad take this much of the height.
inline constexpr int kDisplayHeight = 509;
// The least row a finger can hit, and the most a row grows to.
inline constexpr int kFingerRow = 101;
inline constexpr int kMaxRow = 150;
// Everything from this line down is painted in two tones while typing.
inline constexpr std::uint32_t kTwoToneTop = 149;

// One key of the pad's table: what it says, what it does, its glyph (2: the
// backspace glyph) and whether it is the accented one.
struct KeyDef {
    const char* label;
    Key key;
    std::int32_t icon;
    bool accent;
};

// Six rows of four, left to right and top to bottom: index = row * 4 + column.
const std::array<KeyDef, kKeys>& key_table();

struct PadKey {
    std::string label;
    Key key;
    std::int32_t icon = 0;
    bool accent = false;
    // The drawn key.
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // The box that takes its taps.
    std::int32_t hit_x = 0, hit_y = 0, hit_width = 0, hit_height = 0;
};

struct PadLayout {
    std::vector<PadKey> keys;  // table order
    std::int32_t width = 0, height = 0;
    std::int32_t pad_top = 0;  // top of the pad's touch band, bottom of the display area
    std::int32_t row = 0;      // height of one key row
};

// The pad for a surface of width x height logical pixels, or the sentence
// that says why it does not fit.
std::expected<PadLayout, std::string> layout(std::int32_t width, std::int32_t height);

// One row of the window's key model, in the shared key record's names
// (velmar_ui/toolkit/key_cap.h: kind is the icon, cap_* the drawn box, on
// the accent, locked the latch bar).
struct Cap {
    std::int32_t kind = 0;
    std::string label;
    float cap_x = 0, cap_y = 0, cap_width = 0, cap_height = 0;
    float hit_x = 0, hit_y = 0, hit_width = 0, hit_height = 0;
    bool on = false;
    bool locked = false;
    bool pressed = false;
    friend bool operator==(const Cap&, const Cap&) = default;
};

// The key model of a layout with `pressed` (-1: none) shown pressed.
std::vector<Cap> caps_of(const PadLayout& pad, int pressed);

// Everything the loop compares to know whether to draw again.
struct Shown {
    std::string display;
    std::string expression;
    std::string memory;  // empty while the memory is
    int pressed = -1;
    bool error = false;

    static Shown of(const Engine& engine, int pressed);
    friend bool operator==(const Shown&, const Shown&) = default;
};

// The texts of the engine as the window shows them.
struct Texts {
    std::string display_text;
    std::string expression_text;
    std::string memory_text;
    bool error_shown = false;
};
Texts texts_of(const Engine& engine);

// What a pass hands the panel, by refresh class: 1 the first frame and the
// first after a wake, 6 the frame after a turn, 10 any other change.
enum class Refresh : std::uint8_t { First = 1, Turned = 6, Change = 10 };
// Whether a class is drawn as a full-quality update (below 9) or a fast one.
constexpr bool full_quality(Refresh r) { return static_cast<int>(r) < 9; }

// The two-tone zone of a fast update over a frame of `pixels` pixels and
// `width` columns: from y 149 to the bottom, none while the light panel is
// open (its grey slider keeps its greys).
velmar_ui::twotone::Zones zones_for(std::uint32_t width, std::size_t pixels, bool light_open,
                                    velmar_ui::twotone::Quantise choice = velmar_ui::twotone::shipped());

}  // namespace velmar_calculator::calcview
