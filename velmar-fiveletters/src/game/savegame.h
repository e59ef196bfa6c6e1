// The day's round and the record kept on the card as game.save: written
// whole after every accepted guess, before sleep and on closing; replayed
// through the round's own rules at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "game/fivegame.h"

namespace velmar_fiveletters {

using Log = std::function<void(std::string_view)>;

inline constexpr std::size_t max_save_bytes = 64 * 1024;

// Writes a day's round whole; a practice round is not written. A failure is
// logged ("could not write ...") and play goes on.
void save_game(const std::filesystem::path& path, const fivegame::Game& game, const Log& log);

// The game to play today (never fails). A file that is there but does not
// load (too large, not UTF-8, refused) is logged and set aside as
// "save.invalid" before anything can write over the record it holds.
fivegame::Game load_game(const fivewords::WordList& words, const std::filesystem::path& path, std::int64_t today,
                         const Log& log);

}  // namespace velmar_fiveletters
