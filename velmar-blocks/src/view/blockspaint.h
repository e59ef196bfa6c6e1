// What the falling-blocks window is given: the field's 200 squares, the
// preview squares, the controls and the four texts, as plain rows; and what
// the screen last showed (`Shown`), whose comparison picks no update, a
// partial one or a full one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/blocksgame.h"
#include "layout/blockslayout.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_blocks::blockspaint {

// One square of the field or a preview: its pitch, corner first.
struct CellView {
    float x = 0, y = 0, width = 0, height = 0;
    bool filled = false;
    friend bool operator==(const CellView&, const CellView&) = default;
};

// One control, as the shared key row: its arrow glyph (kind) or label, its
// slot (cap_*), its touch rectangle (hit_*), `on` for the pause control.
using CapView = velmar_ui::keyboard::KeyRow;

// The field with the falling piece: "#" filled, "." empty, row after row
// (the piece's cells above the field, and the piece of a game that is
// over, are left out).
std::string field_text(const blocksgame::Game& game);
std::vector<CellView> field_cells(const blockslayout::Layout& layout, const std::string& text);
// A kind in its spawn turn, centred in a preview box; none: no rows.
std::vector<CellView> preview_cells(const blockslayout::Rect& box, std::optional<blocksboard::Kind> kind);
std::vector<CapView> cap_views(const blockslayout::Layout& layout, bool paused, std::optional<std::size_t> pressed);

std::string score_text(const blocksgame::Game& game);
std::string lines_text(const blocksgame::Game& game);
std::string level_text(const blocksgame::Game& game);

// What the screen showed.
struct Shown {
    std::string field;
    std::string hold;  // the held kind's letter, empty when none
    std::string next;
    std::string status;
    std::array<std::string, 8> labels;
    std::uint32_t score = 0, lines = 0, level = 0, games = 0;
    std::optional<std::size_t> pressed;

    static Shown of(const blocksgame::Game& game, const blockslayout::Layout& layout,
                    std::optional<std::size_t> pressed);

    struct Change {
        enum Kind : std::uint8_t { Nothing, NewGame, Partial } kind = Nothing;
        bool field = false;  // with Partial: the field text differs
        bool rest = false;   // with Partial: anything else differs
    };
    static Change changes(const Shown& last, const Shown& now);

    friend bool operator==(const Shown&, const Shown&) = default;
};

}  // namespace velmar_blocks::blockspaint
