/*
 * Carries the day's round between Game and the file. save_game() writes a day's round as text.
 * load_game() reads it back, or starts with an empty record when nothing usable is there, and
 * rebuilds the round by entering the saved guesses again, so they pass the same tests as typed
 * ones.
 */
#include "game/savegame.h"

#include <fmt/format.h>

#include "orvell_records/savefile.h"

namespace velmar_fiveletters {

namespace savefile = orvell_records::savefile;
using fivegame::Game;

void save_game(const std::filesystem::path& path, const Game& game, const Log& log) {
    if (!game.day) return;
    auto written = savefile::write(path, game.save_text());
    if (!written) log(fmt::format("could not write {}: {}", path.string(), written.error().message));
}

Game load_game(const fivewords::WordList& words, const std::filesystem::path& path, std::int64_t today,
               const Log& log) {
    const savefile::Read read = savefile::read(path, max_save_bytes);
    fivegame::Saved saved;
    // Without a loaded file today must still be unsettled, or enter() would skip its counters; the
    // default of 0 would do that on day 0.
    saved.record.settled = today - 1;
    saved.day = today;
    std::string why = read.why;
    bool loaded = false;
    if (read.state == savefile::Read::Text && !read.text.empty()) {
        auto parsed = fivegame::parse_save(read.text);
        if (parsed) {
            saved = std::move(*parsed);
            loaded = true;
        } else {
            why = parsed.error();
        }
    }
    // No file and an empty file both count as an ordinary first start and go unlogged.
    if (!loaded && read.state != savefile::Read::Absent && !(read.state == savefile::Read::Text && read.text.empty())) {
        log(fmt::format("{} will not load: {}", path.string(), why));
        // The streak it holds is the player's: kept beside it, not written over.
        savefile::set_aside_saying(path, "saved game", log);
        log("starting today's word with no record behind it");
    }

    Game game = Game::today(words, today, saved.record);
    // The record from an older day is kept and only its guesses are dropped; a gap in days shows
    // up when enter() next compares settled with the day.
    if (saved.day != today) {
        if (!saved.guesses.empty()) {
            log(fmt::format("the card holds {} guesses for day {} and it is day {}, so today starts fresh",
                            saved.guesses.size(), saved.day, today));
        }
        return game;
    }
    // parse_save() has already checked that each guess is five lower-case letters, so typed can be
    // set directly.
    for (const std::string& guess : saved.guesses) {
        game.typed = guess;
        game.enter(words);
    }
    if (game.guesses.size() != saved.guesses.size()) {
        log(
            fmt::format("the card holds {} guesses for today and {} of them are still words in the list, so the rest "
                        "were dropped",
                        saved.guesses.size(), game.guesses.size()));
    }
    log(fmt::format("day {}, {} of {} guesses played, streak {}", today, game.guesses.size(), fivegame::max_guesses,
                    game.record.streak));
    return game;
}

}  // namespace velmar_fiveletters
