/*
 * Keeps a forecast and a place search up to date through helper runs and turns the result into the
 * rows of the weather pages and the home card. A run works on a detached thread and hands its
 * outcome back through a channel, which a later poll empties on the caller's side, so the state
 * needs no lock. The forecast itself travels through the cache folder: the helper fills it and
 * show reads it afresh. One job slot serves fetches and searches alike, so the two never overlap.
 * Feature wraps these operations for the window and writes the view out after them.
 */
#include "features/weather/weather.h"

#include <charconv>
#include <limits>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "orvell_platform/build.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_launcher::features::weather {

namespace vw = velmar_ui::weather;
using orvell_records::prefs::WeatherUnits;

namespace {

// The last line of a failed helper's standard error, for the log.
std::string helper_complaint(const machinery::HelperOutput& out) {
    // Trimming first drops the closing line feed, so the search from the end meets the break
    // before the last line with text: "lookup failed\nno route\n" gives "no route".
    std::string_view err = orvell_platform::text::trim(out.standard_error);
    if (const auto nl = err.rfind('\n'); nl != std::string_view::npos)
        err = orvell_platform::text::trim(err.substr(nl + 1));
    return err.empty() ? std::string("it ended without a forecast") : std::string(err);
}

}  // namespace

// This clock can be set back or forward while the session runs, which the due check in poll allows
// for.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The path is the key of the cache: load takes the stamp from it, spawn_helper hands it to the
// helper and show reads the forecast there. All of them must build it here, or a fetched forecast
// would not be found.
fs::path place_dir(const fs::path& root, double lat, double lon) {
    return root / "cache/weather" / (vw::degrees_text(lat) + "_" + vw::degrees_text(lon));
}

// All searches share this one folder, which is why weather_search empties it before a new run.
fs::path search_dir(const fs::path& root) { return root / "cache/weather/search"; }

// Each control character or Unicode line break becomes one blank, so "Bad\nHall" turns into "Bad
// Hall" and "A\r\nB" keeps two blanks. Text made of nothing else comes back empty, which poll has
// to handle.
std::string clean_place_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // Decoding moves i past the character, and at keeps its start, so an accepted character is
        // copied with its own bytes rather than encoded again.
        const char32_t c = orvell_platform::text::decode_utf8(text, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            out += ' ';
        else
            out.append(text.substr(at, i - at));
    }
    return std::string(orvell_platform::text::trim(out));
}

