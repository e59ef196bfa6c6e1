/*
 * Works out the whole screen from the surface size: first the cell size from what the fixed
 * margins leave, then the digit keys, then the control keys. Landscape puts the keys in a column
 * right of the grid, portrait in two rows at the bottom. Leftover pixels from the divisions go to
 * the touch rectangles at the edges, and a surface whose cells or keys come out too small is
 * refused with a sentence.
 */
#include "layout/layout.h"

#include <algorithm>

#include <fmt/format.h>

namespace velmar_sudoku::sudokugame {

namespace {
constexpr std::int32_t grid_top = 243;
constexpr std::array<Control, 5> controls{Control::Pencil, Control::Check, Control::Erase, Control::Level,
                                          Control::NewPuzzle};
}  // namespace

std::expected<Layout, std::string> layout(std::int32_t W, std::int32_t H, Level level, bool pencil) {
    Layout out;
    out.width = W;
    out.height = H;
    out.keys_beside = W > H;
    std::int32_t s = 0;
    // Landscape lengths: the key area right of the grid, its digit block on
    // top and the control column below it.
    std::int32_t K = 0, P = 0, D = 0, C = 0;
    if (out.keys_beside) {
        // 319 is the 263 px offset of the status line plus its height of 56, so the line still
        // fits under the grid. A height of 1072 gives 753 / 9 = 83.
        s = (H - 319) / 9;
        out.grid_x = 52;
        // Eight key rows share the height, three of digits and five of controls, and the remainder
        // goes to the controls. A height of 1072 gives t = 809, q = 101, D = 303 and C = 506.
        const std::int32_t t = H - 263, q = t / 8;
        D = 3 * q;
        C = t - D;
        K = 9 * s + 92;
        P = W - 9 * s - 144;
        out.status = {52, 9 * s + 263, 9 * s, 56};
    } else {
        s = std::min(W - 104, H - 599) / 9;
        out.grid_x = (W - 9 * s) / 2;
        out.status = {52, H - 336, W - 104, 56};
    }
    out.grid_y = grid_top;
    out.cell = s;
    // Tiny surfaces, with a zero or negative s, stop here too, before keys are placed.
    if (s < 50) return std::unexpected(fmt::format("a {}x{} surface gives a {} px cell, which is not a grid", W, H, s));

    for (std::int32_t d = 1; d <= 9; ++d) {
        CapPlace k;
        k.caption = std::to_string(d);
        k.cap = Cap::of_digit(static_cast<std::uint8_t>(d));
        if (out.keys_beside) {
            const std::int32_t r = (d - 1) / 3, c = (d - 1) % 3;
            k.drawn = {K + c * (P / 3), grid_top + r * (D / 3), P / 3, D / 3};
            k.touch = k.drawn;
            // The third column's touch area also takes in the right margin and the division's
            // remainder.
            if (c == 2) k.touch.width = W - k.drawn.x;
        } else {
            k.drawn = {(d - 1) * (W / 9), H - 260, W / 9, 130};
            k.touch = k.drawn;
            if (d == 9) k.touch.width = W - k.drawn.x;
        }
        out.caps.push_back(std::move(k));
    }
    for (std::int32_t j = 0; j < 5; ++j) {
        CapPlace k;
        const Control c = controls[static_cast<std::size_t>(j)];
        k.caption = caption(c, level);
        k.cap = Cap::of_control(c);
        k.active = c == Control::Pencil && pencil;
        if (out.keys_beside) {
            k.drawn = {K, grid_top + D + j * (C / 5), P, C / 5};
            k.touch = {K, k.drawn.y, W - K, k.drawn.height};
            if (j == 4) k.touch.height = H - k.drawn.y;
        } else {
            k.drawn = {j * (W / 5), H - 130, W / 5, 130};
            k.touch = k.drawn;
            if (j == 4) k.touch.width = W - k.drawn.x;
        }
        out.caps.push_back(std::move(k));
    }
    for (const CapPlace& k : out.caps) {
        // Touch sizes are tested, not drawn ones. In landscape at height 1072 a digit row is
        // exactly 101 px and passes.
        if (k.touch.width < finger_px || k.touch.height < finger_px) {
            return std::unexpected(
                fmt::format("a {}x{} surface gives the {} cap a {}x{} target, which is under the {} px a finger needs",
                            W, H, k.cap.debug(), k.touch.width, k.touch.height, finger_px));
        }
    }
    return out;
}

}  // namespace velmar_sudoku::sudokugame
