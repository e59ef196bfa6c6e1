/*
 * Builds the shared settings state from a preferences store and an epoch text, and turns option
 * labels into a list model. The wire_library without arguments supplies a store and the
 * environment variable to the other one, which loads the preferences, seeds the clock page from
 * them and installs the save hook. The appearance choices are filled last, from the loaded
 * preferences.
 */
#include "modules/settings_state.h"

#include "modules/books.h"
#include "modules/preferences.h"

#include <charconv>
#include <cstdlib>

#include "orvell_platform/build.h"

namespace velmar_launcher::remarkable::books {

std::optional<std::int64_t> parse_build_epoch(const char* value) {
    if (!value) return std::nullopt;
    std::string_view v(value);
    // from_chars takes a minus sign but no plus sign.
    const bool plus = v.starts_with('+');
    if (plus) v.remove_prefix(1);
    const std::string_view digits = !plus && v.starts_with('-') ? v.substr(1) : v;
    // A lone sign leaves digits empty and is refused, as is any character outside 0 to 9.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
    return n;
}

std::shared_ptr<SettingsState> wire_library(velmar_ui::prefs::Store store, const char* build_epoch) {
    auto state = std::make_shared<SettingsState>();
    // Loading comes before the move of store below, which leaves the parameter unusable.
    state->prefs = velmar_ui::prefs::HomePrefs::load(store);
    state->wall = [] { return static_cast<std::int64_t>(unix_now()); };
    state->clock.zone = state->prefs.time_zone;
    state->clock.time_24 = state->prefs.time_24;
    state->store = std::move(store);
    state->build_epoch = build_epoch && *build_epoch ? parse_build_epoch(build_epoch)
                                                     : std::optional<std::int64_t>(orvell_platform::build_epoch());
    // The plain pointer avoids a state that owns itself through its own hook.
    SettingsState* raw = state.get();
    state->after_save = [raw](const HomePreferences&) { preferences::after_save(*raw); };
    // Without this the choices would not reflect the loaded preferences at start-up.
    preferences::show_choices(state->prefs, state->choices);
    return state;
}

std::shared_ptr<SettingsState> wire_library() {
    return wire_library(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts"),
                        std::getenv("VELMAR_BUILD_EPOCH"));
}

}  // namespace velmar_launcher::remarkable::books

namespace velmar_launcher::remarkable::preferences {

std::vector<std::string> choice_model(std::span<const std::string_view> labels, std::size_t count) {
    std::vector<std::string> out;
    // Each label is copied into a string, so the model does not depend on the views' storage.
    for (std::size_t i = 0; i < count && i < labels.size(); ++i) out.emplace_back(labels[i]);
    return out;
}

}  // namespace velmar_launcher::remarkable::preferences
