// What the five-letter window shows, worked out without the toolkit: the
// screen's geometry for a surface (or the sentence refusing it) and the
// rows of the board, the two action caps, the keyboard and the outlines
// that the window draws as given.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/fivegame.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_fiveletters::fiveview {

enum class ActionKind : std::uint8_t { Practice, Today };

struct Box {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

struct ActionCap {
    std::string label;
    ActionKind kind = ActionKind::Practice;
    Box box;
    Box target;
    bool lit = false;
    bool operator==(const ActionCap&) const = default;
};

// The message box's height beside the board when there is room for it:
// three lines of its 40 px type (54.5 px a line), the legend whole.
inline constexpr std::int32_t kWideMessageHeight = 180;

struct Layout {
    std::int32_t width = 0, height = 0;
    std::int32_t board_width = 0, board_height = 0, board_top = 0;
    std::int32_t cell = 0, board_x = 0, board_y = 0;
    Box message;
    std::int32_t actions_x = 0, actions_y = 0, half = 0;
    std::int32_t keyboard_top = 0;
    std::vector<ActionCap> actions;

    // The geometry of a W x H logical surface, or why it cannot hold the game.
    static std::expected<Layout, std::string> for_surface(std::int32_t width, std::int32_t height);
};

// The window's rows (their fields are the window's row records', by name).
struct TileRow {
    std::string letter;
    float height = 0;
    int mark = 0;  // 0 none, 1 plain, 2 elsewhere, 3 right place
    float width = 0, x = 0, y = 0;
    bool small = false;
    bool operator==(const TileRow&) const = default;
};

// A cap: the shared key row (hit_* the touch box, cap_* the drawn box).
using CapRow = velmar_ui::keyboard::KeyRow;

struct OutlineRow {
    float height = 0, width = 0, x = 0, y = 0;
    bool operator==(const OutlineRow&) const = default;
};

// Everything publish() brings up to date.
struct Screen {
    std::vector<TileRow> tiles;
    std::vector<CapRow> action_rows;
    std::vector<CapRow> keyboard_rows;
    std::vector<OutlineRow> outlines;
    std::string message;
    bool operator==(const Screen&) const = default;
};

Screen screen(const Layout& layout, const std::vector<velmar_ui::keyboard::Cap>& caps, const fivegame::Game& game,
              int pressed_action, int pressed_key);

// The letter of a cap's text, lower case, when it is exactly one ASCII letter.
std::optional<char> key_letter(std::string_view text);

}  // namespace velmar_fiveletters::fiveview
