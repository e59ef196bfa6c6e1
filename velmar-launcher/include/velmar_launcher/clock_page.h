// The date and time page: the clock with the zone's offset, the chosen
// zone, the paged list of areas and zones, the hand-set date and time, and
// whether a set-time job runs, written into the main window in one pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmar_ui/clock.h"

namespace velmar_launcher {

// The date and time page's members of the main window.
struct ClockWindow {
    std::string clock_bar_text;
    std::string clock_date_text;
    std::string clock_time_text;
    std::string clock_offset_text;
    std::string clock_zone_text;
    bool clock_24h = true;
    std::string clock_message;
    bool clock_busy = false;
    std::vector<velmar_ui::clock::Row> time_zone_rows;
    std::string time_zone_title;
    std::string time_zone_page_text;
    std::int32_t time_zone_page_count = 1;
    std::int32_t time_zone_page = 0;
    std::string date_time_text;
    std::string set_time_hour_text;
    std::string set_time_minute_text;
};

void show_date_time_page(ClockWindow& window, velmar_ui::clock::Page& page, std::int64_t now,
                         std::optional<std::int64_t> build_epoch);

}  // namespace velmar_launcher
