/*
 * Applies settings changes to one shared SettingsState. A setter writes the preference in memory
 * and saves the record; the hook that load_settings installs then raises the changed mark. The
 * clock page keeps its own copies of the zone and the 24-hour choice, so the clock functions
 * finish by copying both from the preferences and recording the moment shown. Setting the time
 * runs through open_time_set for a starting value, time_set_stepped for the edits and
 * time_set_applied to start a job, which tick then polls.
 */
#include "modules/preferences.h"

#include <array>
#include <sstream>
#include <charconv>
#include <cstdlib>

#include "modules/books.h"
#include "machinery/places.h"
#include "orvell_platform/build.h"

namespace velmar_launcher::modules::preferences {

namespace prefs = orvell_records::prefs;
namespace clock = velmar_ui::clock;

namespace {

// A state built without load_settings may have no wall function, and calling an empty
// std::function throws, so the system time stands in.
std::int64_t now_of(const State& state) { return state.wall ? state.wall() : static_cast<std::int64_t>(unix_now()); }

// Save and show, as every settings change ends.
void changed(State& state) { save(state); }

}  // namespace

void after_save(State& state) { state.changed = true; }

void save(State& state) {
    // HomePreferences::save runs after_save whether the write worked or not:
    // the window shows the record as edited.
    (void)state.save();
}

void reload(State& state) {
    // The whole record is replaced, so an edit that lives only in memory because its write failed
    // is lost here.
    state.prefs = prefs::HomePrefs::load(state.store);
    after_save(state);
}

// The copy runs from the preferences to the clock page and never back. A zone or format changed
// only on the page is overwritten by the next call, so a change must reach the preferences first.
void show_power_settings(State& state, std::int64_t now) {
    state.clock.zone = state.prefs.time_zone;
    state.clock.time_24 = state.prefs.time_24;
    state.clock_shown_at = now;
}

bool tick(State& state) {
    // While no step has finished, the pages keep the moment they were last shown at.
    if (!clock_jobs::poll(state.clock_jobs, state.clock)) return false;
    show_power_settings(state, now_of(state));
    return true;
}

// The rule is evaluated at t, not at the present, so two dates in one zone can give different
// offsets. A name that is not in the zone table gives 0, the same as no zone.
std::int64_t zone_offset(const State& state, std::int64_t t) {
    if (state.prefs.time_zone.empty()) return 0;
    for (const clock::Zone& z : state.clock.zones)
        if (z.name == state.prefs.time_zone) return clock::offset_at(z.rule, t);
    return 0;
}

bool set_time_running(const State& state) { return state.clock_jobs.running(); }

// ---- the settings ----

void set_covers_full_screen(State& state, bool on) {
    state.prefs.covers_full_screen = on;
    changed(state);
}

void set_sleep_without_text(State& state, bool on) {
    state.prefs.sleep_without_text = on;
    changed(state);
}

void set_sleep_images(State& state, bool images) {
    state.prefs.sleep_images = images;
    changed(state);
}

void set_library_view(State& state, std::int32_t view) {
    // The choice is stored as a word: 1 gives "cover", while 0, 2 or -1 gives "list".
    state.prefs.library_view = view == 1 ? "cover" : "list";
    changed(state);
}

void set_dark_mode(State& state, bool on) {
    state.prefs.dark_mode = on;
    changed(state);
}

void set_show_battery_percentage(State& state, bool on) {
    state.prefs.show_battery_percentage = on;
    changed(state);
}

void choose_tile_style(State& state, std::string_view label) {
    const auto style = prefs::TileStyle::from_label(label);
    // An unknown label returns ahead of the save, so neither the file nor the changed mark is
    // touched.
    if (!style) return;
    state.prefs.app_tiles = *style;
    changed(state);
}

void choose_home_layout(State& state, std::string_view label) {
    const auto layout = prefs::HomeLayout::from_label(label);
    if (!layout) return;
    state.prefs.home_layout = *layout;
    changed(state);
}

void choose_stats_card(State& state, std::string_view label) {
    const auto card = prefs::StatsCard::from_label(label);
    if (!card) return;
    state.prefs.stats_card = *card;
    changed(state);
}

void choose_home_card(State& state, std::int32_t side, std::int32_t kind) {
    // Both numbers are checked before anything is written. The two-way choices below would
    // otherwise take side 2 for the right and kind 5 for statistics.
    if ((side != 0 && side != 1) || (kind != 0 && kind != 1)) return;
    const prefs::Card card = kind == 0 ? prefs::Card::Weather : prefs::Card::Stats;
    (side == 0 ? state.prefs.card_left : state.prefs.card_right) = card;
    changed(state);
}

void open_time_zones(State& state) {
    // show_chosen takes no argument, so the preferred zone has to be on the clock page before it
    // is called.
    state.clock.zone = state.prefs.time_zone;
    state.clock.show_chosen();
    show_power_settings(state, now_of(state));
}

bool time_zone_row_chosen(State& state, std::int32_t row) {
    bool picked = false;
    // The sign is tested before the cast, which would turn row -1 into 4294967295.
    if (row >= 0 && clock::picked(state.clock, static_cast<std::uint32_t>(row))) {
        // The picked zone must reach the preferences before show_power_settings below, which would
        // otherwise put the old zone back on the page.
        state.prefs.time_zone = state.clock.zone;
        changed(state);
        picked = true;
    }
    show_power_settings(state, now_of(state));
    return picked;
}

void time_zone_paged(State& state, std::int32_t page) {
    // A negative page becomes page 0. No upper bound is applied here.
    state.clock.turn_to(page < 0 ? 0 : static_cast<std::uint32_t>(page));
    show_power_settings(state, now_of(state));
}

ZoneBack time_zone_back(State& state, bool in_setup) {
    ZoneBack back = ZoneBack::UpALevel;
    // An open area is closed before in_setup is considered. During setup, with an area open, the
    // first call returns UpALevel and the next SetupBack. The page returns to 0 because its number
    // counted within the list being left.
    if (!state.clock.area.empty()) {
        state.clock.area.clear();
        state.clock.page = 0;
    } else if (in_setup) {
        back = ZoneBack::SetupBack;
    } else {
        back = ZoneBack::ToTimePage;
    }
    show_power_settings(state, now_of(state));
    return back;
}

void set_clock_24h(State& state, bool on) {
    state.prefs.time_24 = on;
    changed(state);
    // Saving does not touch the clock page's copy of the format, so it is refreshed here.
    show_power_settings(state, now_of(state));
}

void open_time_set(State& state) {
    std::int64_t now = now_of(state);
    // The zone has to be on the clock page before local_now below converts the moment with that
    // page.
    show_power_settings(state, now);
    // A clock that reads earlier than the build has never been set: the
    // build's own time is the better start.
    if (state.build_epoch && *state.build_epoch > now) now = *state.build_epoch;
    state.clock.set_time = clock::SetTime::from_seconds(state.clock.local_now(now));
    state.clock.status.clear();
    // This reads the clock again instead of using now, which may have been raised to the build
    // time: the pages are stamped with the device's own time.
    show_power_settings(state, now_of(state));
}

void time_set_stepped(State& state, std::string_view field, std::int32_t step) {
    if (set_time_running(state)) return;
    // Only the direction counts: a step of 5 gives 1, -3 gives -1 and 0 gives 0.
    const std::int64_t sign = (step > 0) - (step < 0);
    clock::SetTime& t = state.clock.set_time;
    if (field == "day")
        t.add_days(sign);
    else if (field == "hour")
        t.add_hours(sign);
    else if (field == "minute")
        t.add_minutes(sign);
    show_power_settings(state, now_of(state));
}

void time_set_applied(State& state) {
    if (set_time_running(state)) return;
    const std::int64_t now = now_of(state);
    // The offset in force on the chosen day, not today's: a day across a
    // daylight-saving change is set to the hour the user read off it.
    const std::int64_t moment = clock::set_time_instant(state.clock, now);
    clock_jobs::start(state.clock_jobs, state.clock, clock::date_text(moment));
    show_power_settings(state, now);
}

std::optional<std::int64_t> parse_build_epoch(const char* value) {
    if (!value) return std::nullopt;
    std::string_view v(value);
    // from_chars takes a minus sign but no plus sign.
    const bool plus = v.starts_with('+');
    if (plus) v.remove_prefix(1);
    // The sign is left out for the digit check only; v keeps its minus for from_chars. "-5" is
    // checked as "5" and parsed as -5. "+-5" loses its plus, is checked as "-5" and refused.
    const std::string_view digits = !plus && v.starts_with('-') ? v.substr(1) : v;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Digits alone can still overflow: 9223372036854775808, one above the largest value, gives
    // none.
    if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
    return n;
}

std::shared_ptr<SettingsState> load_settings(orvell_records::prefs::Store store, const char* build_epoch) {
    auto state = std::make_shared<SettingsState>();
    // The preferences are read while store is still whole; it is moved into the state further
    // down.
    state->prefs = orvell_records::prefs::HomePrefs::load(store);
    state->wall = [] { return static_cast<std::int64_t>(unix_now()); };
    state->clock.zone = state->prefs.time_zone;
    state->clock.time_24 = state->prefs.time_24;
    state->store = std::move(store);
    // Null and empty text take the built-in epoch here, before parsing. Text such as "abc" gives
    // none, and open_time_set then starts from the clock alone.
    state->build_epoch = build_epoch && *build_epoch ? parse_build_epoch(build_epoch)
                                                     : std::optional<std::int64_t>(orvell_platform::build_epoch());
    // The hook holds a plain pointer because a shared_ptr would make the state own itself and
    // never be freed. The hook lives inside the state it points to, so a copied state would still
    // mark the original.
    SettingsState* raw = state.get();
    state->after_save = [raw](const HomePreferences&) { after_save(*raw); };
    return state;
}

std::shared_ptr<SettingsState> load_settings(const std::filesystem::path& root) {
    return load_settings(machinery::home_store(root), std::getenv("VELMAR_BUILD_EPOCH"));
}

std::vector<std::string> choice_model(std::span<const std::string_view> labels, std::size_t count) {
    std::vector<std::string> out;
    // The shorter of the two lengths wins: 3 labels with a count of 5 give 3 strings.
    for (std::size_t i = 0; i < count && i < labels.size(); ++i) out.emplace_back(labels[i]);
    return out;
}

}  // namespace velmar_launcher::modules::preferences
