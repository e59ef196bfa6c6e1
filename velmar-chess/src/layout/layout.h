// Where the board, the two text lines and the controls stand on a surface,
// in whole pixels, and what each square and control shows: the window
// draws exactly these rectangles. Portrait puts the controls under the
// board, landscape beside it; a surface on which a board or a finger-sized
// control would not fit is refused with a sentence saying why.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "game/game.h"
#include "orvell_platform/error.h"

namespace velmar_chess {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Control {
    std::string label;
    Rect drawn;
    Rect touch;
    int code = 0;
    bool active = false;  // the queen, offered first while a pawn waits
    bool operator==(const Control&) const = default;
};

struct Layout {
    std::vector<Control> controls;
    int width = 0, height = 0;
    int square = 0;  // the side of one square; the board is 8 of them
    int board_x = 0, board_y = 0;
    Rect status;
    Rect moves;
    bool controls_beside = false;

    int board_size() const { return 8 * square; }
    // The controls as the game's view names them.
    std::vector<chessgame::ControlFace> faces() const;
};

// The band above this belongs to the window's top bar.
inline constexpr int kTitleBottom = 223;
// The smallest side of a target a finger hits reliably.
inline constexpr int kFinger = 101;

// "Knight", "Bishop", "Rook", "Queen", "Undo", the strength's name, "New game".
std::string control_label(int code, chessengine::Strength strength);

orvell_platform::Result<Layout> layout(int width, int height, std::span<const int> codes,
                                       chessengine::Strength strength);

// The game asks for other controls than the layout holds, or the strength
// control's name has changed.
bool layout_stale(const Layout& layout, const chessgame::Game& game);

// One square as the board draws it.
struct SquareFace {
    Rect drawn;
    Rect touch;
    std::string glyph;  // the piece's chess symbol (U+2654 … U+265F), or empty
    bool dark = false;
    bool last_move = false;
    bool selected = false;
    bool target = false;
    bool operator==(const SquareFace&) const = default;
};

// The touch box of square j: its drawn square, stretched at the board's
// edges to the surface's left edge, the top bar, 10 below the first row and
// (portrait) the surface's right edge or (landscape) 10 right of the h-file.
Rect square_touch_rect(const Layout& layout, int j);
// The 64 squares, a1 first.
std::vector<SquareFace> square_rows(const Layout& layout, const chessgame::Game& game);

}  // namespace velmar_chess
