// The weather pages with a stand-in slate-weather: a thin curl wrapper, as
// the helper is, to a stand-in weather service on 127.0.0.1; and stand-ins
// that hang, fail and die.
#include "features/weather/weather.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"
#include "standins.h"
#include "web_standins.h"

namespace {

namespace fs = std::filesystem;
namespace wx = velmar_launcher::features::weather;
using namespace std::chrono_literals;
using orvell_records::prefs::WeatherPlace;
using velmar_launcher::features::Navigation;
using velmar_launcher::modules::HomePreferences;

class WeatherPage : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(d / "www");
        orvell_testing::put(d / "service.py", web_standins::kServiceServer);
        ASSERT_TRUE(service.start(d / "service.py", d / "www")) << service.why;
        helper(
            "state=\"$VELMAR_WEATHER_STATE\"\n"
            "case \"$1\" in\n"
            "geocode) curl -sf -G --data-urlencode \"name=$2\" '" +
            service.base() +
            "/v1/search' -o \"$state/geocode.json\" "
            "|| exit 1; date +%s >\"$state/geocode.stamp\" ;;\n"
            "fetch) place=$(basename \"$state\"); curl -sf \"" +
            service.base() +
            "/v1/forecast?latitude=${place%_*}&longitude=${place#*_}\" -o \"$state/weather.json\" || exit 1\n"
            "  date +%s >\"$state/weather.stamp\" ;;\n"
            "*) echo \"slate-weather: no verb $1\" >&2; exit 2 ;;\n"
            "esac\n");
        prefs = std::make_shared<HomePreferences>();
        prefs->store.dir = d / "prefs";
        fs::create_directories(d / "prefs");
    }
    void helper(const std::string& body) { standins::script(root / "bin/slate-weather", body); }
    void wire() {
        w = wx::Weather::load(
            root, prefs, view, [this] { return wall; }, [this] { return steady; });
    }
    void settle() {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !w->running(); },
            [&] {
                w->poll(view);
                std::this_thread::sleep_for(5ms);
            });
        ASSERT_FALSE(w->running()) << "the helper never answered";
    }
    // How many forecasts the service was asked for.
    int forecasts() const {
        return orvell_testing::count(orvell_testing::slurp(d / "www/requests.log"), "/v1/forecast");
    }
    void search(const std::string& text) {
        wx::weather_search_open(*w, view);
        wx::weather_search(*w, view, text);
        settle();
    }

    orvell_testing::TempDir d;
    fs::path root = d / "root";
    web_standins::Server service;
    std::shared_ptr<HomePreferences> prefs;
    std::shared_ptr<wx::Weather> w;
    wx::WeatherView view;
    Navigation nav{"weather-setup", ""};
    std::int64_t wall = 1714600000;  // 2024-05-01 21:46:40 UTC
    std::chrono::steady_clock::time_point steady{};
};

