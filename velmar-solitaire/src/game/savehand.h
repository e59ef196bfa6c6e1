// The hand kept on the card as solitaire.save, with its undo history, the
// wins and the draw setting: written through solitaire.save.tmp, fsync and
// rename; a file that does not read is set aside as solitaire.save.invalid
// and a new hand is dealt.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <filesystem>
#include <functional>
#include <string_view>

#include "game/game.h"
#include "orvell_platform/error.h"

namespace velmar_solitaire {

using Log = std::function<void(std::string_view)>;

// The temporary and the set-aside copy: the file's extension "save"
// replaced by "save.tmp" and "save.invalid".
std::filesystem::path temp_path_of(const std::filesystem::path& save);
std::filesystem::path aside_path_of(const std::filesystem::path& save);

orvell_platform::Status save_hand(const std::filesystem::path& path, const game::Game& game);

struct Opened {
    game::Game game;
    bool resumed = false;
};

// The hand to start with: the saved one, or a new draw-one hand of
// new_seed. A file that is rejected (too large, not UTF-8, refused by the
// reader) is logged ("Solitaire: invalid saved game: ...") and set aside
// first. An error ends start-up: "read saved game: ..." when the file
// cannot be read, "preserve saved game: ..." when it cannot be set aside.
std::expected<Opened, std::string> open_hand(const std::filesystem::path& path, std::uint64_t new_seed, const Log& log);

}  // namespace velmar_solitaire
