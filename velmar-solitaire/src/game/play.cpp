/*
 * Turns touches and queued actions into changes of the hand and of the table's state around it:
 * selection, message and scroll. A finger's lift becomes either a scroll, applied at once, or a
 * tap spot handed back to the caller; a Tap action then goes through act() to tap(), which calls
 * the game. The Outcome tells the caller what followed, with changed set only when the hand itself
 * changed.
 */
#include "game/play.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

namespace velmar_solitaire {

namespace {

constexpr std::uint32_t travel = 32;

// Works in signed 64 bits so that a step back past the top stops at 0 instead of wrapping: 30 with
// a step of -100 gives 0.
std::uint32_t scrolled(std::uint32_t scroll, std::int64_t by, std::uint32_t most) {
    const std::int64_t to = std::clamp<std::int64_t>(std::int64_t(scroll) + by, 0, most);
    return static_cast<std::uint32_t>(to);
}

}  // namespace

std::uint64_t new_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before its epoch would give a negative count, which can't be split into the
    // unsigned parts below.
    if (ns < 0) return 1;
    const auto secs = static_cast<std::uint64_t>(ns / 1'000'000'000);
    return secs * 1'000'000'000u + static_cast<std::uint64_t>(ns % 1'000'000'000);
}

bool tap(Game& game, TableState& table, const Spot& spot) {
    if (spot.kind == Spot::Stock) {
        // A selection names a spot, not a card, so it is dropped before the draw puts another card
        // on the waste.
        table.selection.reset();
        table.message.clear();
        return game.draw();
    }
    if (table.selection) {
        const Spot from = *table.selection;
        if (game.move_cards(from, spot)) {
            table.selection.reset();
            table.message.clear();
            return true;
        }
        // A second tap on the selected spot puts it down without a message. It gets here because
        // can_move() refuses a move onto the same spot.
        if (from.same(spot)) {
            table.selection.reset();
            table.message.clear();
            return false;
        }
        table.message = "That move is not available.";
        if (game.card_at(spot))
            table.selection = spot;
        else
            table.selection.reset();
        return false;
    }
    if (spot.kind == Spot::Foundation && game.send_up(spot.index)) {
        table.message.clear();
        return true;
    }
    // Also reached when nothing could go up to a tapped foundation, whose top card is then
    // selected. An empty spot or a face-down card selects nothing.
    if (game.card_at(spot)) table.selection = spot;
    return false;
}

Outcome Play::act(std::span<const Action> actions) {
    Outcome out;
    for (const Action& a : actions) {
        switch (a.kind) {
            case Action::Back:
                out.leave = true;
                // Actions queued after Back are dropped, while the results of the earlier ones are
                // still returned.
                return out;
            case Action::ShowLight:
            case Action::HideLight:
                light_open = a.kind == Action::ShowLight;
                out.full = true;
                break;
            case Action::ApplyLight:
                brightness = a.brightness;
                warmth = a.warmth;
                out.light = {brightness, warmth};
                break;
            case Action::ToggleDraw:
                // Only the choice is noted here; the hand keeps its own draw count until
                // ConfirmNewGame deals.
                chosen_draw = game.draw_count == 1 ? 3 : 1;
                confirm_text = fmt::format("Start a draw-{} game?", chosen_draw);
                confirm_open = true;
                out.full = true;
                break;
            case Action::NewGame:
                chosen_draw = game.draw_count;
                confirm_text = "Start a new game?";
                confirm_open = true;
                out.full = true;
                break;
            case Action::ConfirmNewGame:
                // Without an open question this does nothing, so a second confirmation in the same
                // queue can't deal again. The win count goes on into the new hand, but the history
                // doesn't, so undo can't reach the old one.
                if (!confirm_open) break;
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

bool Play::takes_touch(const Layout& l, double, double y) const {
    if (light_open || confirm_open) return false;
    return y >= layout::row_top && y < double(l.table_top) + l.table_height;
}

Play::Lift Play::lift(const Layout& l, double px, double py, double lx, double ly, bool travelled) {
    Lift out;
    if (travelled) {
        const double dx = std::abs(lx - px), dy = std::abs(ly - py);
        // Only a mostly vertical swipe that began on the table scrolls. From y 600 to 550 the
        // finger went up 50, so the scroll grows by 50. Other swipes do nothing, and none becomes
        // a tap.
        if (py >= l.table_top && dy > dx) {
            table.scroll = scrolled(table.scroll, std::int64_t(py) - std::int64_t(ly), l.max_scroll(game));
            out.full = true;
        }
        return out;
    }
    const auto at_press = l.hit(game, table.scroll, std::int64_t(px), std::int64_t(py));
    const auto at_lift = l.hit(game, table.scroll, std::int64_t(lx), std::int64_t(ly));
    // Press and lift must hit the same spot, so a finger that slips to a neighbouring card taps
    // neither.
    if (at_press && at_lift && at_press->same(*at_lift)) out.tap = *at_press;
    return out;
}

bool Play::page(const Layout& l, bool forward) {
    if (confirm_open || light_open) return false;
    // A page is 100 px short of the table's height, so a 900 px table moves by 800 and keeps a
    // strip in sight.
    const std::int64_t step = std::int64_t(l.table_height) - 100;
    table.scroll = scrolled(table.scroll, forward ? step : -step, l.max_scroll(game));
    return true;
}

// The limit depends on the hand and the layout, so a scroll from before a change in either may lie
// beyond it.
void Play::clamp(const Layout& l) { table.scroll = std::min(table.scroll, l.max_scroll(game)); }

}  // namespace velmar_solitaire
