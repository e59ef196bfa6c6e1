/*
 * Exercises the weather code from stored JSON to finished text. Parsing turns an answer into
 * values or an exact error message; the cache functions add file reading, stamp ages and log lines
 * on top; the text functions format the resulting state for display. The current time is passed in
 * as a number, so ages and labels come out the same on every run. Tests that read cached files
 * work in a temporary directory, and in the long cache test each step builds on the files the
 * previous steps left there.
 */
#include "velmar_ui/services/weather.h"

#include <gtest/gtest.h>

#include <cmath>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_formats/calendar.h"

namespace wx = velmar_ui::weather;
namespace prefs = orvell_records::prefs;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using wx::Icon;

namespace {

const fs::path fixtures = fs::path(ORVELL_TESTDATA) / "ui" / "weather";
const prefs::WeatherUnits metric = prefs::WeatherUnits::Metric;
const prefs::WeatherUnits imperial = prefs::WeatherUnits::Imperial;

// Success becomes the word "ok" rather than an empty string, so a case that unexpectedly parses
// fails with a readable mismatch against the wanted message.
std::string error_of(std::string_view forecast) {
    auto f = wx::parse_forecast(forecast);
    return f ? std::string("ok") : f.error().text();
}

// A forecast answer with the given daily arrays (JSON texts).
std::string answer(const std::string& current, const std::string& daily) {
    // Both arguments are pasted in unchecked and must be complete JSON values; a malformed one
    // would produce a "not JSON" error instead of the one a case is after.
    return R"({"current":)" + current + R"(,"daily":)" + daily + "}";
}

// Holds just the two members a forecast cannot do without, so an error from an answer built on it
// must come from the daily part.
const std::string kCurrent = R"({"weather_code":3,"temperature_2m":12})";

// A loaded state with a single day and no chance of rain. The three temperatures share a type, so
// the compiler won't catch a swap: the order is current, high, low. An empty age stands for a
// forecast whose fetch time is unknown.
wx::Cached loaded(double temperature, double high, double low, std::optional<std::int64_t> age) {
    wx::Cached c;
    c.kind = wx::Cached::Loaded;
    c.place = prefs::WeatherPlace{"Berlin", 52.52, 13.405};
    c.forecast.temperature = temperature;
    c.forecast.code = 61;
    c.forecast.days.push_back({"2024-03-14", 61, high, low, std::nullopt});
    c.age = age;
    return c;
}

}  // namespace

TEST(WeatherCache, PlacesFromTheHelpersAnswer) {
    auto places = wx::parse_places(slurp(fixtures / "geocode.json"));
    ASSERT_TRUE(places) << places.error().text();
    ASSERT_EQ(places->size(), 4u);
    EXPECT_EQ((*places)[0], (wx::Found{52.52437, 13.41053, "Berlin", "Land Berlin, Germany"}));
    EXPECT_EQ((*places)[1].area, "New Hampshire, United States");
    EXPECT_EQ((*places)[2].area, "Berlin");  // the country repeats the region
    EXPECT_EQ((*places)[3].area, "");

    // An answer without "results" is a search that found nothing: an empty list, not an error.
    EXPECT_EQ(wx::parse_places(R"({"generationtime_ms":0.5})"), std::vector<wx::Found>{});
    struct Case {
        std::string text, error;
    };
    // One bad entry rejects the whole list, and the message gives its index: in the third case
    // entry 0 is good, yet the answer fails on results[1]. A number written as a string does not
    // count as numeric, and an entry that isn't an object is reported as having no name.
    for (const Case& c : {
             Case{R"({"results":{}})", "\"results\" is not a list"},
             Case{R"({"results":[{"name":"A","latitude":"52.5","longitude":1}]})",
                  "results[0]: no numeric \"latitude\""},
             Case{R"({"results":[{"name":"A","latitude":1,"longitude":1},{"latitude":1,"longitude":1}]})",
                  "results[1] has no name"},
             Case{R"({"results":[{"name":"A","latitude":1}]})", "results[0]: no numeric \"longitude\""},
             Case{R"({"results":[3]})", "results[0] has no name"},
         }) {
        auto got = wx::parse_places(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().text(), c.error);
    }
    auto junk = wx::parse_places("<html>");
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().text().starts_with("not JSON: "));
    // The brackets balance, so the text is well-formed and only its depth can be refused. The
    // parser has to return an error here rather than recurse 100000 levels and run out of stack.
    auto deep = wx::parse_places(std::string(100000, '[') + std::string(100000, ']'));
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().text().starts_with("not JSON: "));
}

