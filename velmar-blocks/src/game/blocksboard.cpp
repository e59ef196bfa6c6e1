#include "game/blocksboard.h"

#include <fmt/format.h>

#include "orvell_platform/text.h"

namespace velmar_blocks::blocksboard {

namespace {

constexpr FourCells spawn_cells[7] = {
    {{{1, 0}, {1, 1}, {1, 2}, {1, 3}}},  // I
    {{{0, 0}, {1, 0}, {1, 1}, {1, 2}}},  // J
    {{{0, 2}, {1, 0}, {1, 1}, {1, 2}}},  // L
    {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}},  // O
    {{{0, 1}, {0, 2}, {1, 0}, {1, 1}}},  // S
    {{{0, 1}, {1, 0}, {1, 1}, {1, 2}}},  // T
    {{{0, 0}, {0, 1}, {1, 1}, {1, 2}}},  // Z
};

}  // namespace

int box_size(Kind kind) { return kind == Kind::I ? 4 : kind == Kind::O ? 2 : 3; }

FourCells kind_cells(Kind kind, std::uint8_t turn) {
    FourCells out = spawn_cells[static_cast<int>(kind)];
    const int n = box_size(kind);
    for (int t = 0; t < (turn & 3); ++t) {
        for (BoxCell& b : out) b = BoxCell{b.c, n - 1 - b.r};
    }
    return out;
}

std::optional<Kind> kind_from_letter(char32_t letter) {
    auto at = letter < 0x80 ? kind_letters.find(static_cast<char>(letter)) : std::string_view::npos;
    if (at == std::string_view::npos) return std::nullopt;
    return static_cast<Kind>(at);
}

char letter_of(Kind kind) { return kind_letters[static_cast<std::size_t>(kind)]; }

FourCells Piece::cells() const {
    FourCells out = kind_cells(kind, turn);
    for (BoxCell& b : out) b = BoxCell{row + b.r, col + b.c};
    return out;
}

bool Board::fits(const Piece& p) const {
    for (BoxCell b : p.cells()) {
        if (b.c < 0 || b.c >= columns || b.r >= rows) return false;
        if (b.r >= 0 && filled(b.r, b.c)) return false;
    }
    return true;
}

std::optional<Piece> Board::shifted(const Piece& p, std::int32_t by) const {
    Piece q = p;
    q.col += by;
    if (!fits(q)) return std::nullopt;
    return q;
}

std::optional<Piece> Board::lowered(const Piece& p) const {
    Piece q = p;
    q.row += 1;
    if (!fits(q)) return std::nullopt;
    return q;
}

Piece Board::dropped(const Piece& p) const {
    Piece at = p;
    while (auto lower = lowered(at)) at = *lower;
    return at;
}

std::optional<Piece> Board::turned(const Piece& p, bool clockwise) const {
    static constexpr int i_tries[] = {0, -1, 1, -2, 2};
    static constexpr int other_tries[] = {0, -1, 1};
    Piece q = p;
    q.turn = static_cast<std::uint8_t>((p.turn + (clockwise ? 1 : 3)) & 3);
    const int* tries = p.kind == Kind::I ? i_tries : other_tries;
    const int count = p.kind == Kind::I ? 5 : 3;
    for (int k = 0; k < count; ++k) {
        Piece t = q;
        t.col = q.col + tries[k];
        if (fits(t)) return t;
    }
    return std::nullopt;
}

Board::Locked Board::lock(const Piece& p) {
    Locked out;
    const FourCells cells = p.cells();
    for (BoxCell b : cells) out.above_field = out.above_field || b.r < 0;
    for (BoxCell b : cells) {
        if (b.r >= 0 && b.r < rows && b.c >= 0 && b.c < columns) set(b.r, b.c, true);
    }
    out.rows_cleared = clear_full_rows();
    return out;
}

std::uint32_t Board::clear_full_rows() {
    int write = rows - 1;
    for (int r = rows - 1; r >= 0; --r) {
        bool full = true;
        for (int c = 0; c < columns; ++c) full = full && filled(r, c);
        if (full) continue;
        if (r != write) {
            for (int c = 0; c < columns; ++c) set(write, c, filled(r, c));
        }
        --write;
    }
    for (int r = 0; r <= write; ++r) {
        for (int c = 0; c < columns; ++c) set(r, c, false);
    }
    return static_cast<std::uint32_t>(write + 1);
}

std::string Board::to_text() const {
    std::string out;
    out.reserve(cells_.size());
    for (std::uint8_t c : cells_) out += c ? '#' : '.';
    return out;
}

std::expected<Board, std::string> Board::from_text(std::string_view text) {
    text = orvell_platform::text::trim(text);
    std::u32string chars;
    for (std::size_t i = 0; i < text.size();) chars += orvell_platform::text::decode_utf8(text, i);
    const std::size_t a = 0, count = chars.size();
    if (count != static_cast<std::size_t>(columns * rows)) {
        return std::unexpected(fmt::format("a field is {} cells and that line has {}", columns * rows, count));
    }
    Board out;
    for (std::size_t k = 0; k < count; ++k) {
        char32_t c = chars[a + k];
        if (c == '#')
            out.cells_[k] = 1;
        else if (c != '.')
            return std::unexpected("a field is written with # and . and that line has " +
                                   orvell_platform::text::quoted_char(c));
    }
    return out;
}

}  // namespace velmar_blocks::blocksboard
