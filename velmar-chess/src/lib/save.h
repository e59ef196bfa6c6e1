// game.save on the card: where it lives, writing it whole, and reading it
// back at start.
#pragma once

#include <filesystem>

#include "chessgame/game.h"

namespace velmar_chess {

// A saved game is six short lines; anything larger is not one.
inline constexpr std::size_t kSaveLimit = 64 * 1024;

// game.save in the app's data folder, else its state folder, else the
// working folder.
std::filesystem::path save_path();

// Writes the game through a temporary and a rename, so a kill or a power
// cut at any moment leaves the old game or the new one whole. A failure is
// logged, never returned: the next save point tries again.
void save_game(const std::filesystem::path& path, const chessgame::Game& game);

// The game to play at start: the saved one, or a new game at Steady. A
// file that is there but will not load is logged and set aside as
// "game.save.invalid", so the next save does not write over it.
chessgame::Game load_game(const std::filesystem::path& path);

}  // namespace velmar_chess