std::optional<std::int64_t> build_epoch(const char* value) {
    if (!value) return std::nullopt;
    std::string_view s(value);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // One sign at most: "+-5" and a lone "-" both give none.
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    // Read as a negative number so that the lowest value fits too.
    const std::string text = "-" + std::string(s);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be digits, so "12x" gives none although its start would parse; a number
    // too large for 64 bits gives none as well.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) return v;
    // The lowest value has no positive counterpart, and negating it would overflow:
    // "9223372036854775808" gives none, while the same digits after a minus were returned above.
    if (v == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -v;
}

// The clocks and preferences must be in place before show, which uses them. The stamp on disk
// seeds last_fetch, so a restart ten minutes after a fetch waits out the remaining twenty. No
// helper starts here; that is left to the first poll.
std::shared_ptr<Weather> Weather::load(const fs::path& root, std::shared_ptr<HomePreferences> prefs, WeatherView& view,
                                       WallNow wall, SteadyNow steady) {
    auto w = std::make_shared<Weather>();
    w->root = root;
    w->prefs = std::move(prefs);
    w->wall_ = std::move(wall);
    w->steady_ = std::move(steady);
    if (const auto& place = w->prefs->prefs.weather)
        w->last_fetch = vw::read_stamp(place_dir(root, place->lat, place->lon), "weather.stamp");
    w->show(view);
    return w;
}

void Weather::spawn_helper(bool fetch, std::string_view query) {
    if (job) return;
    fs::path state;
    std::vector<std::string> argv = {(root / "bin/slate-weather").string()};
    if (fetch) {
        const auto& place = prefs->prefs.weather;
        // Without a chosen place there is nothing to fetch, and returning here leaves last_fetch
        // and job as they were.
        if (!place) return;
        state = place_dir(root, place->lat, place->lon);
        argv.push_back("fetch");
    } else {
        state = search_dir(root);
        argv.push_back("geocode");
        argv.emplace_back(query);
    }
    // Noted at the start of the run, not at its success, so a failed fetch is not started again on
    // the very next poll but waits for kRefresh.
    last_fetch = wall_();
    auto [tx, rx] = machinery::channel<orvell_platform::Result<machinery::HelperOutput>>();
    // The thread owns copies of all it uses and never touches this object, so the Weather may be
    // destroyed while the helper still runs. The channel is the one link back.
    std::thread([tx = std::move(tx), argv = std::move(argv), state, limit = helper_limit]() mutable {
        // The helper writes into the folder; a folder that cannot be made
        // is the run's failure.
        if (auto made = orvell_platform::files::make_dirs(state); !made) {
            tx.send(std::unexpected(made.error()));
            return;
        }
        tx.send(machinery::run_helper({std::move(argv), {"VELMAR_WEATHER_STATE=" + state.string()}}, limit));
    }).detach();
    job = HelperRun{std::move(rx), fetch};
}

bool Weather::poll(WeatherView& view) {
    bool shown = false;
    if (job) {
        std::optional<orvell_platform::Result<machinery::HelperOutput>> answer = job->result.try_receive();
        if (!answer && job->result.closed())
            answer = std::unexpected(orvell_platform::Error::other("the helper's worker ended without an answer"));
        if (answer) {
            const bool fetch = job->fetch;
            // Freed before the view is shown and before the due check below, so running() is
            // already false and a due forecast can start in this same pass. The kind of run is
            // copied out first because it goes with the job.
            job.reset();
            const bool ok = answer->has_value() && (*answer)->success;
            if (!answer->has_value())
                orvell_platform_linux::log::say("slate-session: weather: " + answer->error().text());
            else if (!ok)
                orvell_platform_linux::log::say("slate-session: weather: " + helper_complaint(**answer));
            if (fetch) {
                // The previous forecast stays on the page until a new one is read.
                status = ok ? "" : "Could not update the forecast. Check Wi-Fi.";
            } else {
                // No list at all counts as a failed search, whereas an empty list is a valid
                // answer that found nothing; each has its own message.
                auto found = ok ? vw::load_places(search_dir(root), wall_()) : std::nullopt;
                if (!found) {
                    status = "Could not search. Check Wi-Fi and try again.";
                } else if (found->first.empty()) {
                    status = "No places found. Try a nearby town.";
                } else {
                    places = std::move(found->first);
                    // A name goes into home.conf and onto the page as it
                    // came: no line feed may start another preference.
                    for (vw::Found& p : places) {
                        p.name = clean_place_text(p.name);
                        p.area = clean_place_text(p.area);
                        // A row needs some text to be chosen by, so a name that was blank after
                        // cleaning is replaced by its coordinates.
                        if (p.name.empty()) p.name = vw::degrees_text(p.lat) + ", " + vw::degrees_text(p.lon);
                    }
                    status.clear();
                }
            }
            show(view);
            shown = true;
        }
    }
    if (!job && prefs->prefs.weather) {
        const std::int64_t now = wall_();
        // With a last fetch at 10000, a poll at 11799 waits and one at 11800 starts. A time before
        // 10000 means the clock was set back, and fetching at once avoids waiting until it catches
        // up.
        if (!last_fetch || now < *last_fetch || now - *last_fetch >= kRefresh.count()) spawn_helper(true);
    }
    // Measured on the steady clock, so a change of the wall clock cannot hold up the minute. A
    // show earlier in this pass has renewed shown_at and keeps this one from repeating it.
    if (!shown_at || steady_() - *shown_at >= kReshow) {
        show(view);
        shown = true;
    }
    return shown;
}

void show_home_card(WeatherView& view, const vw::HomeCard& card) {
    view.home_weather_temperature = card.temperature;
    view.home_weather_low = card.low;
    view.home_weather_high = card.high;
    view.home_weather_freshness = card.label;
    view.home_weather_condition = card.condition;
    view.home_weather_message = card.message;
    view.home_weather_caption = card.caption;
    view.home_weather_icon = card.icon;
    view.home_weather_fraction = card.position;
}

// Rebuilds the view from the preferences, the cache, status and places, so callers change those
// first and then call this. One reading of the clock serves the headline and the home card, which
// keeps their ages in step.
void Weather::show(WeatherView& view) {
    const auto& prefs_now = prefs->prefs;
    const WeatherUnits units = prefs_now.weather_units;
    const std::int64_t now = wall_();
    const char* given = std::getenv("VELMAR_BUILD_EPOCH");
    const std::optional<std::int64_t> epoch =
        given && *given ? build_epoch(given) : std::optional<std::int64_t>(orvell_platform::build_epoch());
    const auto& place = prefs_now.weather;
    const fs::path dir = place ? place_dir(root, place->lat, place->lon) : fs::path();
    const vw::Cached cached = vw::cached_forecast(place, dir, now);
    const vw::Headline head = vw::headline(cached, units, now, epoch);

    view.weather_configured = place.has_value();
    view.weather_headline = head.temperature;
    view.weather_place_name = head.place;
    view.weather_updated_text = head.line;
    view.weather_icon = static_cast<std::int32_t>(head.icon);
    show_home_card(view, vw::home_card(cached, units, now, epoch));
    if (cached.kind == vw::Cached::Loaded) {
        const vw::Details d = vw::details(cached.forecast, units);
        view.weather_temperature = d.temperature;
        view.weather_condition = d.condition;
        view.weather_feels_like = d.feels_like;
        view.weather_high_low = d.high_low;
        view.weather_humidity = d.humidity;
        view.weather_wind = d.wind;
        view.weather_summary_text = d.condition;
        view.weather_detail_text = d.high_low;
        view.weather_days = vw::day_rows(cached.forecast, units);
    } else {
        // Cleared one by one because the view outlives this call: details of the place shown
        // before would otherwise stay under the new one.
        view.weather_temperature.clear();
        view.weather_condition.clear();
        view.weather_feels_like.clear();
        view.weather_high_low.clear();
        view.weather_humidity.clear();
        view.weather_wind.clear();
        view.weather_summary_text.clear();
        view.weather_detail_text.clear();
        view.weather_days.clear();
    }
    view.weather_units_label = units == WeatherUnits::Imperial ? "Fahrenheit" : "Celsius";
    view.weather_places = places;
    view.weather_search_message = status;
    shown_at = steady_();
}

void weather_search_open(Weather& w, WeatherView& view) {
    if (w.running()) return;
    view.place_entry_text.clear();
    view.place_entry_open = true;
}

void place_entry_closed(WeatherView& view) { view.place_entry_open = false; }

// Old results go from memory and from disk before the helper starts, so they cannot pass for the
// answer to this query. The guard comes first because a running search may be writing that folder.
// A blank entry still clears the old list but starts no run.
void weather_search(Weather& w, WeatherView& view, std::string_view typed) {
    if (w.running()) return;
    view.place_entry_open = false;
    w.places.clear();
    vw::clear_search(search_dir(w.root));
    const std::string query(orvell_platform::text::trim(typed));
    if (query.empty()) {
        w.status = "Type the name of a town to search for it.";
    } else {
        w.status = "Looking for " + query + ".";
        w.spawn_helper(false, query);
    }
    w.show(view);
}

// The row number comes from the window and may be stale, so it is checked against the present
// list.
void weather_place_chosen(Weather& w, Navigation& nav, WeatherView& view, std::int32_t index) {
    if (w.running() || index < 0 || static_cast<std::size_t>(index) >= w.places.size()) return;
    const vw::Found& found = w.places[static_cast<std::size_t>(index)];
    w.prefs->prefs.weather = orvell_records::prefs::WeatherPlace{found.name, found.lat, found.lon};
    (void)w.prefs->save();
    // found refers into this list, so its values must be copied into the preferences before the
    // list is emptied.
    w.places.clear();
    vw::clear_search(search_dir(w.root));
    w.status = "Updating forecast.";
    // The helper's folder and due place are read from the preferences, so the new place has to be
    // set by now.
    w.spawn_helper(true);
    w.show(view);
    go_to(nav, ui::Page::Weather);
}

// No fetch is needed: show formats the cached forecast again in the other units.
void weather_units_toggled(Weather& w, WeatherView& view) {
    auto& units = w.prefs->prefs.weather_units;
    units = units == WeatherUnits::Metric ? WeatherUnits::Imperial : WeatherUnits::Metric;
    (void)w.prefs->save();
    w.show(view);
}

// ---- the pages on the window -----------------------------------------------

Feature::Feature(const ui::MainWindow& window, const fs::path& root, std::shared_ptr<HomePreferences> prefs,
                 WallNow wall, SteadyNow steady)
    : hold_(window, "weather"),
      state_(Weather::load(root, std::move(prefs), view_, std::move(wall), std::move(steady))) {}

// The constructor already fills view_ through load, which relies on view_ being declared before
// state_. Connecting needs the shared pointer, so it waits until the object exists.
std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const fs::path& root,
                                       std::shared_ptr<HomePreferences> prefs, WallNow wall, SteadyNow steady) {
    auto feature = std::make_shared<Feature>(window, root, std::move(prefs), std::move(wall), std::move(steady));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::poll() {
    if (state_->poll(view_)) hold_.show(view_);
}

void Feature::open_place_entry() {
    hold_.run(view_, [&](Navigation&) { weather_search_open(*state_, view_); });
}

void Feature::place_entry_accepted(const std::string& text) {
    hold_.run(view_, [&](Navigation&) { weather_search(*state_, view_, text); });
}

void Feature::place_entry_cancelled() {
    // The entry only: a back control or a page that leaves the entry behind
    // may close it while the state is held.
    hold_.run_on_view(view_, [&] { place_entry_closed(view_); });
}

void Feature::weather_place_chosen(int row) {
    // The namespace is spelled out because the member of the same name hides the free function.
    hold_.run(view_, [&](Navigation& nav) { weather::weather_place_chosen(*state_, nav, view_, row); });
}

void Feature::weather_units_toggled() {
    hold_.run(view_, [&](Navigation&) { weather::weather_units_toggled(*state_, view_); });
}

}  // namespace velmar_launcher::features::weather
