// The text of puzzle.save. The grid itself is never written: level and seed
// regenerate it exactly, and the player's own work (pencil mode, entries,
// marks) is written beside them.
#include "game/savetext.h"

#include <charconv>

#include <fmt/format.h>

#include "orvell_platform/text.h"
#include "game/game.h"

namespace velmar_sudoku::sudokugame {

namespace text = orvell_platform::text;

// The result is a view into the caller's text and must not outlive it. A last line without a line
// feed is still looked at: find gives npos, substr takes the rest, and the loop then ends. For
// "seed=42" the key "seed" gives "42".
std::optional<std::string_view> value_of(std::string_view all, std::string_view key) {
    while (!all.empty()) {
        const std::size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view{} : all.substr(end + 1);
        line = text::trim(line);
        // The size test comes first so that line[key.size()] is in range. The character after the
        // key must be "=", so "seeds=1" does not answer for "seed".
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            return text::trim(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

namespace {

orvell_platform::Result<Game> refuse(std::string sentence) {
    return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData, std::move(sentence));
}

// One character in single quotes, escaped as the double-quoted form escapes
// a text, except that a single quote is escaped and a double quote is not.
std::string char_quoted(std::string_view one) {
    const std::string dq = text::quoted(one);
    std::string out = "'";
    for (std::size_t i = 1; i + 1 < dq.size(); ++i) {
        if (dq[i] == '\\' && dq[i + 1] == '"') continue;  // the '"' itself follows
        if (dq[i] == '\'') out += '\\';
        out += dq[i];
    }
    return out + "'";
}

// std::from_chars takes no plus sign for itself, so a single leading one is removed here; "++5"
// and "-5" then fail the digit test. A number past 64 bits is refused rather than wrapped:
// 18446744073709551615 is the largest that passes. The exact value matters because the grid is
// generated from it.
std::optional<std::uint64_t> seed_number(std::string_view v) {
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
    return n;
}

// Reads hexadecimal in either case, with one leading plus allowed. "1a3" runs 1, then 1 * 16 + 10
// = 26, then 26 * 16 + 3 = 419. The caller passes three characters, so n stays at or below 0xfff
// and cannot overflow.
std::optional<std::uint16_t> mark_chunk(std::string_view chunk) {
    if (!chunk.empty() && chunk.front() == '+') chunk.remove_prefix(1);
    if (chunk.empty()) return std::nullopt;
    unsigned n = 0;
    for (char c : chunk) {
        unsigned v = 0;
        if (c >= '0' && c <= '9')
            v = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        n = n * 16 + v;
    }
    // Bits above the low nine are dropped without a refusal: "fff" is 4095 and comes out as 511.
    return static_cast<std::uint16_t>(n & 0x1ff);
}

}  // namespace

// Equal games must give equal text, because PuzzleKeeper compares these strings to decide whether
// to write. Something like a time of saving in here would make every comparison differ.
std::string Game::to_text() const {
    std::string entries(81, '.');
    for (std::size_t c = 0; c < 81; ++c) {
        if (entries_[c] != 0) entries[c] = static_cast<char>('0' + entries_[c]);
    }
    // The heading lines start with "#", so value_of does not mistake the "level=" and "seed="
    // inside them for keys. The version and the word "yes" must stay what from_text tests for.
    return fmt::format(
        "# The Sudoku app's saved puzzle (round 41b). One puzzle, kept on the card.\n"
        "# level= and seed= make the grid: the generator is deterministic in them,\n"
        "# so a saved puzzle cannot disagree with the generator that made it.\n"
        "version=1\n"
        "level={}\n"
        "seed={}\n"
        "pencil={}\n"
        "entries={}\n"
        "marks={}\n",
        puzzle_.level.name(), puzzle_.seed, pencil_ ? "yes" : "no", entries, marks_text());
}

// Version, level and seed are required; pencil, entries and marks may be missing and then keep a
// default. Work is done on a local game, so a refusal halfway hands back an error and no partly
// filled game.
orvell_platform::Result<Game> Game::from_text(std::string_view file) {
    const auto version = value_of(file, "version");
    // An optional without a value compares unequal to "1", so a file without a version line is
    // refused here too, and the message shows it as "".
    if (version != "1") {
        return refuse(fmt::format("the saved puzzle says version={} and this app writes version=1",
                                  version ? text::quoted(*version) : std::string("\"\"")));
    }
    const auto level_name = value_of(file, "level");
    const auto level = level_name ? Level::from_name(*level_name) : std::nullopt;
    if (!level) return refuse("the saved puzzle names no level this app has");
    const auto seed_text = value_of(file, "seed");
    if (!seed_text) return refuse("the saved puzzle names no seed");
    const auto seed = seed_number(*seed_text);
    if (!seed) return refuse("the saved puzzle's seed is not a number");

    // Generated before the entries are read, because the givens decide which of the entries may
    // stand.
    Game g = from_puzzle(velmar_ui::sudokugen::generate(*level, *seed));
    g.pencil_ = value_of(file, "pencil") == "yes";

    if (const auto entries = value_of(file, "entries")) {
        std::vector<std::string_view> chars;
        // The loop has no step of its own: decode_utf8 moves i past one character. Splitting by
        // characters rather than bytes lets the count and the refusal speak of whole characters.
        for (std::size_t i = 0; i < entries->size();) {
            const std::size_t start = i;
            (void)text::decode_utf8(*entries, i);
            chars.push_back(entries->substr(start, i - start));
        }
        // This must pass before the loop below, which indexes chars up to 80.
        if (chars.size() != 81) {
            return refuse(fmt::format("the saved puzzle has {} entries and a grid has {}", chars.size(), 81));
        }
        for (std::size_t c = 0; c < 81; ++c) {
            const std::string_view ch = chars[c];
            // Both "." and "0" are read as a gap; to_text writes ".".
            if (ch == "." || ch == "0") continue;
            if (ch.size() != 1 || ch[0] < '1' || ch[0] > '9') {
                return refuse(fmt::format("{} is not a digit or a gap", char_quoted(ch)));
            }
            // A digit on a given's cell is dropped: entries never stand on givens.
            if (g.puzzle_.givens[c] == 0) g.entries_[c] = static_cast<std::uint8_t>(ch[0] - '0');
        }
    }
    if (const auto marks = value_of(file, "marks")) {
        // Three characters for each of 81 cells make 243. With the length fixed, each substr below
        // gets a full chunk: cell 2 reads characters 6 to 8, and cell 80 starts at 240.
        if (marks->size() != 243) {
            return refuse(fmt::format("the saved puzzle has {} characters of pencil marks and a grid needs {}",
                                      marks->size(), 243));
        }
        for (std::size_t c = 0; c < 81; ++c) {
            const auto m = mark_chunk(marks->substr(3 * c, 3));
            if (!m) return refuse(fmt::format("cell {}'s pencil marks are not a number", c));
            g.marks_[c] = *m;
        }
    }
    return g;
}

}  // namespace velmar_sudoku::sudokugame
