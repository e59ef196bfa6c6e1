/*
 * Translates a game and its layout into what the window draws: filled and empty cells, control
 * descriptions and lines of text. The same game is also condensed into a Shown, and comparing two
 * of those tells how much of the screen differs. The falling piece is merged into the field's text
 * first, so a piece that moves and a row that clears both appear as a change of that one string.
 */
#include "view/blockspaint.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

namespace velmar_blocks::blockspaint {

using blocksboard::Kind;

std::string field_text(const blocksgame::Game& game) {
    // Indexed below as rows of 10 characters with no separators, so row 3, column 4 is character
    // 34.
    std::string text = game.field.to_text();
    // Once the game is over the falling piece is left out, and only the locked cells show.
    if (game.over) return text;
    for (const auto& c : game.piece.cells()) {
        // Cells outside the field are skipped; a negative row would otherwise become a huge index
        // when cast.
        if (c.r < 0 || c.r >= blocksboard::rows || c.c < 0 || c.c >= blocksboard::columns) continue;
        text[static_cast<std::size_t>(c.r * blocksboard::columns + c.c)] = '#';
    }
    return text;
}

std::vector<CellView> field_cells(const blockslayout::Layout& l, const std::string& text) {
    std::vector<CellView> out;
    out.reserve(200);
    const auto cell = static_cast<float>(l.cell);
    for (std::size_t i = 0; i < 200; ++i) {
        out.push_back({static_cast<float>(l.field_x) + cell * static_cast<float>(i % 10),
                       static_cast<float>(l.field_y) + cell * static_cast<float>(i / 10), cell, cell,
                       i < text.size() && text[i] == '#'});
    }
    return out;
}

std::vector<CellView> preview_cells(const blockslayout::Rect& box, std::optional<Kind> kind) {
    if (!kind) return {};
    const auto cells = blocksboard::kind_cells(*kind, 0);
    // Leaves 6 px on each side of a piece four cells long: a 220 px box gives 52 px cells, and
    // four of them take 208.
    const std::int32_t unit = (std::min(box.w, box.h) - 12) / 4;
    int min_r = INT_MAX, max_r = INT_MIN, min_c = INT_MAX, max_c = INT_MIN;
    for (const auto& c : cells) {
        min_r = std::min(min_r, c.r);
        max_r = std::max(max_r, c.r);
        min_c = std::min(min_c, c.c);
        max_c = std::max(max_c, c.c);
    }
    // Centres the cells actually filled, whatever their offset within the kind's own grid. In a
    // 220 px box with 52 px cells, three columns start 32 px in and two rows start 58 px down.
    const std::int32_t ox = box.x + (box.w - (max_c - min_c + 1) * unit) / 2;
    const std::int32_t oy = box.y + (box.h - (max_r - min_r + 1) * unit) / 2;
    std::vector<CellView> out;
    for (const auto& c : cells)
        out.push_back({static_cast<float>(ox + (c.c - min_c) * unit), static_cast<float>(oy + (c.r - min_r) * unit),
                       static_cast<float>(unit), static_cast<float>(unit), true});
    return out;
}

std::vector<CapView> cap_views(const blockslayout::Layout& l, bool paused, std::optional<std::size_t> pressed) {
    std::vector<CapView> out;
    for (std::size_t i = 0; i < l.controls.size(); ++i) {
        const auto& c = l.controls[i];
        // The drawn rectangle and the touch rectangle are passed separately, since the last
        // control in a row can be touched over a slightly wider area than it shows. With nothing
        // pressed the empty optional equals no index, so every cap reads as not pressed.
        out.push_back({.kind = static_cast<int>(c.glyph),
                       .label = blockslayout::cap_label(c.kind, paused),
                       .cap_x = static_cast<float>(c.slot.x),
                       .cap_y = static_cast<float>(c.slot.y),
                       .cap_width = static_cast<float>(c.slot.w),
                       .cap_height = static_cast<float>(c.slot.h),
                       .hit_x = static_cast<float>(c.touch.x),
                       .hit_y = static_cast<float>(c.touch.y),
                       .hit_width = static_cast<float>(c.touch.w),
                       .hit_height = static_cast<float>(c.touch.h),
                       .on = c.pause,
                       .pressed = pressed == i});
    }
    return out;
}

std::string score_text(const blocksgame::Game& g) { return fmt::format("Score {}", g.score); }
std::string lines_text(const blocksgame::Game& g) { return fmt::format("Lines {}", g.lines); }
// Levels count from 1: 0 to 9 lines is level 1, and 37 lines is level 4.
std::string level_text(const blocksgame::Game& g) { return fmt::format("Level {}\nBest {}", g.lines / 10 + 1, g.best); }

Shown Shown::of(const blocksgame::Game& g, const blockslayout::Layout& l, std::optional<std::size_t> pressed) {
    Shown s;
    s.field = field_text(g);
    if (g.hold) s.hold = std::string(1, blocksboard::letter_of(*g.hold));
    if (!g.over) s.next = std::string(1, blocksboard::letter_of(g.next));
    s.status = g.status();
    // The labels depend on the pause state, so pausing or resuming shows up as a difference even
    // when no cell has moved.
    for (std::size_t i = 0; i < l.controls.size(); ++i)
        s.labels[i] = blockslayout::cap_label(l.controls[i].kind, g.paused);
    s.score = g.score;
    s.lines = g.lines;
    s.level = g.lines / 10 + 1;
    s.games = g.games;
    s.pressed = pressed;
    return s;
}

// Equal states give a default Change. A different game count comes next and outranks the rest, so
// a new game is reported as such without comparing its fields. Otherwise a piece that merely falls
// sets the field flag alone, while a new score, label or pressed control sets rest.
Shown::Change Shown::changes(const Shown& last, const Shown& now) {
    if (last == now) return {};
    if (last.games != now.games) return {Change::NewGame, false, false};
    Change c{Change::Partial, last.field != now.field, false};
    c.rest = last.hold != now.hold || last.next != now.next || last.score != now.score || last.lines != now.lines ||
             last.level != now.level || last.status != now.status || last.labels != now.labels ||
             last.pressed != now.pressed;
    return c;
}

}  // namespace velmar_blocks::blockspaint
