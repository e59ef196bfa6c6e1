// The settings pages' shared state, made once at start-up: the Home
// preferences, the clock page with its zone table and the build's own time,
// below which the clock is not trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmar_ui/clock.h"
#include "velmar_ui/prefs.h"

namespace velmar_launcher::remarkable::books {

struct SettingsState {
    velmar_ui::prefs::Store store;
    velmar_ui::prefs::HomePrefs prefs;
    velmar_ui::clock::Page clock;
    std::optional<std::int64_t> build_epoch;
};

// VELMAR_BUILD_EPOCH: a decimal number with an optional leading sign that
// fits in 64 bits; none for an unset or empty value, a lone sign, any other
// character or an overflow.
std::optional<std::int64_t> parse_build_epoch(const char* value);

// The state over the device's preferences store ("/mnt/onboard" as
// "/proc/mounts" shows it) and this process's VELMAR_BUILD_EPOCH.
std::shared_ptr<SettingsState> wire_library();
// The same over a given store and epoch text.
std::shared_ptr<SettingsState> wire_library(velmar_ui::prefs::Store store, const char* build_epoch);

}  // namespace velmar_launcher::remarkable::books

namespace velmar_launcher::remarkable::preferences {

// The first `count` labels as the list model of a settings page's options.
std::vector<std::string> choice_model(std::span<const std::string_view> labels, std::size_t count);

}  // namespace velmar_launcher::remarkable::preferences
