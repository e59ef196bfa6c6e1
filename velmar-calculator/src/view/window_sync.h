// Writing the pad and the engine's texts into the calculator window: the
// view record's fields (surface, pad top, texts) and the key rows, of which
// only the ones that differ are announced (a key press and its release each
// rewrite one key, a turn every key in place).
#pragma once

#include <vector>

#include "layout/calcview.h"
#include "calculator_window/window.h"
#include "calculator_window/window_view.h"

namespace velmar_calculator::calcview {

// The surface and the pad's top into the view.
void push_pad(ui::CalculatorView& view, const PadLayout& pad);
// The engine's display, expression, memory and error flag into the view.
void push_texts(ui::CalculatorView& view, const Engine& engine);
// The window's key rows for `pad` with `pressed` (-1: none) shown pressed.
std::vector<velmar_ui::toolkit::KeyCap> key_rows(const PadLayout& pad, int pressed);
void push_keys(const ui::CalculatorWindowHandle& window, const PadLayout& pad, int pressed);

}  // namespace velmar_calculator::calcview
