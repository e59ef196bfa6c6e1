/*
 * Keeps the board as a flat row of cells and derives neighbours, mine counts and the outcome from
 * it whenever they are asked for, so nothing can fall out of step. A new board holds no mines; the
 * first tap that opens a cell places them and then floods from that cell. Later taps either open a
 * hidden cell or clear around a number, and both end in flood. The save text carries the same
 * cells as digits, and parse accepts only boards that fit the level's size and mine count.
 */
#include "game/game.h"

#include <algorithm>
#include <span>

#include "orvell_platform/number.h"
#include "velmar_ui/services/seeded_rng.h"

namespace velmar_minesweeper::game {

namespace {

constexpr LevelInfo levels[level_count] = {
    {"Small", 9, 9, 10},
    {"Medium", 16, 16, 40},
    {"Large", 30, 16, 99},
};

}  // namespace

// An unknown level falls back to Small, so the table is never read past its end.
const LevelInfo& info(Level level) { return levels[level < level_count ? level : 0]; }

Game Game::make(Level level, std::uint64_t seed) {
    Game g;
    g.level = level < level_count ? level : 0;
    g.seed = seed;
    g.cells.assign(info(g.level).cells(), Cell{});
    return g;
}

// Gives the 3 to 8 cells around index, in row-major order and without index itself; an index off
// the board gives none.
std::vector<std::size_t> Game::neighbours(std::size_t index) const {
    const LevelInfo& l = info(level);
    std::vector<std::size_t> out;
    if (index >= l.cells()) return out;
    const std::size_t row = index / l.columns, column = index % l.columns;
    // Clamping keeps row - 1 from wrapping at 0 and stops a row's end from running into the next
    // row. On Small, cell 8 has the neighbours 7, 16 and 17.
    const std::size_t r0 = row == 0 ? 0 : row - 1, r1 = std::min<std::size_t>(row + 1, l.rows - 1);
    const std::size_t c0 = column == 0 ? 0 : column - 1, c1 = std::min<std::size_t>(column + 1, l.columns - 1);
    for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
            std::size_t i = r * l.columns + c;
            if (i != index) out.push_back(i);
        }
    }
    return out;
}

std::uint32_t Game::adjacent_mines(std::size_t index) const {
    std::uint32_t n = 0;
    for (std::size_t k : neighbours(index)) n += cells[k].mine ? 1 : 0;
    return n;
}

// Flags play no part in winning: the game is won once every safe cell is revealed. One revealed
// mine loses at once, whatever else is open.
Outcome Game::outcome() const {
    if (!placed) return Outcome::Waiting;
    bool hidden_safe = false;
    for (const Cell& c : cells) {
        if (c.revealed && c.mine) return Outcome::Lost;
        if (!c.mine && !c.revealed) hidden_safe = true;
    }
    return hidden_safe ? Outcome::Playing : Outcome::Won;
}

std::int32_t Game::mines_left() const {
    std::int32_t flags = 0;
    for (const Cell& c : cells) flags += c.flagged ? 1 : 0;
    // Signed because flags are not limited: 12 flags on Small give -2.
    return static_cast<std::int32_t>(info(level).mines) - flags;
}

bool Game::toggle_flag(std::size_t index) {
    if (index >= cells.size() || cells[index].revealed) return false;
    // Won and Lost are the two highest outcomes, so this one comparison means the game is over.
    // Flags are allowed before the first tap.
    if (outcome() >= Outcome::Won) return false;
    cells[index].flagged = !cells[index].flagged;
    return true;
}

// On Small a tap in a corner leaves 77 candidates and one in the middle 72, well above the 10
// mines needed.
void Game::place_mines(std::size_t first_tap) {
    std::vector<std::size_t> safe = neighbours(first_tap);
    safe.push_back(first_tap);
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (std::find(safe.begin(), safe.end(), i) == safe.end()) candidates.push_back(i);
    }
    // The games' xorshift and Fisher-Yates from the top; this board's rule
    // for a zero seed is a state of 1, and the state is not kept: the same
    // seed and first tap always give the same mines.
    velmar_ui::seeded::Rng rng{seed == 0 ? 1 : seed};
    velmar_ui::seeded::shuffle(rng, std::span<std::size_t>(candidates));
    const std::size_t count = std::min<std::size_t>(info(level).mines, candidates.size());
    for (std::size_t k = 0; k < count; ++k) cells[candidates[k]].mine = true;
    placed = true;
}

// Uses its own stack instead of recursion. A cell may be pushed several times, but the revealed
// check opens it once, which also ends the loop. Flagged cells stay shut, and a mine opens without
// spreading.
void Game::flood(std::vector<std::size_t> stack) {
    while (!stack.empty()) {
        std::size_t k = stack.back();
        stack.pop_back();
        Cell& c = cells[k];
        if (c.revealed || c.flagged) continue;
        c.revealed = true;
        if (!c.mine && adjacent_mines(k) == 0) {
            for (std::size_t n : neighbours(k)) stack.push_back(n);
        }
    }
}

