// The five-letter game's files: words.txt (the first half of the input) and
// game.save (the second), split at the first NUL. A list that reads is
// asked for days and practice words; a save that reads is replayed through
// the round's rules and written back.
#include <cstdlib>
#include <limits>

#include "game/fivegame.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using namespace velmar_fiveletters;
    const std::size_t cut = bytes.find('\0');
    const std::string_view list_text = bytes.substr(0, cut);
    const std::string_view save_text = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
    auto list = fivewords::WordList::parse(list_text);
    if (list) {
        if (list->size() == 0) std::abort();
        for (std::int64_t d : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()}) {
            if (!list->contains(list->for_day(d))) std::abort();
        }
        std::uint64_t state = 7;
        if (!list->contains(list->random(state))) std::abort();
    }
    auto saved = fivegame::parse_save(save_text);
    if (!saved) return;
    if (saved->guesses.size() > fivegame::max_guesses) std::abort();
    if (!list) return;
    auto game = fivegame::Game::today(*list, saved->day, saved->record);
    for (const auto& g : saved->guesses) {
        game.typed = g;
        game.enter(*list);
    }
    auto again = fivegame::parse_save(game.save_text());
    if (!again) std::abort();
    (void)game.status();
}
