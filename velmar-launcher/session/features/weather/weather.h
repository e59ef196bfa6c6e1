// The weather pages ("weather", "weather-setup") and the place entry. The
// forecast is fetched by the outside helper "bin/slate-weather", which
// leaves its answers as files in a cache folder the session names for it
// (VELMAR_WEATHER_STATE): "cache/weather/search" for a place search, one
// folder per place named by its coordinates for the forecast. The session
// chooses the place, starts the helper, refreshes the forecast every half
// hour and shows what the helper left.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record WeatherView
// and the intents WeatherIntents from them. The state and its operations
// below fill the view and need no window; Feature is the pages on the
// window.
//
//     auto weather = features::weather::Feature::wire(window, root, prefs);  // the pages shown
//     weather->poll();                                                        // a turn of the loop
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machinery/channel.h"
#include "modules/home_prefs.h"
#include "machinery/runner.h"
#include "features/feature.h"
#include "features/window_hold.h"
#include "velmar_ui/services/weather.h"
#include "window/weather_intents.h"
#include "views/weather_view.h"

namespace velmar_launcher::features::weather {

using modules::HomePreferences;
using modules::steady_now;
using modules::SteadyNow;

namespace fs = std::filesystem;

// The weather pages' rows of the main window; place_entry_text is the text
// the entry opens with (what is typed after that comes with its accept).
using WeatherView = ui::WeatherView;

// Seconds since 1970, as the weather files and texts count them.
using WallNow = std::function<std::int64_t()>;
std::int64_t unix_now();

inline constexpr std::chrono::seconds kRefresh{1800};
inline constexpr std::chrono::seconds kReshow{60};
inline constexpr std::chrono::seconds kHelperLimit{60};

struct HelperRun {
    machinery::Receiver<orvell_platform::Result<machinery::HelperOutput>> result;
    bool fetch = false;  // else a place search
};

class Weather {
public:
    // Reads the chosen place's cached forecast (its stamp is the last
    // fetch) and shows the pages.
    static std::shared_ptr<Weather> load(const fs::path& root, std::shared_ptr<HomePreferences> prefs,
                                         WeatherView& view, WallNow wall = unix_now, SteadyNow steady = steady_now);

    // One pass of the loop: takes the helper's answer, starts the forecast
    // when it is due, and shows the pages again once a minute (their times
    // are relative to now). True when the view is new.
    bool poll(WeatherView& view);
    void show(WeatherView& view);
    // One helper run: a search for query, or the chosen place's forecast.
    // Nothing while one runs.
    void spawn_helper(bool fetch, std::string_view query = {});
    bool running() const { return job.has_value(); }

    fs::path root;
    std::shared_ptr<HomePreferences> prefs;
    std::optional<std::int64_t> last_fetch;
    std::optional<HelperRun> job;
    std::string status;
    std::vector<velmar_ui::weather::Found> places;
    std::optional<std::chrono::steady_clock::time_point> shown_at;
    std::chrono::milliseconds helper_limit = kHelperLimit;

private:
    WallNow wall_;
    SteadyNow steady_;
};

// The helper's folder for a place's forecast: "cache/weather/{lat}_{lon}".
fs::path place_dir(const fs::path& root, double lat, double lon);
fs::path search_dir(const fs::path& root);
// A found place's name as it may be shown and kept in home.conf: control
// characters become blanks.
std::string clean_place_text(std::string_view text);
// VELMAR_BUILD_EPOCH: an optional sign and decimal digits, else none.
std::optional<std::int64_t> build_epoch(const char* value);

// Home's weather card into its rows.
void show_home_card(WeatherView& view, const velmar_ui::weather::HomeCard& card);

// The pages' operations, one a callback: open_place_entry
// (weather_search_open), place_entry_cancelled (place_entry_closed),
// place_entry_accepted with the text typed (weather_search),
// weather_place_chosen, weather_units_toggled.
void weather_search_open(Weather& w, WeatherView& view);
void place_entry_closed(WeatherView& view);
void weather_search(Weather& w, WeatherView& view, std::string_view typed);
void weather_place_chosen(Weather& w, Navigation& nav, WeatherView& view, std::int32_t index);
void weather_units_toggled(Weather& w, WeatherView& view);

// The pages on the window: the state, its view, and the answers to the
// pages' callbacks.
class Feature final : public ui::WeatherIntents, public features::Feature {
public:
    // The cached forecast of the chosen place read, the 5 callbacks
    // connected, the pages shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const fs::path& root,
                                         std::shared_ptr<HomePreferences> prefs, WallNow wall = unix_now,
                                         SteadyNow steady = steady_now);

    // One pass of the loop.
    void poll();
    // Held while a finger is down and right after a sleep, when the
    // network is not back yet.
    void poll(Turn& turn) override {
        if (!turn.pressed && !turn.may_have_slept) poll();
    }
    bool busy() const override { return state_->running(); }
    // The place entry open (the page opens it itself too).
    void focus(FocusView& focus) const override {
        hold_.with_window([&](const ui::MainWindow& w) { focus.place_entry_open = w.get_place_entry_open(); });
    }

    Weather& state() noexcept { return *state_; }
    const WeatherView& view() const noexcept { return view_; }

    void open_place_entry() override;
    void place_entry_accepted(const std::string& text) override;
    void place_entry_cancelled() override;
    void weather_place_chosen(int row) override;
    void weather_units_toggled() override;

    Feature(const ui::MainWindow& window, const fs::path& root, std::shared_ptr<HomePreferences> prefs, WallNow wall,
            SteadyNow steady);

private:
    WindowHold hold_;
    WeatherView view_;
    std::shared_ptr<Weather> state_;
};

}  // namespace velmar_launcher::features::weather
