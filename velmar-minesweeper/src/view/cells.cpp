/*
 * Turns a game and its geometry into plain records and texts for the window to draw. The functions
 * keep no state between calls, so equal inputs give equal views, which can be compared to find
 * what changed.
 */
#include "view/cells.h"

#include <cstdio>

#include "orvell_platform/text.h"

namespace velmar_minesweeper {

using game::Outcome;

std::string clock_text(std::uint64_t seconds) {
    char text[32];
    // The largest seconds value gives 18 digits of minutes, so the text always fits the 32 bytes.
    std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string mines_text(std::int32_t left) { return orvell_platform::text::counted(left, "mine", "mines") + " left"; }

std::string outcome_message(Outcome outcome) {
    switch (outcome) {
        case Outcome::Waiting:
            return "Tap a square to begin";
        case Outcome::Won:
            return "Board cleared";
        case Outcome::Lost:
            return "A mine \u2014 try again";
        // Play in progress has no message and falls through to the empty string.
        case Outcome::Playing:
            break;
    }
    return {};
}

std::vector<CellView> cell_views(const game::Game& g, const layout::BoardGeometry& geo) {
    const Outcome outcome = g.outcome();
    const bool over = outcome == Outcome::Won || outcome == Outcome::Lost;
    std::vector<CellView> out;
    out.reserve(g.cells.size());
    const auto size = static_cast<float>(geo.size);
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        const game::Cell& c = g.cells[i];
        CellView v;
        v.size = size;
        // With 9 columns, left 67, top 400 and size 141, index 40 is column 4 of row 4, so x is
        // 631 and y 964.
        v.x = static_cast<float>(geo.left) + size * static_cast<float>(i % geo.columns);
        v.y = static_cast<float>(geo.top) + size * static_cast<float>(i / geo.columns);
        // Only an opened cell without a mine gets a number, and 0 stays blank, so the view gives
        // nothing away early.
        if (!c.mine && c.revealed)
            if (const std::uint32_t n = g.adjacent_mines(i); n > 0) v.label = std::to_string(n);
        v.flagged = c.flagged;
        v.mine_shown = c.mine && over;
        v.revealed = c.revealed;
        // Flags are judged only once the game is over; marking a wrong one sooner would reveal
        // where no mine lies.
        v.wrong_flag = !c.mine && c.flagged && over;
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace velmar_minesweeper
