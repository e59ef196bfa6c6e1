// The settings pages' shared state, made once at start-up: the Home
// preferences, the clock page with its zone table and the build's own time,
// below which the clock is not trusted, and the running step of a set-time
// job.
//
// It is the session's one Home preferences record: Get books and weather
// hold it as their HomePreferences, so a change saved by any page is the
// change every page sees, and every save shows the appearance choices
// again (the after_save the appearance feature sets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/clock_jobs.h"
#include "modules/home_prefs.h"
#include "velmar_ui/device/clock.h"
#include "orvell_records/prefs.h"

namespace velmar_launcher::modules::preferences {

// Seconds since 1970, as the clock page counts them.
using WallNow = std::function<std::int64_t()>;

struct SettingsState : HomePreferences {
    velmar_ui::clock::Page clock;
    std::optional<std::int64_t> build_epoch;
    clock_jobs::Slot clock_jobs;
    // Set by every save and reload; the loop takes it to give the library
    // its view and Home its layout again.
    bool changed = false;
    WallNow wall;
    // The moment the clock pages were last shown at (show_power_settings):
    // the clock feature's pages are the clock page at that moment.
    std::int64_t clock_shown_at = 0;
};

// VELMAR_BUILD_EPOCH: a decimal number with an optional leading sign that
// fits in 64 bits; none for an unset or empty value, a lone sign, any other
// character or an overflow.
std::optional<std::int64_t> parse_build_epoch(const char* value);

// The state over the session's home.conf store under the install root
// (machinery/places.h) and this process's VELMAR_BUILD_EPOCH.
std::shared_ptr<SettingsState> load_settings(const std::filesystem::path& root);
// The same over a given store and epoch text. An unset or empty text gives
// this build's own epoch (orvell_platform::build_epoch); a text that does
// not parse gives none.
std::shared_ptr<SettingsState> load_settings(orvell_records::prefs::Store store, const char* build_epoch);

// The first `count` labels as the list model of a settings page's options.
std::vector<std::string> choice_model(std::span<const std::string_view> labels, std::size_t count);

}  // namespace velmar_launcher::modules::preferences