TEST(WeatherCache, ForecastFromTheHelpersAnswer) {
    auto f = wx::parse_forecast(slurp(fixtures / "weather.json"));
    ASSERT_TRUE(f) << f.error().text();
    EXPECT_EQ(f->code, 3);  // 2.5 rounds away from zero
    EXPECT_EQ(f->humidity, 65);
    EXPECT_DOUBLE_EQ(f->temperature, 13.6);
    EXPECT_EQ(f->apparent, 11.4);
    EXPECT_EQ(f->wind, 17.3);
    ASSERT_EQ(f->days.size(), 7u);
    EXPECT_EQ(f->days[1], (wx::Day{"2024-03-15", 61, 12.0, 7.4, 80}));
    EXPECT_EQ(f->days[5].rain, std::nullopt);  // null in the list
    EXPECT_EQ(f->days[6].rain, std::nullopt);  // past the list's end

    // An optional reading of the wrong type, here a wind speed given as text, is dropped like a
    // missing one. The same mistake in a required member fails the whole parse, as the error cases
    // show.
    auto bare = wx::parse_forecast(
        answer(R"({"weather_code":0,"temperature_2m":1,"wind_speed_10m":"fast"})",
               R"({"time":["d"],"weather_code":[0],"temperature_2m_max":[1],"temperature_2m_min":[0]})"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->apparent || bare->humidity || bare->wind || bare->days[0].rain);
}

TEST(WeatherCache, ForecastErrors) {
    // Seven entries in every list but the highs, which have six; the message must count all four
    // lists.
    const std::string daily7 = R"({"time":["a","b","c","d","e","f","g"],"weather_code":[0,0,0,0,0,0,0],)"
                               R"("temperature_2m_max":[1,1,1,1,1,1],"temperature_2m_min":[0,0,0,0,0,0,0]})";
    struct Case {
        std::string text, error;
    };
    // The checks run in a fixed order and the first failure is reported: the service's own error
    // flag, then "current", then "daily", its lists, their lengths and their elements. The text
    // with only a temperature also lacks "daily", yet the missing code is what gets named. Four
    // empty lists agree in length, so they pass that check and fail only for carrying no days.
    for (
        const Case& c : {
            Case{R"({"error":true,"reason":"Latitude must be in range of -90 to 90°."})",
                 "the service refused the request: Latitude must be in range of -90 to 90°."},
            Case{R"({"error":true})", "the service refused the request: no reason given"},
            Case{R"({"daily":{}})", "no \"current\" in the response"},
            Case{R"({"current":{"temperature_2m":1}})", "no numeric \"weather_code\""},
            Case{R"({"current":{"weather_code":1,"temperature_2m":"1"}})", "no numeric \"temperature_2m\""},
            Case{R"({"current":{"weather_code":1,"temperature_2m":1}})", "no \"daily\" in the response"},
            Case{answer(kCurrent, R"({"time":[]})"), "no list \"daily.weather_code\""},
            Case{answer(kCurrent, daily7), "the daily arrays disagree: 7 dates, 7 codes, 6 highs, 7 lows"},
            Case{answer(kCurrent,
                        R"({"time":[1],"weather_code":[0],"temperature_2m_max":[1],"temperature_2m_min":[0]})"),
                 "daily.time[0] is not a date"},
            Case{
                answer(
                    kCurrent,
                    R"({"time":["a","b"],"weather_code":[0,"x"],"temperature_2m_max":[1,1],"temperature_2m_min":[0,0]})"),
                "daily.weather_code[1] is not a number"},
            Case{answer(kCurrent,
                        R"({"time":["a"],"weather_code":[0],"temperature_2m_max":[null],"temperature_2m_min":[0]})"),
                 "daily.temperature_2m_max[0] is not a number"},
            Case{answer(kCurrent, R"({"time":[],"weather_code":[],"temperature_2m_max":[],"temperature_2m_min":[]})"),
                 "the response carries no days at all"},
        }) {
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
    }
    // Empty text fails as JSON, before the search for "current".
    EXPECT_TRUE(error_of("").starts_with("not JSON: "));
}

// Only what the card shows is kept from an answer: members it does not
// read, however large, change nothing, and a file larger than any answer
// is not read at all.
TEST(WeatherCache, AnswersAreReadOnlyForWhatTheCardShows) {
    const std::string real = slurp(fixtures / "weather.json");
    const auto plain = wx::parse_forecast(real);
    ASSERT_TRUE(plain);
    std::string padded = real;
    std::string arrays = R"("hourly":{"time":[)";
    for (int i = 0; i < 20000; ++i) arrays += i ? ",[[]]" : "[[]]";
    arrays += "]},";
    // Goes in right after the opening brace, so the parser meets the bulk before anything it
    // needs. The trailing comma in the inserted text joins it to the members that follow.
    padded.insert(padded.find('{') + 1, arrays);
    const auto read = wx::parse_forecast(padded);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->days.size(), plain->days.size());
    EXPECT_EQ(read->temperature, plain->temperature);
    // An element that is a list is still a wrong element, not a missing one.
    EXPECT_EQ(error_of(answer(kCurrent, R"({"time":[["a"]],"weather_code":[0],"temperature_2m_max":[1],)"
                                        R"("temperature_2m_min":[0]})")),
              "daily.time[0] is not a date");

    TempDir dir;
    // Trailing spaces keep the JSON valid, so size alone can cause the refusal. The spaces by
    // themselves are 262144 bytes, exactly the limit, and the answer in front of them takes the
    // file over it.
    put(dir / "weather.json", padded + std::string(256 * 1024, ' '));
    wx::Cached c;
    const auto lines = said([&] { c = wx::cached_forecast(prefs::WeatherPlace{"B", 1, 2}, dir.path, 0); });
    EXPECT_EQ(c.kind, wx::Cached::NoData);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is larger than 262144 bytes"), std::string::npos) << lines[0];
}

