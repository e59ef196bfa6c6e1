/*
 * Turns a surface size into boxes, and those boxes with the keyboard caps and the game into rows
 * to draw. for_surface() comes first and refuses a surface that is too small, so screen() lays out
 * from its Layout without checking sizes again. screen() keeps no state: the same layout, caps,
 * game and pressed indexes give an equal Screen, so two of them can be compared to see whether
 * anything changed.
 */
#include "layout/fiveview.h"

#include <algorithm>

#include <fmt/format.h>

namespace velmar_fiveletters::fiveview {

using fivegame::Mark;

std::expected<Layout, std::string> Layout::for_surface(std::int32_t w, std::int32_t h) {
    // A square surface counts as portrait.
    const bool landscape = w > h;
    // The bottom 520 px belong to the keyboard, so a height under 764 is refused.
    if (h - 520 < 244)
        return std::unexpected(
            fmt::format("a {}x{} surface puts the keyboard band at {}, which is over the page title", w, h, h - 520));
    const std::int32_t side = landscape ? (2 * w - 208) / 5 : 0;
    // Passing means 2 * w - 208 is at least 505, and 505 / 5 is just the 101 px the controls need.
    if (landscape && 2 * w - 208 <= 504)
        return std::unexpected(
            fmt::format("a {}x{} surface leaves {} px beside the board, which is under the {} px the controls need", w,
                        h, side, 101));
    if (!landscape && w - 644 < 101)
        return std::unexpected(
            fmt::format("a {}x{} surface leaves {} px for the sentence beside the controls", w, h, w - 644));
    Layout l;
    l.width = w;
    l.height = h;
    l.board_width = landscape ? w - side - 124 : w - 104;
    l.board_height = landscape ? h - 783 : h - 933;
    l.board_top = landscape ? 243 : 393;
    if (l.board_width < 1 || l.board_height < 1)
        return std::unexpected(fmt::format("a {}x{} surface leaves {}x{} for the board, which is not one", w, h,
                                           l.board_width, l.board_height));
    // The smaller quotient keeps the tiles square and the whole board inside its area; the space
    // left over is halved on both sides. On 1264 x 1680 the area is 1160 x 747, the cell is
    // min(232, 124) = 124, and the board starts at x 322, y 394.
    l.cell = std::min(l.board_width / 5, l.board_height / 6);
    if (l.cell < 48)
        return std::unexpected(
            fmt::format("a {}x{} surface gives a {} px cell, which is under the {} px a letter needs to be read", w, h,
                        l.cell, 48));
    l.board_x = 52 + (l.board_width - 5 * l.cell) / 2;
    l.board_y = l.board_top + (l.board_height - 6 * l.cell) / 2;
    if (landscape) {
        // The column beside the board is narrower than the legend's first
        // sentence: the box takes three lines, and the caps come down
        // under it, as far as the keyboard band leaves room.
        l.actions_y = std::clamp(h - 520 - 150, 393, 243 + kWideMessageHeight + 20);
        // On 1680 x 1264, clamp(594, 393, 443) gives 443 and a message box of exactly 180 px. A
        // lower surface, such as 1100 high, pulls the caps up to 430 so that they end 20 px above
        // the keyboard band, and the message box shrinks with them.
        l.message = {w - side - 52, 243, side, l.actions_y - 20 - 243};
        l.actions_x = w - side - 52;
        l.half = side / 2;
    } else {
        l.message = {52, 243, w - 644, 130};
        l.actions_x = w - 572;
        l.actions_y = 243;
        l.half = 260;
    }
    l.keyboard_top = h - 520;
    const Box practice{l.actions_x, l.actions_y, l.half, 130};
    const Box today{l.actions_x + l.half, l.actions_y, l.half, 130};
    // Today's target runs on past its box to the right edge of the surface, 312 px wide in
    // portrait, so a touch in the margin still counts.
    l.actions = {
        {"Practice", ActionKind::Practice, practice, practice, false},
        {"Today", ActionKind::Today, today, {today.x, today.y, w - today.x, 130}, false},
    };
    for (const ActionCap& cap : l.actions) {
        if (cap.target.width < 101)
            return std::unexpected(
                fmt::format("a {}x{} surface gives the {} cap a {}x{} target, which is under the {} px a finger needs",
                            w, h, cap.label, cap.target.width, 130, 101));
    }
    return l;
}

std::optional<char> key_letter(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    const char c = text[0];
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return std::nullopt;
}

namespace {

// Shifts by one because a tile uses 0 for no mark while Mark starts with Plain at 0; RightPlace,
// 2, becomes 3.
int mark_of(Mark m) { return static_cast<int>(m) + 1; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Screen screen(const Layout& layout, const std::vector<velmar_ui::keyboard::Cap>& caps, const fivegame::Game& game,
              int pressed_action, int pressed_key) {
    Screen s;
    const float cell = static_cast<float>(layout.cell);
    s.tiles.reserve(30);
    // Rows below the guess count are scored, the row at the count shows typed without marks, and
    // later rows are blank. All 30 tiles are made each time, row by row. After six guesses no row
    // is left for typed.
    for (std::size_t r = 0; r < fivegame::max_guesses; ++r) {
        std::array<Mark, 5> marks{};
        if (r < game.guesses.size()) marks = fivegame::score(game.answer, game.guesses[r]);
        for (std::size_t c = 0; c < 5; ++c) {
            TileRow t;
            char letter = ' ';
            if (r < game.guesses.size()) {
                letter = game.guesses[r][c];
                t.mark = mark_of(marks[c]);
            } else if (r == game.guesses.size() && c < game.typed.size()) {
                letter = game.typed[c];
            }
            if (letter != ' ') t.letter = std::string(1, upper(letter));
            t.height = t.width = cell;
            t.x = static_cast<float>(layout.board_x) + cell * static_cast<float>(c);
            t.y = static_cast<float>(layout.board_y) + cell * static_cast<float>(r);
            t.small = layout.cell < 72;
            s.tiles.push_back(std::move(t));
        }
    }
    for (std::size_t i = 0; i < layout.actions.size(); ++i) {
        const ActionCap& a = layout.actions[i];
        CapRow row;
        row.label = a.label;
        row.hit_x = static_cast<float>(a.target.x);
        row.hit_y = static_cast<float>(a.target.y);
        row.hit_width = static_cast<float>(a.target.width);
        row.hit_height = static_cast<float>(a.target.height);
        row.cap_x = static_cast<float>(a.box.x);
        row.cap_y = static_cast<float>(a.box.y);
        row.cap_width = static_cast<float>(a.box.width);
        row.cap_height = static_cast<float>(a.box.height);
        row.on = a.lit;
        // pressed_action is an index into layout.actions, and -1 matches no cap; pressed_key works
        // the same way on caps.
        row.pressed = static_cast<int>(i) == pressed_action;
        s.action_rows.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const velmar_ui::keyboard::Cap& cap = caps[i];
        CapRow row;
        row.kind = cap.icon;
        row.label = cap.text;
        row.hit_x = static_cast<float>(cap.touch.x);
        row.hit_y = static_cast<float>(cap.touch.y);
        row.hit_width = static_cast<float>(cap.touch.width);
        row.hit_height = static_cast<float>(cap.touch.height);
        row.cap_x = static_cast<float>(cap.drawn.x);
        row.cap_y = static_cast<float>(cap.drawn.y);
        row.cap_width = static_cast<float>(cap.drawn.width);
        row.cap_height = static_cast<float>(cap.drawn.height);
        row.locked = cap.locked;
        row.pressed = static_cast<int>(i) == pressed_key;
        const std::optional<char> letter = key_letter(cap.text);
        const std::optional<Mark> best = letter ? game.key_mark(static_cast<char32_t>(*letter)) : std::nullopt;
        // A right place lights the key and Elsewhere adds an outline at its drawn box; a letter
        // that was only Plain looks like one not yet tried.
        row.on = cap.lit || best == Mark::RightPlace;
        if (best == Mark::Elsewhere) {
            // The values follow the field order of OutlineRow, height and width before x and y.
            s.outlines.push_back({static_cast<float>(cap.drawn.height), static_cast<float>(cap.drawn.width),
                                  static_cast<float>(cap.drawn.x), static_cast<float>(cap.drawn.y)});
        }
        s.keyboard_rows.push_back(std::move(row));
    }
    s.message = game.status();
    return s;
}

}  // namespace velmar_fiveletters::fiveview
