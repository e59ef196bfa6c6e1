/*
 * Loads and stores one chess game as text, with no state held between calls. save_game and
 * load_game work on whatever path they are given, and save_path picks one from the environment.
 * Loading runs in two stages, reading the file under a size limit and then parsing its text, and
 * the caller gets a playable game whichever stage fails.
 */
#include "save.h"

#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/savefile.h"

namespace velmar_chess {

namespace savefile = velmar_ui::savefile;
using chessengine::Strength;
using chessgame::Game;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-chess: " + line); }

// The bad file goes aside before anything can write a new game over it.
void set_aside(const std::filesystem::path& path) {
    if (auto aside = savefile::set_aside(path, "game.save.invalid")) {
        say(path.string() + " was set aside as " + aside->string() + ", so that the next save does not write over it");
    } else {
        say("could not set " + path.string() + " aside: " + aside.error().text());
    }
}

void will_not_load(const std::filesystem::path& path, const std::string& why) {
    say(path.string() + " will not load: " + why);
    set_aside(path);
    say("starting a new game rather than refusing to open");
}

}  // namespace

std::filesystem::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    // The first folder that is set wins, with no check for an existing file: with both set, a game
    // under the state folder is not looked for.
    if (dirs.data) return std::filesystem::path(*dirs.data) / "game.save";
    if (dirs.state) return std::filesystem::path(*dirs.state) / "game.save";
    return "game.save";
}

void save_game(const std::filesystem::path& path, const Game& game) {
    if (auto written = savefile::write(path, game.save_text()); !written) {
        say("could not write " + path.string() + ": " + written.error().text());
    }
}

Game load_game(const std::filesystem::path& path) {
    const savefile::Read read = savefile::read(path, kSaveLimit);
    // Missing, or there but not readable at all: a new game, and nothing
    // that could be moved aside.
    if (read.state == savefile::Read::Absent || (read.state == savefile::Read::Unusable && read.fault == savefile::Read::System)) {
        return Game::new_game(Strength::Steady);
    }
    if (read.state == savefile::Read::Unusable) {
        will_not_load(path, read.why);
        return Game::new_game(Strength::Steady);
    }
    // A file can read well and still fail here, so this second check has its own error text.
    auto game = Game::from_save_text(read.text);
    if (!game) {
        will_not_load(path, game.error().text());
        return Game::new_game(Strength::Steady);
    }
    say("resuming the game on the card, " + std::to_string(game->moves().size()) + " moves in, " +
        std::string(game->strength().name()));
    // game is a wrapper, so returning *game without the move would copy the Game. The log line
    // above reads it first, while it still holds its moves.
    return std::move(*game);
}

}  // namespace velmar_chess