TEST_F(WeatherPage, SearchChoosePlaceAndShowItsForecast) {
    wire();
    EXPECT_FALSE(view.weather_configured);
    EXPECT_EQ(view.weather_place_name, "Set your location");
    // Home's weather card says the same before any place is chosen.
    EXPECT_EQ(view.home_weather_message, "Set your location");
    EXPECT_EQ(view.home_weather_caption, "WEATHER");
    EXPECT_EQ(view.home_weather_icon, 0);
    w->poll(view);
    EXPECT_FALSE(w->running());  // no place, nothing to fetch

    wx::weather_search_open(*w, view);
    EXPECT_TRUE(view.place_entry_open);
    EXPECT_EQ(view.place_entry_text, "");
    wx::weather_search(*w, view, "  Berlin ");
    EXPECT_FALSE(view.place_entry_open);
    EXPECT_EQ(view.weather_search_message, "Looking for Berlin.");
    settle();
    ASSERT_EQ(view.weather_places.size(), 2u);
    EXPECT_EQ(view.weather_places[0].name, "Berlin");
    EXPECT_EQ(view.weather_places[0].area, "Land, Country");
    EXPECT_EQ(view.weather_search_message, "");
    EXPECT_TRUE(fs::exists(root / "cache/weather/search/geocode.json"));

    wx::weather_place_chosen(*w, nav, view, 2);  // past the end
    EXPECT_EQ(nav.current_page, "weather-setup");
    wx::weather_place_chosen(*w, nav, view, 0);
    EXPECT_EQ(nav.current_page, "weather");
    EXPECT_EQ(view.weather_search_message, "Updating forecast.");
    EXPECT_TRUE(view.weather_places.empty());
    EXPECT_FALSE(fs::exists(root / "cache/weather/search/geocode.json"));
    const auto saved = orvell_records::prefs::HomePrefs::load(prefs->store);
    EXPECT_EQ(saved.weather, (WeatherPlace{"Berlin", 52.52, 13.405}));
    settle();
    EXPECT_EQ(view.weather_search_message, "");
    EXPECT_TRUE(view.weather_configured);
    EXPECT_TRUE(fs::exists(root / "cache/weather/52.5200_13.4050/weather.json"));
    EXPECT_EQ(view.weather_place_name, "Berlin");
    EXPECT_EQ(view.weather_temperature, "20\u00B0");
    EXPECT_EQ(view.weather_condition, "Partly cloudy");
    EXPECT_EQ(view.weather_humidity, "Humidity 65%");
    EXPECT_EQ(view.weather_units_label, "Celsius");
    ASSERT_EQ(view.weather_days.size(), 2u);
    EXPECT_EQ(view.weather_days[0].day, "Today");
    EXPECT_EQ(view.weather_days[1].rain, "80%");
    // The card shows the forecast: its figure, glyph and condition, the
    // message gone.
    EXPECT_EQ(view.home_weather_temperature, "20\u00B0");
    EXPECT_EQ(view.home_weather_condition, "Partly cloudy");
    EXPECT_EQ(view.home_weather_icon, 11);
    EXPECT_EQ(view.home_weather_message, "");
    EXPECT_EQ(view.home_weather_caption, "");

    wx::weather_units_toggled(*w, view);
    EXPECT_EQ(view.weather_temperature, "69\u00B0");
    EXPECT_EQ(view.home_weather_temperature, "69\u00B0");
    EXPECT_EQ(view.weather_units_label, "Fahrenheit");
    EXPECT_NE(orvell_testing::slurp(d / "prefs/home.conf").find("weather-units=imperial"), std::string::npos);
    wx::weather_units_toggled(*w, view);
    EXPECT_EQ(view.weather_units_label, "Celsius");
    EXPECT_NE(orvell_testing::slurp(d / "prefs/home.conf").find("weather-units=metric"), std::string::npos);
}

TEST_F(WeatherPage, SearchMessages) {
    wire();
    search("   ");
    EXPECT_EQ(view.weather_search_message, "Type the name of a town to search for it.");
    EXPECT_EQ(orvell_testing::slurp(d / "www/requests.log"), "");
    search("Nowhere");
    EXPECT_EQ(view.weather_search_message, "No places found. Try a nearby town.");
    helper("echo 'slate-weather: no network' >&2; exit 1");
    std::string said;
    testing::internal::CaptureStderr();
    search("Berlin");
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(view.weather_search_message, "Could not search. Check Wi-Fi and try again.");
    EXPECT_NE(said.find("slate-session: weather: slate-weather: no network\n"), std::string::npos) << said;
}

TEST_F(WeatherPage, AFoundNameCannotWriteOtherPreferences) {
    wire();
    search("Evil");
    ASSERT_EQ(view.weather_places.size(), 1u);
    EXPECT_EQ(view.weather_places[0].name, "Evil weather-units=imperial dark-mode=on");
    EXPECT_EQ(view.weather_places[0].area, "Bell land");
    wx::weather_place_chosen(*w, nav, view, 0);
    settle();
    const auto saved = orvell_records::prefs::HomePrefs::load(prefs->store);
    ASSERT_TRUE(saved.weather);
    EXPECT_EQ(saved.weather->place, "Evil weather-units=imperial dark-mode=on");
    EXPECT_EQ(saved.weather_units, orvell_records::prefs::WeatherUnits::Metric);
    EXPECT_FALSE(saved.dark_mode);
}

