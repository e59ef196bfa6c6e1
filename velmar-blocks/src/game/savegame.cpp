/*
 * Reads the saved game at start, writes it back, and supplies the seed for a new one. Opening ends
 * in one of three ways: a fresh game for an absent or empty file, the stored game, or a fresh game
 * that carries over a best score salvaged from text that failed to parse. A failed write is logged
 * and play goes on.
 */
#include "game/savegame.h"

#include <ctime>

#include <fmt/format.h>

#include "orvell_platform/text.h"
#include "orvell_records/savefile.h"

namespace velmar_blocks {

namespace savefile = orvell_records::savefile;

std::uint64_t clock_seed() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 1;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

void save_game(const std::filesystem::path& path, const blocksgame::Game& game, const Log& log) {
    auto written = savefile::write(path, game.to_text());
    if (!written) log(fmt::format("could not write {}: {}", path.string(), written.error().message));
}

Opened open_game(const std::filesystem::path& path, std::uint64_t new_seed, const Log& log) {
    savefile::Read read = savefile::read(path, max_save_bytes);
    // An empty file counts as no file: nothing is logged or set aside, and the best score starts
    // at 0.
    if (read.state == savefile::Read::Absent || (read.state == savefile::Read::Text && read.text.empty())) {
        return {blocksgame::Game::make(new_seed, 0), false};
    }
    std::string why = read.why;
    // Stays 0 when the file could not be read as text, since there is nothing to search for a
    // score.
    std::uint32_t best = 0;
    if (read.state == savefile::Read::Text) {
        auto game = blocksgame::Game::from_text(read.text);
        if (game) {
            log(fmt::format("resuming the game on the card, {} in, {}, {} and best {}. It is paused.",
                            orvell_platform::text::counted(game->locks, "piece", "pieces"),
                            orvell_platform::text::counted(game->lines, "line", "lines"), game->score, game->best));
            return {std::move(*game), true};
        }
        why = game.error();
        best = blocksgame::best_in(read.text).value_or(0);
    }
    log(fmt::format("{} will not load: {}", path.string(), why));
    log("starting a new game and keeping the best score");
    // Must come before the caller's next save, which writes to this same path and would replace
    // the file.
    savefile::set_aside_saying(path, "game", log);
    return {blocksgame::Game::make(new_seed, best), false};
}

}  // namespace velmar_blocks
