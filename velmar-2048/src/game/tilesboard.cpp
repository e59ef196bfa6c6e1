/*
 * Holds the rules of 2048 with no drawing or files. slide() works out a whole move on a copy and
 * cell_of() lets one loop serve all four directions. Board::play() takes that result over, updates
 * the score and has spawn() add a tile. The random state lives in luck and is written back after
 * each tile, so equal boards given equal swipes stay equal.
 */
#include "game/tilesboard.h"

#include <algorithm>

#include "velmar_ui/services/seeded_rng.h"

namespace velmar_2048::tilesboard {

namespace {

// The cell index of position i (0 is the cell tiles move towards) in line c.
std::size_t cell_of(Direction d, std::size_t c, std::size_t i) {
    // Down with c = 1 and i = 0 gives 13, the bottom cell of the second column; Right with c = 2
    // gives 11, the end of the third row.
    switch (d) {
        case Direction::Up:
            return c + 4 * i;
        case Direction::Down:
            return c + 12 - 4 * i;
        case Direction::Left:
            return 4 * c + i;
        case Direction::Right:
            return 4 * c + 3 - i;
    }
    return 0;
}

}  // namespace

std::optional<Slid> slide(const Cells& cells, Direction direction) {
    Slid out;
    for (std::size_t c = 0; c < 4; ++c) {
        std::array<std::uint32_t, 4> line{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            std::uint32_t v = cells[cell_of(direction, c, i)];
            if (v != 0) line[n++] = v;
        }
        // 2 0 2 4 is packed to 2 2 4 and leaves as 4 4 0 0, gaining 4: the new 4 is not compared
        // with the old one.
        std::size_t pos = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::uint32_t v = line[k];
            // Pairs form from the front, and a merged tile never merges
            // again in the same slide: 2 2 2 2 becomes 4 4.
            if (k + 1 < n && line[k + 1] == v) {
                v *= 2;
                out.gained += v;
                out.biggest = std::max(out.biggest, v);
                ++k;
            }
            out.cells[cell_of(direction, c, pos++)] = v;
        }
    }
    if (out.cells == cells) return std::nullopt;
    return out;
}

Board Board::make(std::uint32_t best, std::uint64_t seed) {
    Board b;
    b.best = best;
    b.luck = velmar_ui::seeded::Rng::from_seed(seed).state;
    b.spawn();
    b.spawn();
    return b;
}

bool Board::can_move() const {
    for (Direction d : {Direction::Up, Direction::Down, Direction::Left, Direction::Right}) {
        if (slide(cells, d)) return true;
    }
    return false;
}

bool Board::play(Direction direction) {
    if (!can_move()) return false;
    auto slid = slide(cells, direction);
    if (!slid) return false;
    cells = slid->cells;
    score += slid->gained;
    best = std::max(best, score);
    moves += 1;
    if (slid->biggest >= 2048) reached = true;
    // A slide that changed the board leaves at least one empty cell, from an old gap or a merge,
    // so a tile is always placed here.
    spawn();
    return true;
}

void Board::spawn() {
    std::vector<std::size_t> empty = empty_cells();
    // Returning before the draws leaves luck unchanged on a full board.
    if (empty.empty()) return;
    velmar_ui::seeded::Rng rng{luck};
    // The order of the two draws is part of what a saved luck means; swapping them would give
    // resumed games other tiles.
    std::uint64_t where = rng.next_u64();
    std::uint64_t which = rng.next_u64();
    cells[empty[where % empty.size()]] = which % 10 == 0 ? 4 : 2;
    luck = rng.state;
}

std::vector<std::size_t> Board::empty_cells() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == 0) out.push_back(i);
    }
    return out;
}

std::uint32_t Board::largest() const { return *std::max_element(cells.begin(), cells.end()); }

}  // namespace velmar_2048::tilesboard
