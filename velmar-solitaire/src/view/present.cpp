/*
 * Turns one state of play into the plain values the window shows. The game and table are only
 * read. The view gets its scalars first, then one card list for the fixed top row and one for the
 * tableau, each built in full before it replaces the old one. The scroll thumb and the two text
 * lines come last, from the same state.
 */
#include "view/present.h"

#include <fmt/format.h>

namespace velmar_solitaire {

namespace {

// Fills label and suit only; place, size and selection keep their defaults until the caller sets
// them.
CardRow face(game::Card c) {
    CardRow r;
    r.label = game::rank_label(c);
    r.suit = game::suit_symbol(c);
    return r;
}

bool selected_at(const TableState& table, const Spot& spot) { return table.selection && table.selection->same(spot); }

}  // namespace

// The first match wins: a finished hand hides a pending message, and a message hides the hint
// about the selection.
std::string status_text(const Game& game, const TableState& table) {
    if (game.is_won()) return "Hand complete. Well played.";
    if (!table.message.empty()) return table.message;
    if (table.selection) return "Tap the destination. Tap again to deselect.";
    return "Tap a card, then its destination. Tap an ace pile to move a card up.";
}

// Exactly 1 takes the singular, so one move and no wins read "1 move / 0 wins". The swipe hint
// follows only when the layout can scroll.
std::string counts_text(const Game& game, const Layout& layout) {
    const auto moves = game.board.moves;
    const auto wins = game.wins;
    return fmt::format("{} {} / {} {}{}", moves, moves == 1 ? "move" : "moves", wins, wins == 1 ? "win" : "wins",
                       layout.max_scroll(game) > 0 ? " / Swipe or use page buttons for lower cards" : "");
}

void present(const Play& play, const Layout& l, ui::SolitaireView& v) {
    const Game& g = play.game;
    const auto& b = g.board;
    const float cw = float(l.card_width), ch = float(l.card_height);
    v.surface_width = float(l.width);
    v.surface_height = float(l.height);
    v.draw_count = static_cast<int>(g.draw_count);
    v.can_undo = !g.history.empty();
    v.table_top = float(l.table_top);
    v.table_height = float(l.table_height);
    v.confirm_open = play.confirm_open;
    v.confirm_text = play.confirm_text;
    v.light_open = play.light_open;
    v.light_brightness = play.brightness;
    v.light_warmth = play.warmth;

    std::vector<CardRow> top;
    top.reserve(6);
    const auto place = [&](CardRow r, std::uint32_t column, float y) {
        r.x = float(l.column_x(column));
        r.y = y;
        r.width = cw;
        r.height = ch;
        return r;
    };
    CardRow stock;
    // The label goes by the waste and the back by the stock: with cards in both, the row is a back
    // that also carries "Again".
    stock.label = b.waste.empty() ? "Stock" : "Again";
    stock.back = !b.stock.empty();
    stock.blank = true;
    top.push_back(place(stock, 0, layout::row_top));
    CardRow waste;
    if (b.waste.empty()) {
        waste.label = "Waste";
        waste.blank = true;
    } else {
        waste = face(b.waste.back());
    }
    waste.selected = selected_at(play.table, Spot::waste());
    top.push_back(place(waste, 1, layout::row_top));
    static constexpr const char* suits[4] = {"♠", "♡", "♢", "♣"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        CardRow f;
        if (b.foundations[i].empty()) {
            f.label = "A";
            f.suit = suits[i];
            f.blank = true;
        } else {
            f = face(b.foundations[i].back());
        }
        f.selected = selected_at(play.table, Spot::foundation(i));
        // Foundations 0 to 3 land in columns 3 to 6, which leaves column 2 of the top row empty.
        top.push_back(place(f, 3 + i, layout::row_top));
    }
    v.top_cards = std::move(top);

    std::vector<CardRow> table;
    const float scroll = float(play.table.scroll);
    for (std::uint32_t p = 0; p < 7; ++p) {
        const auto& pile = b.tableau[p];
        const std::uint32_t h = b.hidden[p];
        if (pile.empty()) {
            CardRow r;
            r.label = "K";
            r.blank = true;
            table.push_back(place(r, p, -scroll));
            continue;
        }
        std::optional<std::uint32_t> from;
        if (play.table.selection && play.table.selection->kind == Spot::Tableau && play.table.selection->index == p)
            from = play.table.selection->position;
        for (std::uint32_t k = 0; k < pile.size(); ++k) {
            CardRow r;
            if (k < h) {
                r.back = r.blank = true;
            } else {
                r = face(pile[k]);
            }
            // A selection takes in the cards lying on it: position 2 in a pile of five marks cards
            // 2, 3 and 4.
            r.selected = from && k >= *from;
            // Tableau rows subtract the scroll and the top row does not, so a card at offset 40
            // scrolled by 62 gets y -22.
            table.push_back(place(r, p, float(Layout::card_offset(k, h)) - scroll));
        }
    }
    v.table_cards = std::move(table);

    const layout::Thumb t = l.thumb(g, play.table.scroll);
    v.scroll_thumb_length = float(t.length);
    v.scroll_thumb_offset = float(t.offset);
    v.status_text = status_text(g, play.table);
    v.counts_text = counts_text(g, l);
}

}  // namespace velmar_solitaire
