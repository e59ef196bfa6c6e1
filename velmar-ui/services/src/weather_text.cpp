/*
 * Turns a cached weather state into the short texts, icons and numbers that a display shows.
 * Weather codes are looked up in one table that supplies both wording and icon. headline and
 * home_card take the whole cached state and handle a missing place or missing data, while details
 * and day_rows expect a forecast that is already loaded. Temperatures arrive in Celsius and wind
 * in km/h, and both are converted only while the text is made.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orvell_formats/decimal_text.h"
#include "orvell_formats/calendar.h"
#include "velmar_ui/services/weather.h"

namespace velmar_ui::weather {
namespace {

struct Code {
    std::int64_t code;
    std::string_view text;
    Icon icon;
};

// One row per known code. The numbering has gaps, so a code such as 4 is not found and gets no
// text and the Unknown icon.
constexpr Code codes[] = {
    {0, "Clear", Icon::Sun},
    {1, "Mainly clear", Icon::Sun},
    {2, "Partly cloudy", Icon::PartSun},
    {3, "Overcast", Icon::Cloud},
    {45, "Fog", Icon::Fog},
    {48, "Rime fog", Icon::Fog},
    {51, "Light drizzle", Icon::Drizzle},
    {53, "Drizzle", Icon::Drizzle},
    {55, "Heavy drizzle", Icon::Drizzle},
    {56, "Freezing drizzle", Icon::Drizzle},
    {57, "Heavy freezing drizzle", Icon::Drizzle},
    {61, "Light rain", Icon::Rain},
    {63, "Rain", Icon::Rain},
    {65, "Heavy rain", Icon::Rain},
    {66, "Freezing rain", Icon::Rain},
    {67, "Heavy freezing rain", Icon::Rain},
    {71, "Light snow", Icon::Snow},
    {73, "Snow", Icon::Snow},
    {75, "Heavy snow", Icon::Snow},
    {77, "Snow grains", Icon::Snow},
    {80, "Light showers", Icon::Rain},
    {81, "Showers", Icon::Rain},
    {82, "Heavy showers", Icon::Rain},
    {85, "Light snow showers", Icon::Snow},
    {86, "Snow showers", Icon::Snow},
    {95, "Thunderstorm", Icon::Storm},
    {96, "Thunderstorm and hail", Icon::Storm},
    {99, "Thunderstorm and heavy hail", Icon::Storm},
};

const Code* find(std::int64_t code) noexcept {
    for (const Code& c : codes) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

// An unknown code leaves the condition blank and does not show its number.
std::string condition_or_empty(std::int64_t code) { return std::string(condition_text(code).value_or("")); }

// The upper limit makes the cast to a signed type lossless and keeps the later date arithmetic on
// small values.
std::optional<std::int64_t> small_number(std::string_view s) {
    auto v = orvell_formats::detail::parse_u64(s);
    if (!v || *v > 1'000'000'000) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

}  // namespace

// The view refers to a string literal in the table, so it stays valid for the whole run.
std::optional<std::string_view> condition_text(std::int64_t code) noexcept {
    if (const Code* c = find(code)) return c->text;
    return std::nullopt;
}

Icon icon_of(std::int64_t code) noexcept {
    if (const Code* c = find(code)) return c->icon;
    return Icon::Unknown;
}

// Turns "2024-03-01" into "Fri 1". Text without exactly two dashes, or with a part that is not a
// number in range, is returned unchanged.
std::string day_label(std::string_view date) {
    const std::size_t a = date.find('-');
    const std::size_t b = a == std::string_view::npos ? a : date.find('-', a + 1);
    if (b == std::string_view::npos || date.find('-', b + 1) != std::string_view::npos) return std::string(date);
    auto year = small_number(date.substr(0, a));
    auto month = small_number(date.substr(a + 1, b - a - 1));
    auto day = small_number(date.substr(b + 1));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::string(date);
    static constexpr std::string_view names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // For 2024-03-01 this is 19783, which leaves 1 when divided by 7; adding 4 gives 5, Friday.
    // The extra 7 is for dates before 1970, where the remainder can be negative: day -1 gives 3,
    // Wednesday.
    const std::int64_t days = orvell_formats::calendar::days_from_civil(*year, *month, *day);
    // 1970-01-01 was a Thursday.
    const std::int64_t weekday = ((days % 7) + 7 + 4) % 7;
    return std::string(names[weekday]) + " " + std::to_string(*day);
}

// The age is in seconds and is rounded down. Each singular wording covers the span up to two
// units, so the counted forms start at 2: 7199 is "an hour ago" and 7200 is "2 hours ago". An
// unknown age gives an empty text.
std::string age_text(std::optional<std::int64_t> age) {
    if (!age) return {};
    const std::int64_t a = *age;
    if (a < 120) return "just now";
    if (a < 3600) return std::to_string(a / 60) + " minutes ago";
    if (a < 7200) return "an hour ago";
    if (a < 86400) return std::to_string(a / 3600) + " hours ago";
    if (a < 172800) return "a day ago";
    return std::to_string(a / 86400) + " days ago";
}

// Rounding comes after the conversion: 21.5 shows as 22 in metric, and in imperial as 71, from
// 70.7. Since the result is a whole number, -0.4 shows as 0 with no minus sign.
std::string degrees(double celsius, orvell_records::prefs::WeatherUnits units) {
    const double shown = units == orvell_records::prefs::WeatherUnits::Imperial ? celsius * 9.0 / 5.0 + 32.0 : celsius;
    return std::to_string(rounded(shown)) + "\u00B0";
}

Headline headline(const Cached& state, orvell_records::prefs::WeatherUnits units, std::int64_t now,
                  std::optional<std::int64_t> not_before) {
    Headline h;
    switch (state.kind) {
        case Cached::NoPlace:
            h.temperature = "Weather";
            h.place = "Set your location";
            return h;
        case Cached::NoData:
            h.temperature = "No network";
            h.place = state.place ? state.place->place : std::string();
            return h;
        case Cached::Loaded:
            break;
    }
    h.temperature = degrees(state.forecast.temperature, units);
    h.place = state.place ? state.place->place : std::string();
    h.icon = icon_of(state.forecast.code);
    // Without an age there is nothing to say about freshness, so the line stays empty.
    if (!state.age) return h;
    const std::int64_t age = *state.age;
    // The age was computed as now minus the stamp, so this gives the stamp back, provided the
    // caller passes the same now.
    const std::int64_t fetched = now - age;
    // The clock time is shown only for a forecast fetched after not_before and at most two hours
    // old; otherwise the line tells the age.
    if (not_before && fetched > *not_before && age <= 7200) {
        // Seconds since midnight UTC, kept positive for times before 1970. 32700 prints as "as of
        // 9:05 UTC".
        const std::int64_t r = ((fetched % 86400) + 86400) % 86400;
        char buf[32];
        std::snprintf(buf, sizeof buf, "as of %lld:%02lld UTC", static_cast<long long>(r / 3600),
                      static_cast<long long>((r % 3600) / 60));
        h.line = buf;
    } else {
        h.line = age_text(age);
    }
    return h;
}

// Fields the forecast lacks leave their texts empty, so no placeholder is shown for them.
Details details(const Forecast& f, orvell_records::prefs::WeatherUnits units) {
    Details d;
    d.temperature = degrees(f.temperature, units);
    d.condition = condition_or_empty(f.code);
    if (f.apparent) d.feels_like = "Feels like " + degrees(*f.apparent, units);
    if (!f.days.empty()) {
        d.high_low = "High " + degrees(f.days[0].high, units) + "  Low " + degrees(f.days[0].low, units);
    }
    if (f.wind) {
        // The factor converts km/h to miles per hour before rounding: 20 km/h becomes 12.43 and
        // shows as 12 mph.
        d.wind = units == orvell_records::prefs::WeatherUnits::Imperial
                     ? "Wind " + std::to_string(rounded(*f.wind * 0.621371)) + " mph"
                     : "Wind " + std::to_string(rounded(*f.wind)) + " km/h";
    }
    if (f.humidity) d.humidity = "Humidity " + std::to_string(*f.humidity) + "%";
    return d;
}

std::vector<DayRow> day_rows(const Forecast& f, orvell_records::prefs::WeatherUnits units) {
    std::vector<DayRow> rows;
    // At most six rows, fewer when the forecast has fewer days.
    for (std::size_t i = 0; i < f.days.size() && i < 6; ++i) {
        const Day& day = f.days[i];
        DayRow r;
        // The first row is named by its position; its date is not looked at.
        r.day = i == 0 ? std::string("Today") : day_label(day.date);
        r.condition = condition_or_empty(day.code);
        r.high = degrees(day.high, units);
        r.low = degrees(day.low, units);
        if (day.rain) r.rain = std::to_string(*day.rain) + "%";
        r.icon = icon_of(day.code);
        rows.push_back(std::move(r));
    }
    return rows;
}

HomeCard home_card(const Cached& state, orvell_records::prefs::WeatherUnits units, std::int64_t now,
                   std::optional<std::int64_t> not_before) {
    HomeCard card;
    if (state.kind != Cached::Loaded) {
        // With no data the message is the name of the place, or empty if there is none.
        card.message = state.kind == Cached::NoPlace ? std::string("Set your location")
                                                     : (state.place ? state.place->place : std::string());
        card.caption = "WEATHER";
        return card;
    }
    const Forecast& f = state.forecast;
    const Headline h = headline(state, units, now, not_before);
    card.temperature = h.temperature;
    card.icon = static_cast<std::uint8_t>(h.icon);
    card.condition = condition_or_empty(f.code);
    // Up to three hours counts as now. An unknown age is treated as old.
    card.label = state.age && *state.age <= 10800 ? "NOW" : "EARLIER";
    card.position = 0.5f;
    if (!f.days.empty()) {
        const Day& today = f.days[0];
        card.low = "L " + degrees(today.low, units);
        card.high = "H " + degrees(today.high, units);
        // Places the current temperature between the day's low and high: 17.5 between 10 and 20
        // gives 0.75. The test avoids dividing by zero when both are equal, and the marker then
        // stays in the middle.
        if (today.high > today.low) {
            const float p = static_cast<float>((f.temperature - today.low) / (today.high - today.low));
            // The current reading can lie outside the forecast range, so it is held at the nearer
            // end.
            card.position = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.5f;
        }
    }
    return card;
}

}  // namespace velmar_ui::weather
