// The falling-blocks game kept on the card as game.save: written whole
// after every lock, pause and new game, read once at start. A file that
// will not load is set aside as "save.invalid"; the new game keeps the best
// score it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "game/blocksgame.h"

namespace velmar_blocks {

using Log = std::function<void(std::string_view)>;

// Nanoseconds since the Unix epoch, wrapping in 64 bits; 1 before it.
std::uint64_t clock_seed();

void save_game(const std::filesystem::path& path, const blocksgame::Game& game, const Log& log);

struct Opened {
    blocksgame::Game game;
    bool resumed = false;
};
Opened open_game(const std::filesystem::path& path, std::uint64_t new_seed, const Log& log);

inline constexpr std::size_t max_save_bytes = 64 * 1024;

}  // namespace velmar_blocks
