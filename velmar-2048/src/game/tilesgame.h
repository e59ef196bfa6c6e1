// Everything of the 2048 game that is text: the status line and the file
// game.save in which the one game survives closing, sleep and power-off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/tilesboard.h"

namespace velmar_2048 {

using tilesboard::Board;

// The best score of a file that does not load: the first best= line whose
// value is a number.
std::optional<std::uint32_t> best_in(std::string_view text);

// "Swipe to move the tiles.", "17 moves.", "2048. Keep going: 4100 so far."
// or "No moves left. 2516 in 238 moves."
std::string status_line(const Board& board);

// A log line of the program (without its stamp and tag).
using Log = std::function<void(std::string_view)>;

// Writes the board whole through a temporary and a rename; a failure is
// logged ("could not write ...") and the game goes on.
void save_game(const std::filesystem::path& path, const Board& board, const Log& log);

// The game kept on the card, read once at start. A board when it loads;
// otherwise nothing and the best score salvaged from it. A file that is
// there but does not load (not UTF-8, over 64 KiB, or refused by the reader)
// is logged and set aside as "save.invalid" beside it, so the next save
// cannot overwrite it.
struct Loaded {
    std::optional<Board> board;
    std::uint32_t best = 0;
};
Loaded load_game(const std::filesystem::path& path, const Log& log);

// The largest game.save this app reads.
inline constexpr std::size_t max_save_bytes = 64 * 1024;

}  // namespace velmar_2048
