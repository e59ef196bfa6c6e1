// The game put on the window's view record: the layout's rectangles
// (place) and the models and texts (paint). apply() then writes only what
// differs from what the window holds.
#pragma once

#include <optional>

#include "blocks_window/window_view.h"
#include "game/blocksgame.h"
#include "layout/blockslayout.h"

namespace velmar_blocks::blockspaint {

void place(ui::BlocksView& view, const blockslayout::Layout& layout);
void paint(ui::BlocksView& view, const blockslayout::Layout& layout, const blocksgame::Game& game,
           std::optional<std::size_t> pressed);

}  // namespace velmar_blocks::blockspaint
