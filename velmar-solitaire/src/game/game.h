// One hand of Klondike as a value: the deal from a seed, drawing and
// recycling the stock, the legality of moves, moving cards, sending a card
// up, 128 steps of undo, the move counter and a win credited once; and the
// hand's saved text.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_solitaire::game {

// suit * 13 + rank; suits spades, hearts, diamonds, clubs.
using Card = std::uint8_t;
using Pile = std::vector<Card>;  // bottom card first

const char* suit_symbol(Card card);
std::string rank_label(Card card);
bool is_red(Card card);

struct Board {
    std::array<Pile, 4> foundations;
    std::uint64_t moves = 0;
    Pile stock;
    Pile waste;
    std::array<Pile, 7> tableau;
    std::array<std::uint32_t, 7> hidden{};

    // One line of the saved text, and back (with its checks).
    std::string render() const;
    static std::expected<Board, std::string> parse(std::string_view line);
    std::optional<std::string> check() const;

    friend bool operator==(const Board&, const Board&) = default;
};

struct Spot {
    enum Kind : std::uint8_t { Stock, Waste, Foundation, Tableau };
    Kind kind = Stock;
    std::uint32_t index = 0;     // foundation or pile
    std::uint32_t position = 0;  // in a tableau pile, from the bottom

    static constexpr Spot stock() { return {Stock, 0, 0}; }
    static constexpr Spot waste() { return {Waste, 0, 0}; }
    static constexpr Spot foundation(std::uint32_t i) { return {Foundation, i, 0}; }
    static constexpr Spot tableau(std::uint32_t pile, std::uint32_t pos) { return {Tableau, pile, pos}; }
    bool same(const Spot& o) const;
};

inline constexpr std::size_t history_limit = 128;

struct Game {
    Board board;
    std::uint64_t wins = 0;
    std::uint64_t seed = 0;
    std::deque<Board> history;  // oldest first
    std::uint32_t draw_count = 1;
    bool credited = false;

    static Game deal(std::uint64_t seed, std::uint32_t draw_count, std::uint64_t wins);

    bool draw();
    std::optional<Card> card_at(const Spot& spot) const;
    bool can_move(const Spot& from, const Spot& to) const;
    bool move_cards(const Spot& from, const Spot& to);
    bool send_up(std::uint32_t foundation);
    bool undo();
    bool is_won() const;

    std::string to_save() const;
    static std::expected<Game, std::string> from_save(std::string_view text);

    friend bool operator==(const Game&, const Game&) = default;

private:
    void record();
};

// The largest text the reader takes; the entry reads one byte more.
inline constexpr std::size_t max_save_bytes = 65536;

}  // namespace velmar_solitaire::game