TEST(WeatherCache, FilesStampsAndState) {
    TempDir dir;
    const std::int64_t now = 1'700'000'600;
    const prefs::WeatherPlace berlin{"Berlin", 52.52, 13.405};
    // Without a place the state is NoPlace, even though the directory has no data either.
    EXPECT_EQ(wx::cached_forecast(std::nullopt, dir.path, now).kind, wx::Cached::NoPlace);
    wx::Cached c;
    // A forecast file that does not exist is an ordinary state: nothing is logged, and the place
    // is kept so that it can still be shown.
    EXPECT_TRUE(said([&] { c = wx::cached_forecast(berlin, dir.path, now); }).empty());
    EXPECT_EQ(c.kind, wx::Cached::NoData);
    EXPECT_EQ(c.place, berlin);

    fs::copy_file(fixtures / "weather.json", dir / "weather.json");
    // The space and the newline around the number must be ignored when the stamp is read.
    put(dir / "weather.stamp", " 1700000000\n");
    EXPECT_EQ(wx::read_stamp(dir.path, "weather.stamp"), 1'700'000'000);
    c = wx::cached_forecast(berlin, dir.path, now);
    EXPECT_EQ(c.kind, wx::Cached::Loaded);
    // 1700000600 - 1700000000 = 600 seconds.
    EXPECT_EQ(c.age, 600);
    EXPECT_EQ(c.forecast.days.size(), 7u);
    // A stamp from the future: loaded, without an age.
    c = wx::cached_forecast(berlin, dir.path, 1'600'000'000);
    EXPECT_EQ(c.kind, wx::Cached::Loaded);
    EXPECT_EQ(c.age, std::nullopt);

    // A stamp that isn't a number costs the age and adds one log line.
    put(dir / "weather.stamp", "yesterday");
    std::vector<std::string> lines = said([&] { c = wx::cached_forecast(berlin, dir.path, now); });
    EXPECT_EQ(c.age, std::nullopt);
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: weather: " + (dir / "weather.stamp").string() +
                                               " does not hold a number: invalid digit found in string"}));

    put(dir / "weather.json", R"({"current":{}})");
    // The stamp still says "yesterday", yet only the forecast is complained about: once the
    // forecast fails to parse, the stamp must not be reported as well.
    lines = said([&] { c = wx::cached_forecast(berlin, dir.path, now); });
    EXPECT_EQ(c.kind, wx::Cached::NoData);
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: weather: " + (dir / "weather.json").string() +
                                               " is not a forecast this can read: no numeric \"weather_code\""}));

    // The place search, and clearing it.
    EXPECT_EQ(wx::load_places(dir.path, now), std::nullopt);
    fs::copy_file(fixtures / "geocode.json", dir / "geocode.json");
    // No geocode.stamp exists yet, so the places load without an age.
    auto places = wx::load_places(dir.path, now);
    ASSERT_TRUE(places);
    EXPECT_EQ(places->first.size(), 4u);
    EXPECT_EQ(places->second, std::nullopt);
    put(dir / "geocode.stamp", "1700000590");
    EXPECT_EQ(wx::load_places(dir.path, now)->second, 10);
    // Clearing removes the search answer and its stamp but leaves the forecast alone. The second
    // call below finds nothing to remove and must stay silent too.
    EXPECT_TRUE(said([&] { wx::clear_search(dir.path); }).empty());
    EXPECT_FALSE(fs::exists(dir / "geocode.json"));
    EXPECT_FALSE(fs::exists(dir / "geocode.stamp"));
    EXPECT_TRUE(fs::exists(dir / "weather.json"));
    EXPECT_TRUE(said([&] { wx::clear_search(dir.path); }).empty());

    EXPECT_EQ(wx::degrees_text(13.4), "13.4000");
    EXPECT_EQ(wx::degrees_text(-0.1276), "-0.1276");
    EXPECT_EQ(wx::rounded(-2.5), -3);
    // A value beyond the 64-bit range is held at its end and NaN becomes 0; converting either
    // directly to an integer would be undefined behaviour.
    EXPECT_EQ(wx::rounded(1e300), INT64_MAX);
    EXPECT_EQ(wx::rounded(std::nan("")), 0);
}

