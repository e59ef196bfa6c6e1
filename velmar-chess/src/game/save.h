// game.save on the card: where it lives, writing it whole, and reading it
// back at start.
#pragma once

#include <filesystem>

#include "game/game.h"

namespace velmar_chess {

// A saved game is six short lines; anything larger is not one.
inline constexpr std::size_t kSaveLimit = 64 * 1024;

// game.save in the app's data folder, else its state folder, else the
// working folder.
std::filesystem::path save_path();

// The one saved game: read once at start, then written at every save point.
//
// Only a file that does not exist is no saved game. One that is there but
// will not load (it cannot be read, is not text, is too large, or does not
// parse) is set aside as "game.save.invalid" and a new game starts, so the
// next save does not write over what the user may still want back; should
// it not even move aside, this run writes no game at all.
class GameFile {
public:
    explicit GameFile(std::filesystem::path path) : path_(std::move(path)) {}

    // The game to play at start: the saved one, or a new game at Steady.
    // Says what it found when it is not a plain first start.
    chessgame::Game load();

    // Writes the game through a temporary and a rename, so a kill or a
    // power cut at any moment leaves the old game or the new one whole. A
    // failure is logged, never returned: the next save point tries again.
    void save(const chessgame::Game& game) const;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    // A file that would not load is still where the game is written.
    bool in_the_way_ = false;
};

}  // namespace velmar_chess
