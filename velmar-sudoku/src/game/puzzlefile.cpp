/*
 * Keeps one puzzle on disk in step with the game being played, and logs what goes wrong instead of
 * returning an error text. Opening ends in a playable game on every path: the saved one, or a
 * freshly generated one when the file is absent, unusable or refused by Game::from_text.
 * PuzzleKeeper remembers the last text known to be in the file and compares the game's current
 * text with it, so an input that changes nothing costs no write.
 */
#include "game/puzzlefile.h"

#include <cstdio>
#include <ctime>

#include "orvell_records/savefile.h"
#include "orvell_platform_linux/log.h"

namespace velmar_sudoku {

using orvell_platform_linux::log::say;

// An unreadable clock also gives 1. The sign is tested before the cast, since a negative time made
// unsigned would turn into a huge number. 2 s and 5 ns give 2000000005.
std::uint64_t clock_seed() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 1;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

namespace {

namespace savefile = orvell_records::savefile;

bool write_text(const std::filesystem::path& path, const std::string& text) {
    const auto w = savefile::write(path, text);
    if (!w) {
        say("velmar-sudoku: could not write " + path.string() + ": " + w.error().message);
        return false;
    }
    return true;
}

void set_aside(const std::filesystem::path& path) {
    if (auto aside = savefile::set_aside(path, set_aside_name)) {
        say("velmar-sudoku: " + savefile::set_aside_sentence(path, *aside));
    } else {
        say("velmar-sudoku: could not set " + path.string() + " aside: " + aside.error().message);
    }
}

sudokugame::Game new_puzzle(std::uint64_t seed) {
    return sudokugame::Game::from_puzzle(velmar_ui::sudokugen::generate(velmar_ui::sudokugen::Level::Steady, seed));
}

}  // namespace

bool save_puzzle(const std::filesystem::path& path, const sudokugame::Game& game) {
    return write_text(path, game.to_text());
}

Opened open_puzzle(const std::filesystem::path& path, std::uint64_t new_seed) {
    const savefile::Read read = savefile::read(path, save_limit);
    // The ordinary first start: nothing is logged or moved.
    if (read.state == savefile::Read::Absent) return {new_puzzle(new_seed), false};
    if (read.state == savefile::Read::Unusable) {
        // One that is there but cannot be used (too large, not text) is
        // moved out of the way of the next save.
        if (read.fault == savefile::Read::NotText) {
            say("velmar-sudoku: " + path.string() + " is not text");
        } else if (read.fault == savefile::Read::TooLarge) {
            say("velmar-sudoku: " + read.why);
        } else {
            say("velmar-sudoku: cannot read " + path.string() + ": " + read.why);
        }
        set_aside(path);
        return {new_puzzle(new_seed), false};
    }
    auto game = sudokugame::Game::from_text(read.text);
    if (!game) {
        say("velmar-sudoku: " + path.string() + " will not load: " + game.error().message);
        set_aside(path);
        say("velmar-sudoku: making a new puzzle rather than refusing to open");
        return {new_puzzle(new_seed), false};
    }
    say("velmar-sudoku: resuming the " + std::string(game->level().name()) + " puzzle on the card, " +
        std::to_string(game->to_go()) + " to go");
    return {std::move(*game), true};
}

sudokugame::Game PuzzleKeeper::open(std::uint64_t new_seed) {
    Opened o = open_puzzle(path_, new_seed);
    // The text is made again from the loaded game, not taken from the file, so a file that differs
    // only in form counts as written. A new puzzle leaves written_ alone, so the first input saves
    // it.
    if (o.from_card) written_ = o.game.to_text();
    // A member of a local is not moved from implicitly; without std::move the game would be
    // copied.
    return std::move(o.game);
}

void PuzzleKeeper::after_input(const sudokugame::Game& game, bool asked) {
    std::string text = game.to_text();
    if (!asked && text == written_) return;
    // written_ changes only after a successful write, so a failed one is tried again at the next
    // input even if the text stays the same.
    if (write_text(path_, text)) written_ = std::move(text);
}

void PuzzleKeeper::save(const sudokugame::Game& game) {
    std::string text = game.to_text();
    if (write_text(path_, text)) written_ = std::move(text);
}

}  // namespace velmar_sudoku
