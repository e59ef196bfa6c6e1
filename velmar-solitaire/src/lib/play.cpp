/*
 * Applies input to the game and its table state, then translates both into the rows and texts the
 * window shows. A touch is first claimed by takes_touch() and judged by lift(), which either
 * scrolls at once or names a spot; that spot comes back later as a Tap action through act(). act()
 * changes the state in queue order and reports what the caller still has to do, such as saving or
 * setting the light. present() only reads the state, so it can run after any of these steps.
 */
#include "lib/play.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

namespace velmar_solitaire {

namespace {

constexpr std::uint32_t travel = 32;

// The sum is signed and 64 bits wide, so scrolling up past the top stops at 0 instead of wrapping
// to a huge value.
std::uint32_t scrolled(std::uint32_t scroll, std::int64_t by, std::uint32_t most) {
    const std::int64_t to = std::clamp<std::int64_t>(std::int64_t(scroll) + by, 0, most);
    return static_cast<std::uint32_t>(to);
}

CardRow face(game::Card c) {
    CardRow r;
    r.label = game::rank_label(c);
    r.suit = game::suit_symbol(c);
    return r;
}

bool selected_at(const TableState& table, const Spot& spot) {
    return table.selection && table.selection->same(spot);
}

}  // namespace

std::uint64_t new_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    if (ns < 0) return 1;
    const auto secs = static_cast<std::uint64_t>(ns / 1'000'000'000);
    return secs * 1'000'000'000u + static_cast<std::uint64_t>(ns % 1'000'000'000);
}

// A first tap selects and a second one tries the move. The stock is handled before the selection,
// so drawing works with a card selected and drops that selection.
bool tap(Game& game, TableState& table, const Spot& spot) {
    if (spot.kind == Spot::Stock) {
        table.selection.reset();
        table.message.clear();
        return game.draw();
    }
    if (table.selection) {
        const Spot from = *table.selection;
        // The move is tried before the same-spot test, so a second tap deselects only when the
        // game refuses it as a move.
        if (game.move_cards(from, spot)) {
            table.selection.reset();
            table.message.clear();
            return true;
        }
        if (from.same(spot)) {
            table.selection.reset();
            table.message.clear();
            return false;
        }
        table.message = "That move is not available.";
        // After a refused move the tapped card becomes the new source, so the player can go on
        // from there without deselecting first. A spot with no card leaves nothing selected.
        if (game.card_at(spot)) table.selection = spot;
        else table.selection.reset();
        return false;
    }
    // With nothing selected, a foundation tap asks the game to move a card up to it. If none goes,
    // the tap falls through and selects the foundation's own top card.
    if (spot.kind == Spot::Foundation && game.send_up(spot.index)) {
        table.message.clear();
        return true;
    }
    if (game.card_at(spot)) table.selection = spot;
    return false;
}

Outcome Play::act(std::span<const Action> actions) {
    Outcome out;
    for (const Action& a : actions) {
        switch (a.kind) {
        // Actions queued after Back are dropped, while the effects of earlier ones stay in the
        // game.
        case Action::Back: out.leave = true; return out;
        case Action::ShowLight:
        case Action::HideLight:
            light_open = a.kind == Action::ShowLight;
            out.full = true;
            break;
        case Action::ApplyLight:
            brightness = a.brightness;
            warmth = a.warmth;
            // Several level changes in one queue leave just the last pair to be set.
            out.light = {brightness, warmth};
            break;
        case Action::ToggleDraw:
            // The choice waits in chosen_draw; the running game keeps its own draw count until the
            // new deal is confirmed.
            chosen_draw = game.draw_count == 1 ? 3 : 1;
            confirm_text = fmt::format("Start a draw-{} game?", chosen_draw);
            confirm_open = true;
            out.full = true;
            break;
        case Action::NewGame:
            // Takes the running game's setting again, so a draw change that was offered and
            // declined does not slip into this deal.
            chosen_draw = game.draw_count;
            confirm_text = "Start a new game?";
            confirm_open = true;
            out.full = true;
            break;
        case Action::ConfirmNewGame:
            // A second confirmation in the same queue finds the dialog closed and does not deal
            // again.
            if (!confirm_open) break;
            // The wins are carried over. The table state is reset with the deal, because its
            // selection and scroll belong to the old piles.
            game = Game::deal(seed(), chosen_draw, game.wins);
            table = {};
            out.changed = true;
            confirm_open = false;
            out.full = true;
            break;
        case Action::KeepPlaying:
            confirm_open = false;
            out.full = true;
            break;
        case Action::Undo:
            // The selection goes even if there is nothing to undo, since an undo can move the card
            // it points at.
            table.selection.reset();
            table.message.clear();
            if (game.undo()) out.changed = true;
            break;
        case Action::Tap:
            if (tap(game, table, a.spot)) out.changed = true;
            break;
        }
    }
    return out;
}

