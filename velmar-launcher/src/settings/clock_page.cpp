/*
 * Fills the window's date and time fields from the page model in one pass, reading the page and
 * writing to the window. The zone's offset is added to now before the split into calendar parts,
 * so the date and the time come from the same sum. The set-time fields come from page.set_time,
 * not from now.
 */
#include "velmar_launcher/clock_page.h"

#include <cstdio>
#include <variant>

namespace velmar_launcher {

namespace {
std::string two_digits(std::int64_t v) {
    // The longest 64-bit value takes 20 characters and a terminator, so 24 bytes hold it; 7
    // becomes 07.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}
}  // namespace

void show_date_time_page(ClockWindow& w, velmar_ui::clock::Page& page, std::int64_t now,
                         std::optional<std::int64_t> build_epoch) {
    namespace clock = velmar_ui::clock;
    bool zone_chosen = !page.zone.empty();
    std::int64_t offset = zone_chosen ? page.offset(now) : 0;
    clock::Civil local = clock::civil_from_epoch(now + offset);
    // Without a build_epoch, or with one not yet passed, both texts below read Not set yet.
    bool set = build_epoch && *build_epoch < now;

    w.clock_bar_text = clock::bar_text(now, build_epoch, offset, page.time_24, zone_chosen);
    w.clock_date_text = set ? clock::weekday_date_text(local) : "Not set yet";
    w.clock_time_text = set ? clock::time_text(local, page.time_24) : "Not set yet";
    w.clock_offset_text = clock::offset_text(offset);
    std::string zone_text = page.zone;
    for (char& c : zone_text)
        if (c == '_') c = ' ';
    w.clock_zone_text = zone_chosen ? zone_text : "UTC";
    w.clock_24h = page.time_24;
    w.clock_message = page.status;
    w.clock_busy = !std::holds_alternative<std::monostate>(page.pending) ||
                   !std::holds_alternative<std::monostate>(page.next);
    w.time_zone_rows = page.rows(now);
    w.time_zone_title = page.area.empty() ? "Time zone" : page.area;
    std::uint32_t count = page.page_count();
    // The page index starts at zero, so index 0 of 3 reads 1 of 3.
    w.time_zone_page_text = std::to_string(page.page + 1) + " of " + std::to_string(count);
    w.time_zone_page_count = static_cast<std::int32_t>(count);
    w.time_zone_page = static_cast<std::int32_t>(page.page);
    clock::Civil setting = page.set_time.civil();
    w.date_time_text = clock::month_text(setting);
    w.set_time_hour_text = two_digits(page.set_time.hour);
    w.set_time_minute_text = two_digits(page.set_time.minute);
}

}  // namespace velmar_launcher