TEST_F(WeatherPage, RefreshesEveryHalfHourAndAtOnceWhenTheClockWentBack) {
    prefs->prefs.weather = WeatherPlace{"Berlin", 52.52, 13.405};
    wire();
    w->poll(view);  // no forecast yet: the first poll fetches
    EXPECT_TRUE(w->running());
    settle();
    EXPECT_EQ(forecasts(), 1);

    const std::pair<std::int64_t, int> steps[] = {
        {1799, 1},   // 1799 s after the start: not yet
        {1, 2},      // 1800 s: due
        {-5000, 3},  // the clock set back before the last fetch: at once
        {1799, 3},
    };
    for (const auto& [step, expected] : steps) {
        wall += step;
        w->poll(view);
        settle();
        EXPECT_EQ(forecasts(), expected) << "after a step of " << step;
    }

    // A later session finds the stamp of the cached forecast.
    std::ostringstream stamp;
    stamp << wall - 100 << "\n";
    orvell_testing::put(root / "cache/weather/52.5200_13.4050/weather.stamp", stamp.str());
    wire();
    w->poll(view);
    EXPECT_FALSE(w->running());
    wall += 1700;
    w->poll(view);
    EXPECT_TRUE(w->running());
    settle();
}

TEST_F(WeatherPage, ShownAgainEveryMinute) {
    prefs->prefs.weather = WeatherPlace{"Berlin", 52.52, 13.405};
    wire();
    w->poll(view);
    settle();
    view.weather_updated_text = "stale";
    steady += 59s;
    w->poll(view);
    EXPECT_EQ(view.weather_updated_text, "stale");
    steady += 1s;
    w->poll(view);
    EXPECT_NE(view.weather_updated_text, "stale");
}

TEST_F(WeatherPage, AFailedUpdateKeepsTheForecastAndSaysSo) {
    prefs->prefs.weather = WeatherPlace{"Berlin", 52.52, 13.405};
    wire();
    w->poll(view);
    settle();
    ASSERT_EQ(view.weather_days.size(), 2u);
    struct Case {
        std::string name, body, said;
    };
    w->helper_limit = 300ms;
    const Case cases[] = {
        {"fails", "echo 'slate-weather: the service refused' >&2; exit 1",
         "slate-session: weather: slate-weather: the service refused"},
        {"hangs", "echo $$ >" + (d / "pid").string() + "; sleep 30",
         "slate-session: weather: The helper did not respond. Try again."},
        {"dies", "kill -9 $$", "slate-session: weather: it ended without a forecast"},
    };
    for (const Case& k : cases) {
        helper(k.body);
        wall += 1800;
        testing::internal::CaptureStderr();
        w->poll(view);
        settle();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(view.weather_search_message, "Could not update the forecast. Check Wi-Fi.") << k.name;
        EXPECT_EQ(view.weather_days.size(), 2u) << k.name;
        EXPECT_NE(said.find(k.said + "\n"), std::string::npos) << k.name << ": " << said;
    }
    if (auto pid = standins::read_pid(d / "pid")) {
        EXPECT_TRUE(standins::gone(*pid));
    }
}

TEST(WeatherTexts, PlaceNamesAndTheBuildEpoch) {
    EXPECT_EQ(wx::clean_place_text(" Line\nfeed\rand\ttab\x7f"
                                   "del\xc2\x85next\xe2\x80\xa8sep "),
              "Line feed and tab del next sep");
    EXPECT_EQ(wx::clean_place_text("S\xc3\xa3o Paulo"), "S\xc3\xa3o Paulo");
    const std::pair<const char*, std::optional<std::int64_t>> epochs[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"+1714600000", 1714600000},
        {"-5", -5},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"+-3", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, value] : epochs) EXPECT_EQ(wx::build_epoch(text), value) << (text ? text : "unset");
    EXPECT_EQ(wx::place_dir("/r", -33.9249, 18.4241), fs::path("/r/cache/weather/-33.9249_18.4241"));
}

}  // namespace
