/*
 * Turns a board into the text of game.save and back, and words the status line. Loading splits the
 * text into trimmed lines, looks up each key and checks each value before handing over a board.
 * The line helpers return views into the caller's text, which must therefore outlive them. When
 * the text is refused, load_game() still tries to rescue the best score with best_in() and has the
 * file set aside before a new game can overwrite it.
 */
#include "game/tilesgame.h"

#include <vector>

#include <fmt/format.h>

#include "orvell_platform/number.h"
#include "orvell_records/savefile.h"

namespace velmar_2048 {

namespace {

using orvell_platform::number::parse_unsigned;

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A final newline adds no empty line: "a\nb\n" gives two lines. Without one, substr takes the rest
// and the loop stops.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(trim(line));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// The value of the first line that begins with key immediately followed by
// "="; comment lines never match, since they begin with "#".
std::optional<std::string_view> lookup(const std::vector<std::string_view>& lines, std::string_view key) {
    for (std::string_view line : lines) {
        // The size test comes first, so that reading the character after the key stays inside the
        // line. A blank before the "=" makes the line no match.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            return trim(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

// A run of blanks counts as one separator, and blanks at either end yield no empty piece.
std::vector<std::string_view> split_blanks(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\v' || s[i] == '\f')) ++i;
        std::size_t start = i;
        while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\v' || s[i] == '\f')) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
// refused. 1 passes that test, so the lower bound of 2 shuts it out.
bool is_tile(std::uint32_t v) { return v == 0 || (v >= 2 && (v & (v - 1)) == 0); }

const char* moves_word(std::uint32_t moves) { return moves == 1 ? "move" : "moves"; }

}  // namespace

// The key names and the version must match those from_save_text() looks up. The comment lines
// begin with "#" and are never taken for keys.
std::string Board::to_save_text() const {
    std::string board_line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) board_line += ' ';
        board_line += std::to_string(cells[i]);
    }
    return fmt::format(
        "# The 2048 app's saved game (round 41b). One game, kept on the card.\n"
        "# best= outlives the game it was set in, which is what a best score is.\n"
        "# luck= is the tile generator's own state, so a resumed game carries on\n"
        "# with the tiles it was going to get rather than starting its luck again.\n"
        "version=1\nscore={}\nbest={}\nmoves={}\nreached={}\nluck={}\nboard={}\n",
        score, best, moves, reached ? "yes" : "no", luck, board_line);
}

std::expected<Board, std::string> Board::from_save_text(std::string_view text) {
    const auto lines = lines_of(text);
    Board b;

    // Checked before the rest, so a file of another version is refused for its version and not for
    // some line it writes differently.
    std::string_view version = lookup(lines, "version").value_or("");
    if (version != "1") {
        return std::unexpected(fmt::format("the saved game says version={} and this app writes version=1", version));
    }

    auto board_line = lookup(lines, "board");
    if (!board_line) return std::unexpected(std::string("the saved game names no board"));
    auto pieces = split_blanks(*board_line);
    // Counting first keeps the index below within both the pieces and the sixteen cells.
    if (pieces.size() != 16) return std::unexpected(fmt::format("a board is 16 numbers and that is {}", pieces.size()));
    for (std::size_t i = 0; i < 16; ++i) {
        auto v = parse_unsigned<std::uint32_t>(pieces[i]);
        if (!v) return std::unexpected(fmt::format("{} is not a number", pieces[i]));
        if (!is_tile(*v)) return std::unexpected(fmt::format("{} is not a tile this game can make", *v));
        b.cells[i] = *v;
    }

    // All four go through one 64-bit parse because luck uses the full range. The order of keys
    // fixes which slot each assignment below reads.
    std::uint64_t numbers[4] = {};
    const char* keys[4] = {"score", "best", "moves", "luck"};
    for (int k = 0; k < 4; ++k) {
        auto value = lookup(lines, keys[k]);
        if (!value) return std::unexpected(fmt::format("the saved game names no {}", keys[k]));
        auto v = parse_unsigned<std::uint64_t>(*value);
        if (!v) return std::unexpected(fmt::format("the saved game's {} is not a number", keys[k]));
        numbers[k] = *v;
    }
    b.score = static_cast<std::uint32_t>(numbers[0]);
    b.best = static_cast<std::uint32_t>(numbers[1]);
    b.moves = static_cast<std::uint32_t>(numbers[2]);
    // Keeps the rule that luck is never 0, a state the generator could not step out of.
    b.luck = numbers[3] == 0 ? tilesboard::seed_constant : numbers[3];

    auto reached = lookup(lines, "reached");
    // Unlike the other keys, this one may be missing. A tile of 2048 or more proves the point by
    // itself, whatever the line says.
    b.reached = (reached && *reached == "yes") || b.largest() > 2047;
    // Restores the rule play() keeps, that best is never below score: a file with score=900 and
    // best=400 loads with best 900.
    b.best = std::max(b.best, b.score);
    return b;
}

// Works on text that from_save_text() has refused, so it asks for nothing but one usable line. It
// goes on past a value that does not parse, where lookup() would stop: best=x followed by best=512
// gives 512.
std::optional<std::uint32_t> best_in(std::string_view text) {
    for (std::string_view line : lines_of(text)) {
        if (line.size() > 4 && line.substr(0, 5) == "best=") {
            if (auto v = parse_unsigned<std::uint32_t>(trim(line.substr(5)))) return v;
        }
    }
    return std::nullopt;
}

// The order of the cases decides: a finished game that also reached 2048 says that no moves are
// left.
std::string status_line(const Board& board) {
    if (!board.can_move()) {
        return fmt::format("No moves left. {} in {} {}.", board.score, board.moves, moves_word(board.moves));
    }
    if (board.reached) return fmt::format("2048. Keep going: {} so far.", board.score);
    if (board.moves == 0) return "Swipe to move the tiles.";
    return fmt::format("{} {}.", board.moves, moves_word(board.moves));
}

// A failed write is only logged and the caller is not told, so play goes on with the board in
// memory.
void save_game(const std::filesystem::path& path, const Board& board, const Log& log) {
    auto written = orvell_records::savefile::write(path, board.to_save_text());
    if (!written) log(fmt::format("could not write {}: {}", path.string(), written.error().message));
}

Loaded load_game(const std::filesystem::path& path, const Log& log) {
    namespace savefile = orvell_records::savefile;
    Loaded out;
    savefile::Read read = savefile::read(path, max_save_bytes);
    // No file, or an empty one, is an ordinary first start: nothing is logged and nothing is set
    // aside.
    if (read.state == savefile::Read::Absent || (read.state == savefile::Read::Text && read.text.empty())) return out;
    std::string why = read.why;
    if (read.state == savefile::Read::Text) {
        auto board = Board::from_save_text(read.text);
        if (board) {
            // The loaded board carries its own best, so out.best is filled only on the way to a
            // new game.
            out.board = *board;
            return out;
        }
        // The parser's reason replaces the reader's, since the file was read but its content was
        // refused. For other states the reader's reason stands and there is no text to search for
        // a best score.
        why = board.error();
        out.best = best_in(read.text).value_or(0);
    }
    log(fmt::format("{} will not load: {}", path.string(), why));
    log("starting a new game and keeping the best score");
    // Kept beside the save, so the next save cannot write over the only
    // copy of a game that a newer or damaged file may still hold.
    savefile::set_aside_saying(path, "game", log);
    return out;
}

}  // namespace velmar_2048
