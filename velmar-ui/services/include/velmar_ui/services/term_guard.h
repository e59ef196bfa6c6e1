// What the shell writes, made safe for the screen model (libvterm) and
// counted, before the model sees it.
//
// libvterm carries out "repeat the preceding character" (ESC [ n b) by
// printing its last glyph until the cursor has moved n cells; when that
// glyph is zero cells wide (none printed yet, a combining mark, a
// zero-width character) the cursor never moves and the call never returns,
// and a glyph of a negative width (a C1 control written in UTF-8) walks the
// cursor off the left of the grid; a glyph two cells wide repeated from
// the last column is written past the end of the row. The guard keeps the
// model from all three: it follows the escape-sequence grammar the model
// parses, holds a control sequence back until its last byte, passes a
// repeat only when it knows the glyph before it is one cell wide (a wide
// one becomes that many printed copies, at most a row's), hands the model
// only well-formed UTF-8 (an ill-formed piece becomes U+FFFD, a C1 control
// written in UTF-8 is dropped), and drops what it cannot be sure of (an
// over-long or malformed sequence) whole, so that the model is never left
// inside a sequence the guard has not seen.
//
// It also counts the work each byte asks of the model, so that one pump
// of the terminal feeds a bounded amount of it: a printed character is one
// unit, a line feed, a scroll, an erase of the screen or a switch of
// screens the whole grid's cells, an edit of one line its columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmar_ui::term {

class Guard {
public:
    Guard(std::uint16_t rows, std::uint16_t cols);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Takes bytes from the front of `in` while `budget` lasts (at least one
    // when there is any budget), appends what the model may be given to
    // `out` and lowers `budget` by the work taken. Returns how many bytes
    // were taken; the rest are for a later call, and the guard's place in
    // a sequence carries over.
    std::size_t pass(std::string_view in, std::string& out, std::uint64_t& budget);

    // The work of one full-screen operation (rows x cols).
    std::uint64_t screen_cost() const noexcept;

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace velmar_ui::term
