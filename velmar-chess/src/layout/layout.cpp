/*
 * Turns a surface size and a list of control codes into pixel rectangles for the board, the
 * controls and the two text lines, then turns a game into 64 drawable squares on that board.
 * `layout` comes first and refuses a surface too small to play on; the other functions take its
 * finished result. Labels are fixed when the layout is made, so a caller asks `layout_stale` after
 * the game changes and lays out again when it says yes. Drawn and touched areas are kept apart,
 * the touched ones reaching further into the margins.
 */
#include "layout/layout.h"

#include <algorithm>

namespace velmar_chess {

using chessboard::Colour;
using orvell_platform::Error;

namespace {

auto refuse(std::string sentence) { return orvell_platform::fail(Error::invalid_input(std::move(sentence))); }

std::string size_of(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

// Code 7 shows the current strength's name, so its label can change while its code stays the same.
// An unknown code gives an empty label.
std::string control_label(int code, chessengine::Strength strength) {
    switch (code) {
        case 0:
            return "Pawn";
        case 1:
            return "Knight";
        case 2:
            return "Bishop";
        case 3:
            return "Rook";
        case 4:
            return "Queen";
        case 5:
            return "King";
        case 6:
            return "Undo";
        case 7:
            return std::string(strength.name());
        case 8:
            return "New game";
        default:
            return {};
    }
}

std::vector<chessgame::ControlFace> Layout::faces() const {
    std::vector<chessgame::ControlFace> out;
    for (const Control& c : controls) out.push_back({c.label, c.code});
    return out;
}

orvell_platform::Result<Layout> layout(int W, int H, std::span<const int> codes, chessengine::Strength strength) {
    if (codes.empty()) return refuse("a board with no controls at all is a board with no way out");
    if (H - kTitleBottom < 202) {
        return refuse("a " + size_of(W, H) + " surface leaves " + std::to_string(H - kTitleBottom) +
                      " px under the title, which is not a board");
    }
    Layout l;
    l.width = W;
    l.height = H;
    l.controls_beside = W > H;
    if (l.controls_beside) {
        // The 319 is what the board shares the height with: 243 above it, a gap of 20 and the
        // status line's 56. Clearing the low three bits makes the side a multiple of 8: H = 1404
        // gives 1085, then 1080, so squares of 135.
        const int side = (H - 319) & ~7;
        l.square = side / 8;
        // The 144 is a margin of 52 on each side and a gap of 40 between board and controls.
        const int free = W - side - 144;
        if (free < kFinger) {
            return refuse("a " + size_of(W, H) + " surface leaves " + std::to_string(free) +
                          " px beside the board, which is under the " + std::to_string(kFinger) + " px a finger needs");
        }
    } else {
        // The smaller of width and height decides: 1404 by 1872 gives min(1300, 1319) / 8 = 162.
        // The 553 keeps at least 20 px between the board and the status line.
        l.square = std::min(W - 104, H - 553) / 8;
    }
    const int g = l.square;
    if (g < 50) {
        return refuse("a " + size_of(W, H) + " surface gives a " + std::to_string(g) +
                      " px square, which is not a board");
    }
    const int n = static_cast<int>(codes.size());
    for (int i = 0; i < n; ++i) {
        Control c;
        c.code = codes[static_cast<std::size_t>(i)];
        c.label = control_label(c.code, strength);
        c.active = c.code == chessgame::kQueen;
        // The last control's touch area takes what the division leaves over, so no strip at the
        // edge is dead: 1000 px among three gives 333, 333 and 334.
        const bool last = i == n - 1;
        if (l.controls_beside) {
            const int e = (H - 327) / n;
            c.drawn = {8 * g + 92, 307 + i * e, W - 8 * g - 144, e};
            c.touch = {8 * g + 92, 307 + i * e, W - 8 * g - 92, last ? H - (307 + i * e) : e};
        } else {
            const int w = W / n;
            c.drawn = {i * w, H - 150, w, 150};
            c.touch = {i * w, H - 150, last ? W - i * w : w, 150};
        }
        // The touch area is what must fit a finger, so too many controls for the surface are
        // refused here.
        if (c.touch.width < kFinger || c.touch.height < kFinger) {
            return refuse("a " + size_of(W, H) + " surface with " + std::to_string(n) + " controls gives a " +
                          size_of(c.touch.width, c.touch.height) + " target, which is under the " +
                          std::to_string(kFinger) + " px a finger needs");
        }
        l.controls.push_back(std::move(c));
    }
    if (l.controls_beside) {
        l.board_x = 52;
        l.board_y = 243;
        l.status = {52, 8 * g + 263, 8 * g, 56};
        l.moves = {8 * g + 92, 243, W - 8 * g - 144, 44};
    } else {
        l.board_x = (W - 8 * g) / 2;
        l.board_y = 307;
        l.status = {52, H - 226, W - 104, 56};
        l.moves = {52, 243, W - 104, 44};
    }
    return l;
}

// Compares labels as well as codes, since a change of strength alters only a label. The surface
// size is not looked at, so a resize needs a new layout regardless.
bool layout_stale(const Layout& l, const chessgame::Game& game) {
    const auto codes = game.controls();
    if (codes.size() != l.controls.size()) return true;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != l.controls[i].code || l.controls[i].label != control_label(codes[i], game.strength())) {
            return true;
        }
    }
    return false;
}

// Edge squares stretch outward to catch taps that just miss the board. With squares of 162 and the
// board at 54, 307, a1 is drawn at 54, 1441 but touched from x = 0 and 10 px below its lower edge,
// giving {0, 1441, 216, 172}.
Rect square_touch_rect(const Layout& l, int j) {
    const int f = j % 8, r = j / 8, g = l.square;
    const int x = l.board_x + g * f, y = l.board_y + g * (7 - r);
    const int left = f == 0 ? 0 : x;
    const int right = f == 7 ? (l.controls_beside ? x + g + 10 : l.width) : x + g;
    const int top = r == 7 ? kTitleBottom : y;
    const int bottom = y + g + (r == 0 ? 10 : 0);
    return {left, top, right - left, bottom - top};
}

std::vector<SquareFace> square_rows(const Layout& l, const chessgame::Game& game) {
    const auto targets = game.targets();
    const auto& moves = game.moves();
    const int selected = game.selected().value_or(-1);
    std::vector<SquareFace> rows(64);
    for (int j = 0; j < 64; ++j) {
        SquareFace& s = rows[static_cast<std::size_t>(j)];
        const int f = j % 8, r = j / 8, g = l.square;
        s.drawn = {l.board_x + g * f, l.board_y + g * (7 - r), g, g};
        s.touch = square_touch_rect(l, j);
        if (const auto& p = game.current().squares[static_cast<std::size_t>(j)]) {
            // The chess symbols run from U+2654, white king to pawn and then black in the same
            // order, so only the last UTF-8 byte varies: a black knight is 4 + 6 = 10, giving
            // 0x9E.
            const int offset = static_cast<int>(p->piece == chessboard::Piece::King     ? 0
                                                : p->piece == chessboard::Piece::Queen  ? 1
                                                : p->piece == chessboard::Piece::Rook   ? 2
                                                : p->piece == chessboard::Piece::Bishop ? 3
                                                : p->piece == chessboard::Piece::Knight ? 4
                                                                                        : 5) +
                               (p->colour == Colour::Black ? 6 : 0);
            s.glyph = {'\xE2', '\x99', static_cast<char>(0x94 + offset)};
        }
        s.dark = (f + r) % 2 == 0;
        s.last_move = !moves.empty() && (moves.back().from == j || moves.back().to == j);
        s.selected = selected == j;
        // The binary search needs the game's targets in ascending order.
        s.target = std::binary_search(targets.begin(), targets.end(), j);
    }
    return rows;
}

}  // namespace velmar_chess