TEST(WeatherText, CodesLabelsAndAges) {
    EXPECT_EQ(wx::condition_text(0), "Clear");
    EXPECT_EQ(wx::condition_text(99), "Thunderstorm and heavy hail");
    EXPECT_EQ(wx::icon_of(48), Icon::Fog);
    EXPECT_EQ(wx::icon_of(82), Icon::Rain);
    EXPECT_EQ(wx::icon_of(86), Icon::Snow);
    // Codes in the gaps of the table, past its end and below zero have no text and get the Unknown
    // icon.
    for (std::int64_t code : {4, 100, -1, 44}) {
        EXPECT_EQ(wx::condition_text(code), std::nullopt) << code;
        EXPECT_EQ(wx::icon_of(code), Icon::Unknown) << code;
    }
    // The day isn't checked against the length of the month. The weekday is counted on past its
    // end, so 31 February 2024 is 2 March, a Saturday, while the label keeps the 31.
    EXPECT_EQ(wx::day_label("2024-02-31"), "Sat 31");
    EXPECT_EQ(wx::day_label("1970-01-01"), "Thu 1");
    EXPECT_EQ(wx::day_label("2024-03-14"), "Thu 14");
    // Text that isn't a usable year-month-day comes back unchanged, including a month of 13 and a
    // day of 0.
    for (std::string_view same : {"2024-13-01", "today", "2024-03", "2024-03-14-1", "2024--14", "2024-03-00"}) {
        EXPECT_EQ(wx::day_label(same), same);
    }
    struct Age {
        std::int64_t seconds;
        std::string text;
    };
    // Both sides of the limits between wordings. Units are cut off, not rounded: 3599 seconds is
    // 59 minutes, and 172799, one second short of two days, is still "a day ago".
    for (const Age& a :
         {Age{0, "just now"}, Age{119, "just now"}, Age{120, "2 minutes ago"}, Age{3599, "59 minutes ago"},
          Age{3600, "an hour ago"}, Age{7199, "an hour ago"}, Age{7200, "2 hours ago"}, Age{86399, "23 hours ago"},
          Age{172799, "a day ago"}, Age{172800, "2 days ago"}}) {
        EXPECT_EQ(wx::age_text(a.seconds), a.text) << a.seconds;
    }
    EXPECT_EQ(wx::age_text(std::nullopt), "");
}

