/*
 * Applies one input at a time to a puzzle in play and turns the outcome into text and snapshots
 * for the screen. A tapped key becomes an Input through from_cap, handle changes the entries,
 * marks, selection, pencil mode or check result, and view gathers these into a View that compare
 * sets against the previous one. Player entries lie in a grid of their own beside the givens, and
 * board merges the two on demand. A check result lasts until the next input that is not a Check.
 */
#include "game/game.h"

#include <algorithm>

#include <fmt/format.h>

#include "layout/layout.h"

namespace velmar_sudoku::sudokugame {

namespace sgrid = velmar_ui::sudokugrid;

std::string_view debug_name(Control control) noexcept {
    switch (control) {
        case Control::Pencil:
            return "Pencil";
        case Control::Check:
            return "Check";
        case Control::Erase:
            return "Erase";
        case Control::Level:
            return "Level";
        case Control::NewPuzzle:
            return "NewPuzzle";
    }
    return "Pencil";
}

std::string caption(Control control, Level level) {
    switch (control) {
        case Control::Level:
            return std::string(level.name());
        case Control::NewPuzzle:
            return "New";
        // Pencil, Check and Erase show their debug names, so a change to those changes the keys.
        default:
            return std::string(debug_name(control));
    }
}

std::string Cap::debug() const {
    if (kind == Kind::Digit) return fmt::format("Digit({})", digit);
    return fmt::format("Control({})", debug_name(control));
}

Input Input::from_cap(const Cap& cap) noexcept {
    return cap.kind == Cap::Kind::Digit ? digit(cap.digit) : of_control(cap.control);
}

View::Change View::compare(const View& previous) const {
    if (*this == previous) return Change::Same;
    return givens != previous.givens ? Change::NewPuzzle : Change::Changed;
}

Game Game::from_puzzle(Puzzle puzzle) {
    Game g;
    g.puzzle_ = std::move(puzzle);
    return g;
}

bool Game::handle(const Input& input) {
    // Read before the check is cleared below. Taps that need no save of their own, such as a
    // selection, return it, so that taking a check result off the screen asks for one.
    const bool showing = check_shown_ || !wrong_.empty();
    if (input.kind == Input::Kind::Control && input.control == Control::Check) {
        wrong_.clear();
        for (std::uint8_t c = 0; c < 81; ++c) {
            // An empty entry is not wrong. Cells with a given are skipped the same way, as handle
            // never enters a digit over a given.
            if (entries_[c] != 0 && entries_[c] != puzzle_.solution[c]) wrong_.push_back(c);
        }
        check_shown_ = true;
        return showing;
    }
    check_shown_ = false;
    wrong_.clear();

    switch (input.kind) {
        case Input::Kind::Control:
            switch (input.control) {
                case Control::Pencil:
                    pencil_ = !pencil_;
                    return showing;
                case Control::Erase: {
                    if (!selection_ || puzzle_.givens[*selection_] != 0) return showing;
                    const std::uint8_t c = *selection_;
                    const bool had_entry = entries_[c] != 0, had_marks = marks_[c] != 0;
                    entries_[c] = 0;
                    marks_[c] = 0;
                    return had_entry || had_marks || showing;
                }
                case Control::Level:
                    // The seed moves on by one (wrapping) so that the next level's
                    // puzzle is also a new one.
                    *this = from_puzzle(velmar_ui::sudokugen::generate(puzzle_.level.next(), puzzle_.seed + 1));
                    return true;
                // The same level with the next seed: seed 1 gives seed 2. Assigning to the whole
                // object also drops the selection, entries, marks and pencil mode.
                case Control::NewPuzzle:
                    *this = from_puzzle(velmar_ui::sudokugen::generate(puzzle_.level, puzzle_.seed + 1));
                    return true;
                case Control::Check:
                    break;  // handled above
            }
            return showing;
        case Input::Kind::Digit: {
            const std::uint32_t d = input.value;
            if (d < 1 || d > 9 || !selection_ || puzzle_.givens[*selection_] != 0) return showing;
            const std::uint8_t c = *selection_;
            if (pencil_) {
                // Bit d - 1 stands for digit d: 3 flips 0x004, and a second 3 flips it back. The
                // cell's entry stays as it is.
                marks_[c] ^= static_cast<std::uint16_t>(1u << (d - 1));
                return showing;
            }
            if (entries_[c] == d) {
                entries_[c] = 0;
            } else {
                entries_[c] = static_cast<std::uint8_t>(d);
                // Entering a digit drops the cell's marks; tapping the digit again clears the
                // entry but does not bring them back.
                marks_[c] = 0;
            }
            return true;
        }
        case Input::Kind::Cell:
            if (input.value >= 81) return false;
            if (selection_ == input.value) {
                selection_.reset();
            } else {
                selection_ = static_cast<std::uint8_t>(input.value);
            }
            return showing;
    }
    return showing;
}

Grid Game::board() const {
    Grid b = puzzle_.givens;
    for (std::size_t c = 0; c < 81; ++c) {
        if (b[c] == 0) b[c] = entries_[c];
    }
    return b;
}

bool Game::is_finished() const { return sgrid::is_solved(board()); }

// Wrong entries count as filled: 30 givens and 11 entries leave 40.
std::size_t Game::to_go() const { return 81 - sgrid::filled(board()); }

// The first match wins: a finished board hides a check result, and a check result hides the pencil
// hint.
std::string Game::status_text() const {
    if (is_finished()) return fmt::format("Finished. That was a {} one.", puzzle_.level.name());
    if (wrong_.size() == 1) return "One of those is wrong.";
    if (wrong_.size() >= 2) return fmt::format("{} of those are wrong.", wrong_.size());
    if (check_shown_) return "Nothing wrong so far.";
    if (pencil_) return "Pencil. A digit makes a note.";
    return fmt::format("{}. {} to go.", puzzle_.level.name(), to_go());
}

std::string Game::marks_text() const {
    std::string out;
    out.reserve(243);
    // Three hex digits a cell, hence 243 for 81 cells: marks 1 and 9 make 0x101, written 101, and
    // no marks give 000.
    for (std::uint16_t m : marks_) out += fmt::format("{:03x}", m & 0x1ff);
    return out;
}

View Game::view(const std::vector<CapPlace>& caps, int pressed) const {
    View v;
    v.givens = puzzle_.givens.text();
    v.board = board().text();
    v.marks = marks_text();
    v.wrong = wrong_;
    v.status = status_text();
    for (const CapPlace& k : caps) {
        v.captions.push_back(k.caption);
        v.active.push_back(k.active);
    }
    v.selected = selection_ ? *selection_ : -1;
    v.pressed = pressed;
    return v;
}

}  // namespace velmar_sudoku::sudokugame
