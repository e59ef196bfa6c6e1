// minesweeper.save on the card: written through "save.tmp" and a rename,
// read once at start. A board that does not read is set aside as
// "save.invalid" before anything can write over it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "game/game.h"
#include "orvell_platform/error.h"

namespace velmar_minesweeper {

// Writes the board whole; the error is the system's text.
orvell_platform::Status write_save(const std::filesystem::path& path, const game::Game& game);

struct Start {
    game::Game game;
    bool resumed = false;
    // What the start has to say on standard error, without the "Minesweeper: "
    // prefix ("saved board invalid: cell count").
    std::optional<std::string> note;
};

// The board to start with: the saved one, or a new Small board seeded with
// fresh_seed when there is none or it was set aside. An error stops the app
// ("read saved board: ...", "preserve saved board: ...").
std::expected<Start, std::string> load_board(const std::filesystem::path& path, std::uint64_t fresh_seed);

// The largest saved board the reader takes.
inline constexpr std::size_t max_save_bytes = 2048;

}  // namespace velmar_minesweeper
