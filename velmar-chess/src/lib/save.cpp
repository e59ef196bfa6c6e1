#include "save.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_chess {

namespace files = orvell_platform::files;
using chessengine::Strength;
using chessgame::Game;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-chess: " + line); }

// The bad file goes aside before anything can write a new game over it.
void set_aside(const std::filesystem::path& path, const std::string& why) {
    say(path.string() + " will not load: " + why);
    say("starting a new game rather than refusing to open");
    std::filesystem::path aside = path;
    aside += ".invalid";
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        say("could not set " + path.string() + " aside as " + aside.string() + ": " + std::strerror(errno));
    }
}

}  // namespace

std::filesystem::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    if (dirs.data) return std::filesystem::path(*dirs.data) / "game.save";
    if (dirs.state) return std::filesystem::path(*dirs.state) / "game.save";
    return "game.save";
}

void save_game(const std::filesystem::path& path, const Game& game) {
    if (path.has_parent_path()) (void)files::make_dirs(path.parent_path(), 0777);
    files::WriteOptions options;
    options.mode = 0644;
    if (auto written = files::write_whole(path, game.save_text(), options); !written) {
        say("could not write " + path.string() + ": " + written.error().text());
    }
}

Game load_game(const std::filesystem::path& path) {
    auto text = files::read_whole(path, kSaveLimit);
    if (!text) {
        // Missing or unreadable: a new game, and nothing to set aside.
        if (text.error().kind != orvell_platform::ErrorKind::InvalidData) return Game::new_game(Strength::Steady);
        set_aside(path, text.error().text());
        return Game::new_game(Strength::Steady);
    }
    if (!orvell_platform::text::is_valid_utf8(*text)) {
        set_aside(path, "it is not UTF-8 text");
        return Game::new_game(Strength::Steady);
    }
    auto game = Game::from_save_text(*text);
    if (!game) {
        set_aside(path, game.error().text());
        return Game::new_game(Strength::Steady);
    }
    say("resuming the game on the card, " + std::to_string(game->moves().size()) + " moves in, " +
        std::string(game->strength().name()));
    return std::move(*game);
}

}  // namespace velmar_chess
