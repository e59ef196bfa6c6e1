/*
 * Builds and compares terminal screens and turns typed text into the bytes a terminal program
 * expects. A screen is a flat array of cells, and diff compares two of them cell by cell to find
 * the rectangles that need drawing again. Those rectangles are half-open: row1 and col1 lie one
 * past the last changed cell. encode_input stands apart from the screens and keeps no state
 * between calls, so the caller passes the ctrl and cursor modes each time.
 */
#include <algorithm>
#include <optional>

#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/services/term.h"

#include "orvell_platform/text.h"

namespace velmar_ui::term {
namespace {

// More changed rows than this are drawn as one whole screen.
constexpr std::size_t kMostRows = 13;

}  // namespace

Screen Screen::blank(std::uint16_t rows, std::uint16_t cols) {
    Screen s;
    s.rows = rows;
    s.cols = cols;
    // One factor is widened first, because two 16-bit values would otherwise be multiplied as int,
    // and 65535 by 65535 does not fit there.
    s.cells.assign(std::size_t{rows} * cols, Cell{});
    return s;
}

// Each cell in the row adds its character, so blanks at the end of the row are not trimmed.
std::string Screen::row_text(std::uint16_t row) const {
    std::string out;
    for (std::uint16_t c = 0; c < cols; ++c) orvell_platform::text::append_utf8(out, at(row, c).ch);
    return out;
}

std::vector<Region> Screen::diff(const Screen& previous, const Screen& current) {
    const Region whole{0, 0, current.rows, current.cols};
    // Cells can only be matched by position when both screens have the same shape. A change of
    // scrollback or of the alternate flag also redraws everything, without comparing cells.
    if (previous.rows != current.rows || previous.cols != current.cols || previous.scrollback != current.scrollback ||
        previous.alternate != current.alternate || previous.cells.size() != current.cells.size()) {
        return {whole};
    }
    struct Changed {
        std::uint16_t row, first, last;
    };
    // One entry for each row that differs, holding its first and last changed columns, both
    // inclusive. Unchanged cells between the two are redrawn with them.
    std::vector<Changed> changed;
    for (std::uint16_t r = 0; r < current.rows; ++r) {
        std::optional<std::uint16_t> first;
        std::uint16_t last = 0;
        for (std::uint16_t c = 0; c < current.cols; ++c) {
            if (previous.at(r, c) != current.at(r, c)) {
                if (!first) first = c;
                last = c;
            }
        }
        if (first) changed.push_back({r, *first, last});
    }
    if (changed.empty()) return {};
    if (changed.size() > kMostRows) return {whole};
    std::vector<Region> out;
    for (const Changed& c : changed) {
        // A row directly below the last region is merged into it, and the columns widen to cover
        // both. Columns 3 to 5 of row 2 and columns 1 to 2 of row 3 become {2, 1, 4, 6}. This
        // relies on the rows being in ascending order.
        if (!out.empty() && out.back().row1 == c.row) {
            Region& run = out.back();
            run.row1 = static_cast<std::uint16_t>(c.row + 1);
            run.col0 = std::min(run.col0, c.first);
            run.col1 = std::max<std::uint16_t>(run.col1, static_cast<std::uint16_t>(c.last + 1));
        } else {
            out.push_back(
                {c.row, c.first, static_cast<std::uint16_t>(c.row + 1), static_cast<std::uint16_t>(c.last + 1)});
        }
    }
    return out;
}

std::string encode_input(std::string_view text, bool ctrl, bool application_cursor) {
    namespace kb = velmar_ui::keyboard;
    std::string out;
    // Application cursor mode changes only the lead of the four arrows: up is ESC O A with it and
    // ESC [ A without.
    const char* arrow_lead = application_cursor ? "\x1bO" : "\x1b[";
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = orvell_platform::text::decode_utf8(text, i);
        switch (c) {
            case kb::kUp:
                out += arrow_lead, out += 'A';
                continue;
            case kb::kDown:
                out += arrow_lead, out += 'B';
                continue;
            case kb::kRight:
                out += arrow_lead, out += 'C';
                continue;
            case kb::kLeft:
                out += arrow_lead, out += 'D';
                continue;
            case kb::kHome:
                out += "\x1b[H";
                continue;
            case kb::kEnd:
                out += "\x1b[F";
                continue;
            case kb::kPageUp:
                out += "\x1b[5~";
                continue;
            case kb::kPageDown:
                out += "\x1b[6~";
                continue;
            case kb::kReturn:
                out += '\r';
                continue;
            case kb::kBackspace:
                out += '\x7f';
                continue;
            case kb::kDelete:
                out += "\x1b[3~";
                continue;
            case kb::kTab:
            case kb::kEscape:
                out += static_cast<char>(c);
                continue;
            default:
                break;
        }
        // The toolkit's other private-use keys and its modifier keys type
        // nothing.
        if (c >= 0xF700 && c <= 0xF8FF) continue;
        // Must stay ahead of the next test, which would send these values on when ctrl is held.
        if (c >= 0x10 && c <= 0x18) continue;
        if (c < 0x20) {
            if (ctrl) out += static_cast<char>(c);
            continue;
        }
        if (ctrl) {
            if (c >= 'a' && c <= 'z') {
                // Ctrl with a letter gives 1 to 26 whatever its case, so both c and C send 3.
                out += static_cast<char>(c - 'a' + 1);
                continue;
            }
            if (c >= 'A' && c <= 'Z') {
                out += static_cast<char>(c - 'A' + 1);
                continue;
            }
            if (c == ' ' || c == '@') {
                // Appended as a char, since a string literal holding only a zero byte would add
                // nothing.
                out += '\0';
                continue;
            }
            if (c >= '[' && c <= '_') {
                // The five characters from [ to _ map to 0x1B to 0x1F, so a backslash sends 0x1C.
                out += static_cast<char>(c - '[' + 0x1B);
                continue;
            }
            if (c == '?') {
                out += '\x7f';
                continue;
            }
        }
        // Plain text ends here, and so does a character typed with ctrl that has no control code,
        // such as a digit.
        orvell_platform::text::append_utf8(out, c);
    }
    return out;
}

}  // namespace velmar_ui::term
