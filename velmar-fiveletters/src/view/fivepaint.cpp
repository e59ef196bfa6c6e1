/*
 * Boils the game and its caps down to a Frame of strings and indices, so that two moments can be
 * compared with ==. capture writes two characters for each board cell and one for each letter, and
 * refresh_needed weighs the frame last shown against the new one. The mode string, which holds the
 * answer, tells a new round from a move within the old one.
 */
#include "view/fivepaint.h"

#include <fmt/format.h>

namespace velmar_fiveletters::fivepaint {

using fivegame::Mark;

namespace {

char mark_char(Mark m) {
    switch (m) {
        case Mark::Plain:
            return 'M';
        case Mark::Elsewhere:
            return 'E';
        case Mark::RightPlace:
            return 'R';
    }
    return '.';
}

}  // namespace

Frame Frame::capture(const fivegame::Game& game, const std::vector<fiveview::ActionCap>& actions,
                     const std::vector<velmar_ui::keyboard::Cap>& caps, int pressed_action, int pressed_key) {
    Frame f;
    f.board.reserve(60);
    for (std::size_t r = 0; r < fivegame::max_guesses; ++r) {
        std::array<Mark, 5> marks{};
        if (r < game.guesses.size()) marks = fivegame::score(game.answer, game.guesses[r]);
        for (std::size_t c = 0; c < 5; ++c) {
            if (r < game.guesses.size()) {
                f.board += game.guesses[r][c];
                f.board += mark_char(marks[c]);
            } else {
                // Typed letters appear only in the first free row: with 2 guesses made and "cr"
                // typed, row 2 begins "c.r." and its other cells are blank.
                f.board += r == game.guesses.size() && c < game.typed.size() ? game.typed[c] : ' ';
                f.board += '.';
            }
        }
    }
    for (char32_t c = 'a'; c <= 'z'; ++c) {
        const auto best = game.key_mark(c);
        f.keys += best ? mark_char(*best) : '.';
    }
    f.status = game.status();
    f.mode = game.day ? fmt::format("daily {} {}", *game.day, game.answer) : fmt::format("practice {}", game.answer);
    for (const fiveview::ActionCap& a : actions) f.action_labels.push_back(a.label);
    for (const velmar_ui::keyboard::Cap& c : caps) f.key_labels.push_back(c.text);
    // Part of the comparison, so pressing or releasing a cap is a change in itself.
    f.pressed_action = pressed_action;
    f.pressed_key = pressed_key;
    return f;
}

Refresh Frame::refresh_needed(const Frame& kept, const Frame& now) {
    if (kept == now) return Refresh::None;
    return kept.mode == now.mode ? Refresh::Fast : Refresh::Full;
}

}  // namespace velmar_fiveletters::fivepaint
