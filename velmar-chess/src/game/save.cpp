#include "game/save.h"

#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/savefile.h"

namespace velmar_chess {

namespace savefile = orvell_records::savefile;
using chessengine::Strength;
using chessgame::Game;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-chess: " + line); }

}  // namespace

std::filesystem::path save_path() { return orvell_platform::AppDirs::from_env().file("game.save"); }

void GameFile::save(const Game& game) const {
    if (in_the_way_) return;  // said once, at start
    if (auto written = savefile::write(path_, game.save_text()); !written) {
        say("could not write " + path_.string() + ": " + written.error().text());
    }
}

Game GameFile::load() {
    const savefile::Read read = savefile::read(path_, kSaveLimit);
    if (read.state == savefile::Read::Absent) return Game::new_game(Strength::Steady);
    std::string why = read.why;
    if (read.state == savefile::Read::Text) {
        auto game = Game::from_save_text(read.text);
        if (game) {
            say("resuming the game on the card, " + std::to_string(game->moves().size()) + " moves in, " +
                std::string(game->strength().name()));
            return std::move(*game);
        }
        why = game.error().text();
    }
    // There, and not a game this app can resume (a fault of the card while
    // reading it included): it goes aside whole before anything can write
    // a new game over it.
    say(path_.string() + " will not load: " + why);
    if (auto aside = savefile::set_aside(path_, "game.save.invalid")) {
        say(savefile::set_aside_sentence(path_, *aside));
    } else {
        in_the_way_ = true;
        say("could not set " + path_.string() + " aside: " + aside.error().text() +
            "; this game will not be written, so that the file stays as it is");
    }
    say("starting a new game rather than refusing to open");
    return Game::new_game(Strength::Steady);
}

}  // namespace velmar_chess
