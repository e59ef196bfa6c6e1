// The weather pages ("weather", "weather-setup") and the place entry. The
// forecast is fetched by the outside helper "bin/slate-weather", which
// leaves its answers as files in a cache folder the session names for it
// (VELMAR_WEATHER_STATE): "cache/weather/search" for a place search, one
// folder per place named by its coordinates for the forecast. The session
// chooses the place, starts the helper, refreshes the forecast every half
// hour and shows what the helper left.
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
#include "modules/view.h"
#include "velmar_ui/weather.h"

namespace velmar_launcher::modules::weather {

namespace fs = std::filesystem;

// The weather pages' members of the main window.
struct WeatherView {
    bool weather_configured = false;  // a place is chosen
    std::string weather_headline;
    std::string weather_summary_text;
    std::string weather_detail_text;
    std::string weather_updated_text;
    std::int32_t weather_icon = 4;
    std::string weather_temperature;
    std::string weather_condition;
    std::string weather_feels_like;
    std::string weather_high_low;
    std::string weather_humidity;
    std::string weather_wind;
    std::vector<velmar_ui::weather::DayRow> weather_days;
    std::string weather_place_name;
    std::string weather_units_label;
    std::vector<velmar_ui::weather::Found> weather_places;
    std::string weather_search_message;  // the page's status line
    bool place_entry_open = false;
    std::string place_entry_text;  // typed by the user
    // Home's weather card, shown on whichever side Home gives the weather.
    velmar_ui::weather::HomeCard home_card = velmar_ui::weather::home_card({}, {}, 0, std::nullopt);
};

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
    static std::shared_ptr<Weather> wire(const fs::path& root, std::shared_ptr<HomePreferences> prefs,
                                         WeatherView& view, WallNow wall = unix_now, SteadyNow steady = steady_now);

    // One pass of the loop: takes the helper's answer, starts the forecast
    // when it is due, and shows the pages again once a minute (their times
    // are relative to now).
    void poll(WeatherView& view);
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

// The pages' callbacks. The window also knows place_entry_opened and
// open_place_entry (weather_search_open), place_entry_cancelled
// (place_entry_closed), place_search_submitted and place_entry_accepted
// (weather_search), place_chosen (weather_place_chosen).
void weather_search_open(Weather& w, WeatherView& view);
void place_entry_closed(WeatherView& view);
void weather_search(Weather& w, WeatherView& view);
void weather_place_chosen(Weather& w, Navigation& nav, WeatherView& view, std::int32_t index);
void weather_units_toggled(Weather& w, WeatherView& view);

}  // namespace velmar_launcher::modules::weather
