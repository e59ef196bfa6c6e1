// Filling the statistics window from the model: the figures, the fixed
// texts, the page and the books of that page with their covers. Every list
// is handed over new on each call.
#pragma once

#include <cstdint>
#include <string>

#include "view/covers.h"
#include "game/statsmodel.h"
#include "stats_window/window.h"
#include "stats_window/window_view.h"

namespace velmar_stats {

// What the window shows now, so that a fill writes only what changed.
struct Shown {
    ui::StatsView view;
    bool filled = false;
};

// The window's view of the model on a page (clamped to the pages there
// are), without the books' rows and the calendar cells.
ui::StatsView view_of(const statsmodel::StatsModel& model, std::uint32_t page);

// "Page 3 of 200,001": what the window shows in place of the page dots
// once there are more pages than dots fit across it.
std::string page_text(std::uint32_t page, std::uint32_t count);

// Shows the page (clamped) and gives the page shown; only that page's books
// are read.
std::uint32_t show_page(const ui::StatsWindowHandle& window, Shown& shown, const statsmodel::StatsModel& model,
                        std::uint32_t page, CoverCache& covers);

}  // namespace velmar_stats
