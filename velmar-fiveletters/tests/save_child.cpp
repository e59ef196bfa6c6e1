// The saving side of the kill tests: plays the days argv[3] to argv[4] on
// the word list argv[1], each day's round resumed from the saved game
// argv[2] and then the same recorded guesses entered, saving after each
// accepted guess as the app's loop does. The test runs it under strace,
// which kills it at a chosen write, fsync or rename, or kills it at random.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/savegame.h"

namespace {

// Six words of the built list; which of them are accepted each day depends
// only on the day's answer.
constexpr const char* kGuesses[] = {"crane", "slate", "pious", "dwarf", "bumpy", "ghost"};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto words = velmar_fiveletters::fivewords::WordList::parse(text.str());
    if (!words) return 3;
    const auto quiet = [](std::string_view) {};
    const long from = std::atol(argv[3]), to = std::atol(argv[4]);
    for (long day = from; day < to; ++day) {
        auto game = velmar_fiveletters::load_game(*words, argv[2], day, quiet);
        for (const char* guess : kGuesses) {
            game.typed = guess;
            if (game.enter(*words)) velmar_fiveletters::save_game(argv[2], game, quiet);
        }
    }
    return 0;
}