// The horizontal position is not looked at, so touches on margins and gutters are claimed too;
// lift() then finds no spot there.
bool Play::takes_touch(const Layout& l, double, double y) const {
    if (light_open || confirm_open) return false;
    return y >= layout::row_top && y < double(l.table_top) + l.table_height;
}

Play::Lift Play::lift(const Layout& l, double px, double py, double lx, double ly, bool travelled) {
    Lift out;
    if (travelled) {
        const double dx = std::abs(lx - px), dy = std::abs(ly - py);
        // Only a mostly vertical swipe that began below the top row scrolls. A press at 900 lifted
        // at 700 adds 200, so the cards follow the finger up.
        if (py >= l.table_top && dy > dx) {
            table.scroll = scrolled(table.scroll, std::int64_t(py) - std::int64_t(ly), l.max_scroll(game));
            out.full = true;
        }
        return out;
    }
    const auto at_press = l.hit(game, table.scroll, std::int64_t(px), std::int64_t(py));
    const auto at_lift = l.hit(game, table.scroll, std::int64_t(lx), std::int64_t(ly));
    // Press and lift must land on the same spot, so a finger that slides onto a neighbouring card
    // within the travel limit taps neither.
    if (at_press && at_lift && at_press->same(*at_lift)) out.tap = *at_press;
    return out;
}

bool Play::page(const Layout& l, bool forward) {
    if (confirm_open || light_open) return false;
    // A page is 100 px shorter than the area, so some of the cards seen before stay in view: 727
    // high moves by 627.
    const std::int64_t step = std::int64_t(l.table_height) - 100;
    table.scroll = scrolled(table.scroll, forward ? step : -step, l.max_scroll(game));
    return true;
}

// Needed whenever the piles or the layout change, as a shorter deepest pile lowers the maximum
// under the current scroll.
void Play::clamp(const Layout& l) { table.scroll = std::min(table.scroll, l.max_scroll(game)); }

// The order is the priority: a won hand hides any message, and a message hides the selection hint.
std::string status_text(const Game& game, const TableState& table) {
    if (game.is_won()) return "Hand complete. Well played.";
    if (!table.message.empty()) return table.message;
    if (table.selection) return "Tap the destination. Tap again to deselect.";
    return "Tap a card, then its destination. Tap an ace pile to move a card up.";
}

std::string counts_text(const Game& game, const Layout& layout) {
    const auto moves = game.board.moves;
    const auto wins = game.wins;
    return fmt::format("{} {} / {} {}{}", moves, moves == 1 ? "move" : "moves", wins, wins == 1 ? "win" : "wins",
                       layout.max_scroll(game) > 0 ? " / Swipe or use page buttons for lower cards" : "");
}

// Fills in what follows from the game and layout. Fields it does not touch, such as dark_mode and
// back_label, keep what the caller put there.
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
    // Column 2 gets no row at the top, matching the empty column in Layout::hit().
    const auto place = [&](CardRow r, std::uint32_t column, float y) {
        r.x = float(l.column_x(column));
        r.y = y;
        r.width = cw;
        r.height = ch;
        return r;
    };
    CardRow stock;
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
        // Selecting a card marks it and those lying on it: position 4 in a pile of 7 marks 4, 5
        // and 6. Positions count from the area's top, less the scroll, so they can be negative.
        for (std::uint32_t k = 0; k < pile.size(); ++k) {
            CardRow r;
            if (k < h) {
                r.back = r.blank = true;
            } else {
                r = face(pile[k]);
            }
            r.selected = from && k >= *from;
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
