// The session's built-in terminal: a shell on a pseudo-terminal, its output
// fed through a terminal screen model (libvterm), snapshots of the visible
// screen and the cells that changed between two of them, and the bytes that
// typed text becomes.
//
// The session's terminal page owns one Term while the shell runs. Its loop
// waits on master_fd() with its other descriptors, calls pump() and reap()
// on every pass, compares a new screen() with the last one drawn
// (Screen::diff) and sends typed text with encode_input() and send().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_ui::term {

// One character cell as drawn: the first character of the cell (a blank
// when empty) and the two attributes the panel shows.
struct Cell {
    char32_t ch = U' ';
    bool inverse = false;
    bool underline = false;
    bool operator==(const Cell&) const = default;
};

// Cells to draw again: rows [row0, row1) and columns [col0, col1).
struct Region {
    std::uint16_t row0 = 0;
    std::uint16_t col0 = 0;
    std::uint16_t row1 = 0;
    std::uint16_t col1 = 0;
    bool operator==(const Region&) const = default;
};

// What is visible now.
struct Screen {
    std::vector<Cell> cells;       // rows x cols, row after row
    std::uint32_t scrollback = 0;  // lines scrolled back; 0 is live
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    bool alternate = false;

    // Blank cells, live, on the main screen: what the page starts from.
    static Screen blank(std::uint16_t rows, std::uint16_t cols);

    const Cell& at(std::uint16_t row, std::uint16_t col) const { return cells[std::size_t{row} * cols + col]; }
    // One row as UTF-8, trailing blanks kept.
    std::string row_text(std::uint16_t row) const;

    // What to draw again to go from `previous` to `current`: nothing, a few
    // bands of rows, or (after a size, scroll or screen change, or more than
    // 13 changed rows) the whole screen.
    static std::vector<Region> diff(const Screen& previous, const Screen& current);

    bool operator==(const Screen&) const = default;
};

// Lines of scroll-back the screen model keeps.
inline constexpr std::size_t kScrollbackLines = 300;

class Term {
public:
    // Starts `shell` (argument zero "-" and its file name, so a login shell;
    // no other arguments) with exactly the given environment ("NAME=value"
    // texts) on a new pseudo-terminal of rows x cols cells.
    static orvell_platform::Result<Term> spawn(std::string_view shell, const std::vector<std::string>& environment,
                                               std::uint16_t rows, std::uint16_t cols);

    Term(Term&&) noexcept;
    Term& operator=(Term&&) noexcept;
    // Closes the terminal: the shell gets SIGHUP, then SIGKILL if it has not
    // gone within 200 ms.
    ~Term();

    // Reads what the shell wrote (at most 32 x 8192 bytes a call), feeds it
    // to the screen model through the guard (term_guard.h) and sends the
    // answers to status queries. Whether anything was read. End of file or
    // a read error ends the terminal. One call feeds at most the work of
    // 1,024 full-screen operations; what it read past that is fed first by
    // the next call (backlog()).
    bool pump();
    // Read from the shell and not fed yet: call pump() again without
    // waiting for the shell.
    bool backlog() const noexcept;
    // Writes bytes to the shell; a failure is logged and loses only them.
    void send(std::string_view bytes);
    // Notices a shell that has ended, without waiting.
    void reap();
    // Moves the view into the scroll-back (positive) or back towards the
    // live screen (negative); never below 0, never past what is held.
    void scroll_by(std::int32_t step);
    // Whether the shell asked for application cursor keys (DECCKM).
    bool application_cursor() const;
    Screen screen() const;

    // The master side, to wait on; -1 once closed.
    int master_fd() const noexcept;
    pid_t pid() const noexcept;
    bool exited() const noexcept;

private:
    struct State;
    explicit Term(std::unique_ptr<State> state);
    void close() noexcept;
    std::unique_ptr<State> d_;
};

// The bytes a terminal sends for typed text (keyboard.h's special-key
// characters included), with Ctrl held or not, in normal or application
// cursor-key mode.
std::string encode_input(std::string_view text, bool ctrl, bool application_cursor);

}  // namespace velmar_ui::term
