// Filling the window's view record: the layout's numbers after the start
// and each turn, the screen's rows and message after every change. apply()
// then writes only what differs, row by row.
#pragma once

#include "fiveletters_window/window_view.h"
#include "layout/fiveview.h"

namespace velmar_fiveletters::ui {

inline void publish_layout(FiveLettersView& view, const fiveview::Layout& layout) {
    view.surface_width = static_cast<float>(layout.width);
    view.surface_height = static_cast<float>(layout.height);
    view.keyboard_top = static_cast<float>(layout.keyboard_top);
    view.message_x = static_cast<float>(layout.message.x);
    view.message_y = static_cast<float>(layout.message.y);
    view.message_width = static_cast<float>(layout.message.width);
    view.message_height = static_cast<float>(layout.message.height);
}

inline void publish(FiveLettersView& view, fiveview::Screen screen) {
    view.tiles = std::move(screen.tiles);
    view.action_rows = std::move(screen.action_rows);
    view.keyboard_rows = std::move(screen.keyboard_rows);
    view.outlines = std::move(screen.outlines);
    view.message = std::move(screen.message);
}

}  // namespace velmar_fiveletters::ui