bool Game::tap(std::size_t index) {
    if (index >= cells.size() || cells[index].flagged) return false;
    if (outcome() >= Outcome::Won) return false;
    if (!cells[index].revealed) {
        // Mines must be in place before flood runs, since it spreads by their counts; on an empty
        // board every count would be 0.
        if (!placed) place_mines(index);
        flood({index});
        return true;
    }
    // A chord: open the rest around a number whose flags match it.
    const std::uint32_t n = adjacent_mines(index);
    if (n == 0) return false;
    std::uint32_t flags = 0;
    std::vector<std::size_t> rest;
    for (std::size_t k : neighbours(index)) {
        if (cells[k].flagged)
            ++flags;
        else if (!cells[k].revealed)
            rest.push_back(k);
    }
    // Only the number of flags is compared, not their places. With one flag on the wrong neighbour
    // of a 1, the mine is in rest and opening it loses the game.
    if (flags != n || rest.empty()) return false;
    flood(std::move(rest));
    return true;
}

std::string Game::to_save_text() const {
    std::string s = "minesweeper 1\n";
    s += std::to_string(level) + " " + std::to_string(seed) + " " + std::to_string(time) + " " + (placed ? "1" : "0") +
         "\n";
    // One digit holds three bits: a flagged mine is 1 + 4 = 5, a revealed safe cell 2.
    for (const Cell& c : cells)
        s += static_cast<char>('0' + (c.mine ? 1 : 0) + (c.revealed ? 2 : 0) + (c.flagged ? 4 : 0));
    s += "\n";
    return s;
}

std::expected<Game, std::string> Game::parse(std::string_view text) {
    using orvell_platform::number::parse_signed;
    using orvell_platform::number::parse_unsigned;
    auto fail = [](const char* word) { return std::unexpected(std::string(word)); };

    // Well above what to_save_text writes: a Large board needs at most 541 bytes, 480 of them
    // cells.
    if (text.size() > 2048) return fail("save too long");
    std::vector<std::string_view> lines;
    {
        std::string_view rest = text;
        while (!rest.empty()) {
            std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            // A final newline leaves rest empty and adds no line, so the usual save splits into
            // exactly three.
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
    if (lines.empty() || lines[0] != "minesweeper 1") return fail("save version");
    if (lines.size() < 2) return fail("missing header");

    std::vector<std::string_view> fields;
    {
        std::string_view h = lines[1];
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
        std::size_t i = 0;
        while (i < h.size()) {
            while (i < h.size() && blank(h[i])) ++i;
            std::size_t start = i;
            while (i < h.size() && !blank(h[i])) ++i;
            if (i > start) fields.push_back(h.substr(start, i - start));
        }
    }
    if (fields.size() != 4) return fail("header");
    auto level = parse_signed<std::int64_t>(fields[0]);
    // Tested in the wide type before the cast, because make would quietly turn a bad level into
    // Small.
    if (!level || *level < 0 || *level > 2) return fail("level");
    auto seed = parse_unsigned<std::uint64_t>(fields[1]);
    if (!seed) return fail("seed");
    Game g = make(static_cast<Level>(*level), *seed);
    auto time = parse_unsigned<std::uint64_t>(fields[2]);
    if (!time) return fail("time");
    g.time = *time;
    if (fields[3] != "0" && fields[3] != "1") return fail("placement");
    g.placed = fields[3] == "1";
    if (lines.size() < 3) return fail("cells");
    // make has already sized the cells for the level, so a Small save must carry exactly 81
    // digits. Even a blank fourth line is refused.
    if (lines[2].size() != g.cells.size() || lines.size() > 3) return fail("cell count");
    std::uint32_t mines = 0;
    bool revealed = false;
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        char ch = lines[2][i];
        // 6 and 7 would be cells both revealed and flagged, which play cannot produce.
        if (ch < '0' || ch > '5') return fail("cell");
        int v = ch - '0';
        g.cells[i] = Cell{(v & 1) != 0, (v & 2) != 0, (v & 4) != 0};
        mines += g.cells[i].mine ? 1 : 0;
        revealed = revealed || g.cells[i].revealed;
    }
    // Before the first tap only flags can exist, so an unplaced board may hold just the digits 0
    // and 4.
    if (!g.placed && (mines != 0 || revealed || g.time != 0)) return fail("board");
    if (g.placed && mines != info(g.level).mines) return fail("board");
    return g;
}

}  // namespace velmar_minesweeper::game
