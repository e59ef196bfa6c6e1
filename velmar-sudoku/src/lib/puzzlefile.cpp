/*
 * Loads the saved puzzle at start and writes it again when its text changes, with the file
 * handling done here through read_whole, write_whole and rename. Loading goes through three gates,
 * reading within the size limit, valid UTF-8 and Game::from_text, and a failure at one of them
 * leads to a new puzzle. PuzzleKeeper holds the last text written or resumed, which lets it pass
 * over inputs that leave the game as it was.
 */
#include "lib/puzzlefile.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_sudoku {

namespace files = orvell_platform::files;
using orvell_platform_linux::log::say;

// Falls back to 1 when the clock cannot be read as well. Seconds are widened to 64 bits before the
// multiplication: 3 s and 7 ns give 3000000007.
std::uint64_t clock_seed() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 1;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

namespace {

bool write_text(const std::filesystem::path& path, const std::string& text) {
    // The result is ignored on purpose: if the folder could not be made, the write below fails and
    // that is what gets logged. A bare file name has no folder to make.
    if (path.has_parent_path()) (void)files::make_dirs(path.parent_path(), 0777);
    // The file gets 0666 less the umask, as a plain create would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, hence the pair of calls above that puts it straight
    // back. With a mask of 022 the mode is 0666 & ~022 = 0644.
    const auto w = files::write_whole(path, text, {.mode = static_cast<mode_t>(0666 & ~mask)});
    if (!w) {
        say("velmar-sudoku: could not write " + path.string() + ": " + w.error().message);
        return false;
    }
    return true;
}

// The new name is in the same folder, so the rename stays on one file system. It replaces an
// earlier file set aside under that name. For a bare file name parent_path is empty and the result
// is the bare set_aside_name.
void set_aside(const std::filesystem::path& path) {
    const std::filesystem::path aside = path.parent_path() / set_aside_name;
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        say("velmar-sudoku: " + path.string() + " was set aside as " + aside.string() +
            ", so that the next save does not write over it");
    } else {
        say("velmar-sudoku: could not set " + path.string() + " aside: " + orvell_platform::os_error_text(errno));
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
    auto bytes = files::read_whole(path, save_limit);
    if (!bytes) {
        // No file is the ordinary first start; one that is there but cannot
        // be read (too large, say) is moved out of the way of the next save.
        const auto& e = bytes.error();
        if (e.kind != orvell_platform::ErrorKind::NotFound) {
            // The size refusal names the file itself; a system error does not.
            say(e.kind == orvell_platform::ErrorKind::InvalidData
                    ? "velmar-sudoku: " + e.message
                    : "velmar-sudoku: cannot read " + path.string() + ": " + e.message);
            set_aside(path);
        }
        return {new_puzzle(new_seed), false};
    }
    // Checked before parsing, so from_text gets valid UTF-8 to split into characters.
    if (!orvell_platform::text::is_valid_utf8(*bytes)) {
        say("velmar-sudoku: " + path.string() + " is not text");
        set_aside(path);
        return {new_puzzle(new_seed), false};
    }
    auto game = sudokugame::Game::from_text(*bytes);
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
    // Only a resumed puzzle counts as written; after a new one written_ stays as it was, and the
    // first input puts the puzzle on the card.
    if (o.from_card) written_ = o.game.to_text();
    return std::move(o.game);
}

void PuzzleKeeper::after_input(const sudokugame::Game& game, bool asked) {
    std::string text = game.to_text();
    // A request from the game writes even when the text is unchanged.
    if (!asked && text == written_) return;
    // On failure the old written_ stays, so the next input sees a difference and tries again.
    if (write_text(path_, text)) written_ = std::move(text);
}

void PuzzleKeeper::save(const sudokugame::Game& game) {
    std::string text = game.to_text();
    // Keeping written_ current here spares after_input a second write of the same text.
    if (write_text(path_, text)) written_ = std::move(text);
}

}  // namespace velmar_sudoku
