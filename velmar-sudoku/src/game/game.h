// The puzzle in play: the generated puzzle, the player's entries and pencil
// marks, the selection, pencil mode and the last check.
//
// The app owns one Game, hands it one Input per tap, writes the saved
// puzzle when it changed, and asks it for the status line and a snapshot
// from which it decides how much to redraw; the view (view/rows.h) makes
// the window's cell records of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/services/sudokugen.h"
#include "velmar_ui/services/sudokugrid.h"

namespace velmar_sudoku::sudokugame {

using velmar_ui::sudokugen::Level;
using velmar_ui::sudokugen::Puzzle;
using velmar_ui::sudokugrid::Grid;

struct Layout;
struct CapPlace;

enum class Control : std::uint8_t { Pencil = 0, Check = 1, Erase = 2, Level = 3, NewPuzzle = 4 };

// "Pencil", "Check", "Erase", "Level", "NewPuzzle".
std::string_view debug_name(Control control) noexcept;

// What the key shows: "Pencil", "Check", "Erase", the level's name, "New".
std::string caption(Control control, Level level);

// What a key on the screen stands for.
struct Cap {
    enum class Kind : std::uint8_t { Digit, Control };
    Kind kind = Kind::Digit;
    std::uint8_t digit = 0;  // 1 to 9 for a digit key
    Control control = Control::Pencil;

    static Cap of_digit(std::uint8_t d) noexcept { return Cap{Kind::Digit, d, Control::Pencil}; }
    static Cap of_control(Control c) noexcept { return Cap{Kind::Control, 0, c}; }
    bool operator==(const Cap&) const = default;

    // "Digit(1)", "Control(NewPuzzle)".
    std::string debug() const;
};

// One input to the game.
struct Input {
    enum class Kind : std::uint8_t { Cell, Digit, Control };
    Kind kind = Kind::Cell;
    std::uint32_t value = 0;  // the cell number or the digit
    Control control = Control::Pencil;

    static Input cell(std::uint32_t n) noexcept { return Input{Kind::Cell, n, Control::Pencil}; }
    static Input digit(std::uint32_t d) noexcept { return Input{Kind::Digit, d, Control::Pencil}; }
    static Input of_control(Control c) noexcept { return Input{Kind::Control, 0, c}; }
    // The input a key gives when it is tapped.
    static Input from_cap(const Cap& cap) noexcept;
};

// What the screen shows, to compare one pass with the last.
struct View {
    enum class Change : std::uint8_t { Same = 0, Changed = 1, NewPuzzle = 2 };

    std::string givens;  // 81 characters
    std::string board;   // 81 characters
    std::string marks;   // 243 characters, as in the saved puzzle
    std::vector<std::uint8_t> wrong;
    std::string status;
    std::vector<std::string> captions;
    std::vector<bool> active;
    int selected = -1;
    int pressed = -1;

    bool operator==(const View&) const = default;

    // Same when every field is equal; NewPuzzle when the givens differ;
    // Changed otherwise.
    Change compare(const View& previous) const;
};

class Game {
public:
    // A fresh game of the puzzle: nothing entered, marked or selected.
    static Game from_puzzle(Puzzle puzzle);

    // Applies one input. True when the saved puzzle is to be written now.
    bool handle(const Input& input);

    bool is_finished() const;
    // Empty cells of the board.
    std::size_t to_go() const;
    std::string status_text() const;
    Grid board() const;

    View view(const std::vector<CapPlace>& caps, int pressed) const;

    // The saved puzzle's text, and a game made from one: no selection, no
    // check showing. A refusal is InvalidData with one sentence.
    std::string to_text() const;
    static orvell_platform::Result<Game> from_text(std::string_view text);

    const Puzzle& puzzle() const noexcept { return puzzle_; }
    Level level() const noexcept { return puzzle_.level; }
    const Grid& entries() const noexcept { return entries_; }
    const std::array<std::uint16_t, 81>& marks() const noexcept { return marks_; }
    std::optional<std::uint8_t> selection() const noexcept { return selection_; }
    bool pencil() const noexcept { return pencil_; }
    const std::vector<std::uint8_t>& wrong() const noexcept { return wrong_; }
    bool check_shown() const noexcept { return check_shown_; }

private:
    std::optional<std::uint8_t> selection_;
    Puzzle puzzle_;
    Grid entries_;
    std::array<std::uint16_t, 81> marks_{};
    bool pencil_ = false;
    std::vector<std::uint8_t> wrong_;
    bool check_shown_ = false;

    std::string marks_text() const;
};

}  // namespace velmar_sudoku::sudokugame