TEST(WeatherText, Headline) {
    EXPECT_EQ(wx::headline(wx::Cached{}, metric, 0, std::nullopt),
              (wx::Headline{"Weather", "Set your location", "", Icon::Unknown}));
    wx::Cached none;
    none.kind = wx::Cached::NoData;
    none.place = prefs::WeatherPlace{"Oslo", 59.9, 10.7};
    EXPECT_EQ(wx::headline(none, metric, 0, std::nullopt), (wx::Headline{"No network", "Oslo", "", Icon::Unknown}));

    // Midnight UTC in seconds; the fetch is at 14:00 and now is 14:30.
    const std::int64_t day = orvell_formats::calendar::days_from_civil(2024, 3, 14) * 86400;
    const std::int64_t fetched = day + 14 * 3600;
    const std::int64_t now = fetched + 1800;
    wx::Cached c = loaded(12.5, 15, 6, 1800);
    // The clock time is now minus the age: 14:30 less 1800 seconds gives 14:00. It is shown
    // because the fetch lies after the build time passed last; without a build time the line falls
    // back to a relative age.
    EXPECT_EQ(wx::headline(c, metric, now, day), (wx::Headline{"13°", "Berlin", "as of 14:00 UTC", Icon::Rain}));
    EXPECT_EQ(wx::headline(c, metric, now, std::nullopt).line, "30 minutes ago");
    // Fetched before the build time: the clock was wrong then.
    EXPECT_EQ(wx::headline(c, metric, now, fetched + 1).line, "30 minutes ago");
    // One second over two hours switches to the relative wording. At exactly 7200 the clock time
    // is still used, with the hour unpadded and the minutes padded: 7:05.
    c.age = 7201;
    EXPECT_EQ(wx::headline(c, metric, fetched + 7201, day).line, "2 hours ago");
    c.age = 7200;
    EXPECT_EQ(wx::headline(c, metric, day + 7 * 3600 + 5 * 60 + 7200, day).line, "as of 7:05 UTC");
    c.age = std::nullopt;
    EXPECT_EQ(wx::headline(c, metric, now, day).line, "");
}

