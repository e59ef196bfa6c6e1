// The Home preferences mirrored into the settings pages: saving and reading
// home.conf again, the clock pages, the time-zone offset that dated lists
// need; and what the appearance and clock settings do when the user
// changes them.
//
// Everything writes the settings state's own records (the clock page and
// the moment it was shown at); the features show them in the window.
#pragma once

#include <cstdint>
#include <string_view>

#include "modules/settings_state.h"
#include "modules/view.h"

namespace velmar_launcher::modules::preferences {

using State = SettingsState;

// Writes home.conf (a failure is said on one line and changes nothing in
// memory); the state's after_save then sets the changed mark (and the
// appearance shows its choices again).
void save(State& state);
// Reads home.conf anew (another program may have written it) and sets the
// changed mark through after_save.
void reload(State& state);
// The changed mark set: what every save ends with.
void after_save(State& state);

// The clock pages at `now`: the zone and the 24-hour choice copied into the
// clock page, and `now` kept as the moment the clock feature shows the date
// and time page, the time-zone list and the time being set at.
void show_power_settings(State& state, std::int64_t now);
// Polls the set-time job; when a step finished, the clock pages at the
// state's wall clock. Whether a step finished.
bool tick(State& state);
// The preferences' zone's offset from UTC at t, in seconds; 0 for no zone.
std::int64_t zone_offset(const State& state, std::int64_t t);
// Whether a set-time job runs (a date step, or the clock chip's write).
bool set_time_running(const State& state);

// ---- what the appearance and clock settings do (the handlers read the
// window's switch first and pass what it says) ----

void set_covers_full_screen(State& state, bool on);
void set_sleep_without_text(State& state, bool on);
void set_sleep_images(State& state, bool images);
// 1: covers; any other value: the list.
void set_library_view(State& state, std::int32_t view);
void set_dark_mode(State& state, bool on);
void set_show_battery_percentage(State& state, bool on);
// A label not in its table changes nothing.
void choose_tile_style(State& state, std::string_view label);
void choose_home_layout(State& state, std::string_view label);
void choose_stats_card(State& state, std::string_view label);
// Side 0 (left) or 1 (right), kind 0 (weather) or 1 (statistics).
void choose_home_card(State& state, std::int32_t side, std::int32_t kind);

void open_time_zones(State& state);
// True when the row picked a zone (the list is left for the date and time
// page); a row of an area opens it.
bool time_zone_row_chosen(State& state, std::int32_t row);
void time_zone_paged(State& state, std::int32_t page);
// Up a level, or out of the list: to the date and time page, or, while the
// first-run setup runs (in_setup), a step of the setup back, which the
// caller takes.
enum class ZoneBack { UpALevel, ToTimePage, SetupBack };
ZoneBack time_zone_back(State& state, bool in_setup);
void set_clock_24h(State& state, bool on);
void open_time_set(State& state);
// "day", "hour" or "minute" by the step's sign; refused while a set-time
// job runs.
void time_set_stepped(State& state, std::string_view field, std::int32_t step);
// Starts the set-time job for the local day, hour and minute being set;
// refused while one runs.
void time_set_applied(State& state);

}  // namespace velmar_launcher::modules::preferences
