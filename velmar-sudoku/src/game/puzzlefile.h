// The sudoku app's one puzzle on the card: where it is written, how it is
// read back at start, and when it is written again.
//
// Written whole through a temporary and a rename, so a power cut or a kill
// leaves the old file or the new one, never a truncated one. A file that is
// there but will not do (too large, not UTF-8, refused by the reader) is set
// aside beside it as "save.invalid" before a new puzzle starts, so the next
// save cannot write over what the player might still want back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "game/game.h"
#include "orvell_records/savefile.h"

namespace velmar_sudoku {

// The largest puzzle.save that is read; one written by the app is under 500
// bytes, so anything past this is not ours.
inline constexpr std::size_t save_limit = 64 * 1024;

// The name a file that will not load is moved to, in its own folder.
inline constexpr const char* set_aside_name = orvell_records::savefile::set_aside_name;

// Nanoseconds since the Unix epoch, wrapping in 64 bits; 1 before the epoch.
std::uint64_t clock_seed();

// Writes the game's text to path (making its folder first). A failure is
// logged ("could not write") and otherwise left to the next save.
bool save_puzzle(const std::filesystem::path& path, const sudokugame::Game& game);

struct Opened {
    sudokugame::Game game;
    bool from_card = false;  // resumed from the file rather than new
};

// The puzzle to start with: the one in path, or a new Steady puzzle of
// new_seed when there is none or it will not load (which is logged and set
// aside).
Opened open_puzzle(const std::filesystem::path& path, std::uint64_t new_seed);

// Writes the puzzle whenever what the file holds has changed, not only when
// the game asks: pencil marks and pencil mode reach the card at once too.
class PuzzleKeeper {
public:
    explicit PuzzleKeeper(std::filesystem::path path) : path_(std::move(path)) {}

    // open_puzzle on the keeper's path; a resumed puzzle counts as written.
    sudokugame::Game open(std::uint64_t new_seed);

    // After an input: writes when the game asked or the text differs from
    // the last one written.
    void after_input(const sudokugame::Game& game, bool asked);

    // Before sleep and on leaving: writes unconditionally.
    void save(const sudokugame::Game& game);

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    std::string written_;
};

}  // namespace velmar_sudoku
