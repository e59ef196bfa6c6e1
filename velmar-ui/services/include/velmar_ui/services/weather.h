// The weather cache the session's helper fills, and the texts of the
// weather page and the Home weather card.
//
// The helper leaves its answers as files in the cache folder the session
// names in VELMAR_WEATHER_STATE: a place search in geocode.json (with its
// time in geocode.stamp) and a place's forecast in weather.json (with
// weather.stamp). Searches live under "cache/weather/search" of the
// session's state folder and each place's forecast under
// "cache/weather/{lat}_{lon}", the coordinates written by degrees_text.
// Nothing here fails the caller: an unusable file is logged and reads as
// nothing, and the helper's next run replaces it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_records/prefs.h"

namespace velmar_ui::weather {

// One place-search result.
struct Found {
    double lat = 0;
    double lon = 0;
    std::string name;
    std::string area;  // region and country joined with ", "; may be empty
    bool operator==(const Found&) const = default;
};

struct Day {
    std::string date;  // as the service gives it: year-month-day
    std::int64_t code = 0;
    double high = 0;  // degrees Celsius
    double low = 0;
    std::optional<std::int64_t> rain;  // greatest chance of precipitation, percent
    bool operator==(const Day&) const = default;
};

struct Forecast {
    std::optional<double> apparent;        // felt temperature, degrees Celsius
    std::optional<std::int64_t> humidity;  // percent
    std::optional<double> wind;            // km/h
    std::int64_t code = 0;                 // WMO weather interpretation code
    double temperature = 0;                // degrees Celsius
    std::vector<Day> days;                 // never empty; the first is today
    bool operator==(const Forecast&) const = default;
};

// What the weather pages and the Home card are drawn from.
struct Cached {
    enum Kind : std::uint8_t { NoPlace, NoData, Loaded };
    Kind kind = NoPlace;
    std::optional<orvell_records::prefs::WeatherPlace> place;  // with NoData and Loaded
    Forecast forecast;                                         // with Loaded
    std::optional<std::int64_t> age;                           // with Loaded: seconds, when known and not negative
};

// Halves away from zero, saturating at the 64-bit limits; not a number is 0.
std::int64_t rounded(double v) noexcept;

std::optional<std::pair<std::vector<Found>, std::optional<std::int64_t>>> load_places(const std::filesystem::path& dir,
                                                                                      std::int64_t now);
std::optional<std::pair<Forecast, std::optional<std::int64_t>>> load_forecast(const std::filesystem::path& dir,
                                                                              std::int64_t now);
Cached cached_forecast(const std::optional<orvell_records::prefs::WeatherPlace>& place,
                       const std::filesystem::path& dir, std::int64_t now);
// Removes geocode.json and geocode.stamp; the forecast files stay.
void clear_search(const std::filesystem::path& dir);
// A stamp file's seconds since 1970.
std::optional<std::int64_t> read_stamp(const std::filesystem::path& dir, std::string_view name);

orvell_platform::Result<std::vector<Found>> parse_places(std::string_view text);
orvell_platform::Result<Forecast> parse_forecast(std::string_view text);

// A latitude or longitude with four decimals: 52.5200, -0.1276.
std::string degrees_text(double value);

// ---- texts --------------------------------------------------------------------

// The glyph kind the screen draws for a weather code; the Home card uses 0
// when it has no weather.
enum class Icon : std::uint8_t {
    Unknown = 4,
    Sun = 10,
    PartSun = 11,
    Cloud = 12,
    Fog = 13,
    Drizzle = 14,
    Rain = 15,
    Snow = 16,
    Storm = 17,
};

struct Headline {
    std::string temperature;
    std::string place;
    std::string line;
    Icon icon = Icon::Unknown;
    bool operator==(const Headline&) const = default;
};

struct Details {
    std::string temperature, condition, feels_like, high_low, wind, humidity;
    bool operator==(const Details&) const = default;
};

struct DayRow {
    std::string day, condition, high, low, rain;
    Icon icon = Icon::Unknown;
    bool operator==(const DayRow&) const = default;
};

struct HomeCard {
    std::string temperature, low, high, label, condition, message, caption;
    std::uint8_t icon = 0;
    float position = 0.0f;
    bool operator==(const HomeCard&) const = default;
};

std::optional<std::string_view> condition_text(std::int64_t code) noexcept;
Icon icon_of(std::int64_t code) noexcept;
// "Thu 1" for 1970-01-01; anything that is not a year-month-day unchanged.
std::string day_label(std::string_view date);
std::string age_text(std::optional<std::int64_t> age);
// "{n}°" in the units' scale.
std::string degrees(double celsius, orvell_records::prefs::WeatherUnits units);

// `now` and `not_before` (the system's build time, from VELMAR_BUILD_EPOCH)
// are seconds since 1970; a fetch time before the build time is not shown.
Headline headline(const Cached& state, orvell_records::prefs::WeatherUnits units, std::int64_t now,
                  std::optional<std::int64_t> not_before);
Details details(const Forecast& forecast, orvell_records::prefs::WeatherUnits units);
// At most six rows; the first is "Today".
std::vector<DayRow> day_rows(const Forecast& forecast, orvell_records::prefs::WeatherUnits units);
HomeCard home_card(const Cached& state, orvell_records::prefs::WeatherUnits units, std::int64_t now,
                   std::optional<std::int64_t> not_before);

}  // namespace velmar_ui::weather
