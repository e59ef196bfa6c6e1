/*
 * Turns a window size into the card table's measures, then answers questions about a game laid out
 * on them. make() comes first, since hit testing and pile heights read the sizes it stores. A tap
 * goes through hit(), which adds the scroll back before looking for a card, while the tallest
 * pile_height() bounds the scroll and so sizes the thumb.
 */
#include "layout/layout.h"

#include <algorithm>

namespace velmar_solitaire::layout {

namespace {
// Lengths below zero (a window too small for its margins) count as 0
// rather than wrapping around.
std::uint32_t less(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }
}  // namespace

Layout Layout::make(std::uint32_t width, std::uint32_t height) {
    Layout l;
    l.width = width;
    l.height = height;
    // 224 is two margins of 64 and six gutters of 16. A window 1072 wide leaves 848, so cards are
    // 121 wide and 169 high.
    l.card_width = less(width, 224) / 7;
    l.card_height = std::min<std::uint32_t>(7 * l.card_width / 5, 240);
    l.table_top = l.card_height + 464;
    l.table_height = less(height, l.card_height + 552);
    return l;
}

std::uint32_t Layout::pile_height(std::size_t n, std::uint32_t h) const {
    if (n == 0) return card_height;
    const auto covered = static_cast<std::uint32_t>(n - 1);
    // Of 5 cards with 3 face down, 4 are covered, which adds 3 * 24 + 64 = 136 to the last card's
    // height.
    const std::uint32_t m = std::min(h, covered);
    return card_height + (covered - m) * face_up_step + m * face_down_step;
}

std::optional<Spot> Layout::hit(const Game& game, std::uint32_t scroll, std::int64_t x, std::int64_t y) const {
    if (x < margin || x >= std::int64_t(width) - margin || y < 0) return std::nullopt;
    const std::int64_t pitch = card_width + gutter;
    const auto c = static_cast<std::uint32_t>((x - margin) / pitch);
    if ((x - margin) % pitch >= card_width || c > 6) return std::nullopt;
    if (y >= row_top && y < std::int64_t(row_top + card_height)) {
        if (c == 0) return Spot::stock();
        if (c == 1) return Spot::waste();
        if (c == 2) return std::nullopt;
        return Spot::foundation(c - 3);
    }
    if (y < table_top || y >= std::int64_t(table_top) + table_height) return std::nullopt;
    const std::uint64_t v = std::uint64_t(scroll) + std::uint64_t(y - table_top);
    const auto& pile = game.board.tableau[c];
    const std::uint32_t h = game.board.hidden[c];
    if (pile.empty()) return v < card_height ? std::optional(Spot::tableau(c, 0)) : std::nullopt;
    // Cards overlap with later ones on top, so the search starts at the last card and the first
    // match is the one in view.
    for (auto k = static_cast<std::uint32_t>(pile.size()); k-- > 0;) {
        const std::uint64_t top = card_offset(k, h);
        if (v >= top && v < top + card_height) return Spot::tableau(c, k);
    }
    return std::nullopt;
}

std::uint32_t Layout::deepest(const Game& game) const {
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < 7; ++i)
        most = std::max(most, pile_height(game.board.tableau[i].size(), game.board.hidden[i]));
    return most;
}

std::uint32_t Layout::max_scroll(const Game& game) const { return less(deepest(game), table_height); }

Thumb Layout::thumb(const Game& game, std::uint32_t scroll) const {
    return thumb_of(table_height, max_scroll(game), scroll);
}

Thumb Layout::thumb_of(std::uint32_t table, std::uint32_t most, std::uint32_t scroll) {
    if (most == 0) return {};
    const std::uint64_t t = table, m = most;
    // An area of 700 with 300 to scroll gives a thumb of 490. Its offset is 105 at scroll 150 and
    // 210 at 300, where it meets the area's bottom.
    const std::uint64_t length = t * t / (m + t);
    const std::uint64_t s = std::min<std::uint64_t>(scroll, m);
    return {static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(s * (t - length) / m)};
}

}  // namespace velmar_solitaire::layout