TEST(WeatherText, DetailsAndDays) {
    auto f = wx::parse_forecast(slurp(fixtures / "weather.json"));
    ASSERT_TRUE(f);
    EXPECT_EQ(wx::details(*f, metric),
              (wx::Details{"14°", "Overcast", "Feels like 11°", "High 15°  Low 6°", "Wind 17 km/h", "Humidity 65%"}));
    // Units are converted before rounding: 13.6 degrees is 56.48 and shows as 56, whereas rounding
    // to 14 first would give 57.
    EXPECT_EQ(wx::details(*f, imperial),
              (wx::Details{"56°", "Overcast", "Feels like 53°", "High 59°  Low 43°", "Wind 11 mph", "Humidity 65%"}));
    wx::Forecast plain = *f;
    plain.apparent.reset();
    plain.wind.reset();
    plain.humidity.reset();
    plain.code = 4;
    // A missing reading or a code without a text leaves its field empty, with no stray "Wind" or
    // "Humidity" label.
    EXPECT_EQ(wx::details(plain, metric), (wx::Details{"14°", "", "", "High 15°  Low 6°", "", ""}));

    auto rows = wx::day_rows(*f, metric);
    // The forecast has seven days and the last is dropped. No clock is passed in, so the first row
    // is "Today" by position, whatever its date.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (wx::DayRow{"Today", "Partly cloudy", "15°", "6°", "10%", Icon::PartSun}));
    EXPECT_EQ(rows[1], (wx::DayRow{"Fri 15", "Light rain", "12°", "7°", "80%", Icon::Rain}));
    EXPECT_EQ(rows[5], (wx::DayRow{"Tue 19", "Fog", "10°", "4°", "", Icon::Fog}));

    EXPECT_EQ(wx::degrees(20, imperial), "68°");
    EXPECT_EQ(wx::degrees(-40, imperial), "-40°");
    // Rounds to zero without keeping the minus sign.
    EXPECT_EQ(wx::degrees(-0.4, metric), "0°");
    // This is the stripped copy from above with only the wind put back: 10 km/h is about 6.2 mph.
    plain.wind = 10;
    EXPECT_EQ(wx::details(plain, imperial).wind, "Wind 6 mph");
}

TEST(WeatherText, HomeCard) {
    EXPECT_EQ(wx::home_card(wx::Cached{}, metric, 0, std::nullopt),
              (wx::HomeCard{"", "", "", "", "", "Set your location", "WEATHER", 0, 0.0f}));
    wx::Cached none;
    none.kind = wx::Cached::NoData;
    none.place = prefs::WeatherPlace{"Oslo", 59.9, 10.7};
    EXPECT_EQ(wx::home_card(none, metric, 0, std::nullopt).message, "Oslo");

    // 10800 seconds, three hours, is the oldest age still labelled NOW. The position is where the
    // temperature lies between low and high: (9 - 6) / (12 - 6) = 0.5.
    wx::HomeCard card = wx::home_card(loaded(9, 12, 6, 10800), metric, 20000, std::nullopt);
    EXPECT_EQ(card, (wx::HomeCard{"9°", "L 6°", "H 12°", "NOW", "Light rain", "", "", 15, 0.5f}));
    EXPECT_EQ(wx::home_card(loaded(9, 12, 6, 10801), metric, 20000, std::nullopt).label, "EARLIER");
    // An unknown age counts as old.
    EXPECT_EQ(wx::home_card(loaded(9, 12, 6, std::nullopt), metric, 20000, std::nullopt).label, "EARLIER");
    // High equals low, so the fraction would divide by zero; the middle is used instead.
    EXPECT_EQ(wx::home_card(loaded(12, 12, 12, 0), metric, 0, std::nullopt).position, 0.5f);
    // (20 - 5) / 10 = 1.5 is held at 1, and below, (-3 - 5) / 10 = -0.8 at 0, so the mark stays on
    // the scale.
    EXPECT_EQ(wx::home_card(loaded(20, 15, 5, 0), metric, 0, std::nullopt).position, 1.0f);
    EXPECT_EQ(wx::home_card(loaded(-3, 15, 5, 0), metric, 0, std::nullopt).position, 0.0f);
    // The position doesn't depend on the display unit, and it uses the unrounded temperature: (7.5
    // - 5) / 10 = 0.25, where a rounded 8 would give 0.3.
    EXPECT_FLOAT_EQ(wx::home_card(loaded(7.5, 15, 5, 0), imperial, 0, std::nullopt).position, 0.25f);
}
