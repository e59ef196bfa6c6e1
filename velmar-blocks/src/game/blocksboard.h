// The falling-blocks field (ten columns, twenty rows) and the geometry of
// its seven pieces: which cells a piece covers in each turn, whether it
// fits, how it moves, turns (sideways tries only) and drops, how it locks
// and how full rows clear, and the field's 200-character text.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmar_blocks::blocksboard {

inline constexpr int columns = 10;
inline constexpr int rows = 20;

// I, J, L, O, S, T, Z: the letters that name them in the save and on screen.
enum class Kind : std::uint8_t { I = 0, J, L, O, S, T, Z };
inline constexpr std::string_view kind_letters = "IJLOSTZ";

struct BoxCell {
    int r, c;
    friend bool operator==(const BoxCell&, const BoxCell&) = default;
};
using FourCells = std::array<BoxCell, 4>;

// The four box cells of a kind after `turn` quarter turns clockwise (the
// low two bits count).
FourCells kind_cells(Kind kind, std::uint8_t turn);
// Capital letters only.
std::optional<Kind> kind_from_letter(char32_t letter);
char letter_of(Kind kind);
int box_size(Kind kind);

struct Piece {
    std::int32_t row = 0;  // top row of the turning box; may be above the field
    std::int32_t col = 0;  // left column of the turning box
    std::uint8_t turn = 0;
    Kind kind = Kind::I;

    // The four field cells (row, column), in the order of the kind's table.
    FourCells cells() const;
    friend bool operator==(const Piece&, const Piece&) = default;
};

class Board {
public:
    bool filled(int row, int col) const { return cells_[static_cast<std::size_t>(row * columns + col)] != 0; }
    void set(int row, int col, bool on) { cells_[static_cast<std::size_t>(row * columns + col)] = on ? 1 : 0; }

    // Cells above the field may stand anywhere inside its columns.
    bool fits(const Piece& p) const;
    std::optional<Piece> shifted(const Piece& p, std::int32_t by) const;
    std::optional<Piece> lowered(const Piece& p) const;
    Piece dropped(const Piece& p) const;
    std::optional<Piece> turned(const Piece& p, bool clockwise) const;

    struct Locked {
        std::uint32_t rows_cleared = 0;
        bool above_field = false;
    };
    Locked lock(const Piece& p);
    std::uint32_t clear_full_rows();

    std::string to_text() const;
    static std::expected<Board, std::string> from_text(std::string_view text);

    friend bool operator==(const Board&, const Board&) = default;

private:
    std::array<std::uint8_t, columns * rows> cells_{};
};

}  // namespace velmar_blocks::blocksboard
