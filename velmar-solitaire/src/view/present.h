// What the window shows of a pass: the hand, the table and the dialogs
// written into the window's plain view record, whose apply() writes what
// changed in one batch. No Qt.
#pragma once

#include <string>

#include "game/play.h"
#include "layout/layout.h"
#include "solitaire_window/window_view.h"

namespace velmar_solitaire {

// The hint and message line, and the moves and wins line.
std::string status_text(const Game& game, const TableState& table);
std::string counts_text(const Game& game, const Layout& layout);

// The hand, the table and the dialogs into the view record.
void present(const Play& play, const Layout& layout, ui::SolitaireView& view);

}  // namespace velmar_solitaire
