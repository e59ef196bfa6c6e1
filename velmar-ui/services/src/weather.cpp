/*
 * Reads saved weather answers and turns their JSON into checked places and forecasts. The loaders
 * read an answer from a directory, pass it to parse_places or parse_forecast, and pair the result
 * with an age taken from a separate stamp file. Parsing goes through a filter that drops unwanted
 * members as they are read, with limits on file size and nesting depth. A fault in a required
 * field rejects the whole answer, while optional fields are simply left unset. cached_forecast
 * wraps the forecast loader into one state for display, and clear_search removes the saved place
 * search.
 */
#include "velmar_ui/services/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/bounded_json.h"

namespace velmar_ui::weather {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orvell_platform::ErrorKind;

void say(const std::string& text) {
    orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "weather: " + text);
}

// The age is unknown when there is no stamp, when the subtraction overflows, or when the stamp
// lies in the future, as after the clock was set back. With now at 1000, a stamp of 940 gives 60
// and a stamp of 1060 gives nothing.
std::optional<std::int64_t> age_of(std::optional<std::int64_t> stamp, std::int64_t now) {
    if (!stamp) return std::nullopt;
    std::int64_t age = 0;
    if (__builtin_sub_overflow(now, *stamp, &age) || age < 0) return std::nullopt;
    return age;
}

std::unexpected<orvell_platform::Error> bad(std::string text) {
    return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData, std::move(text));
}

// A signed decimal 64-bit integer, or the reason it is not one.
orvell_platform::Result<std::int64_t> parse_i64(std::string_view s) {
    if (s.empty()) return bad("cannot parse integer from empty string");
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
        if (s.size() == 1) return bad("invalid digit found in string");
    }
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return bad("invalid digit found in string");
        const int d = s[i] - '0';
        // Negative numbers are built by subtracting digits, because the smallest 64-bit value has
        // no positive counterpart and would overflow if it were negated at the end.
        if (__builtin_mul_overflow(v, 10, &v) ||
            (negative ? __builtin_sub_overflow(v, d, &v) : __builtin_add_overflow(v, d, &v))) {
            return bad(negative ? "number too small to fit in target type" : "number too large to fit in target type");
        }
    }
    return v;
}

// The result points into the given object and is valid only while that tree lives. Null covers
// both a missing member and a value that is not an object, so callers need no type check first.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Whole numbers are accepted as well as fractions, but a number written as a string is not.
std::optional<double> number(const json& object, const char* name) {
    const json* m = member(object, name);
    if (!m || !m->is_number()) return std::nullopt;
    return m->get<double>();
}

std::optional<std::string> non_empty_string(const json& object, const char* name) {
    const json* m = member(object, name);
    if (!m || !m->is_string()) return std::nullopt;
    std::string s = m->get<std::string>();
    if (s.empty()) return std::nullopt;
    return s;
}

// Whatever walks a tree recurses once per level; answers from the network
// are not allowed to take the stack with them. The answers this reads are
// three levels deep.
constexpr std::size_t kDeepest = 16;
// The largest answer file read: a real one is a few kilobytes.
constexpr std::size_t kLargestAnswer = 256u << 10;

// Which members are kept while parsing (anything else is skipped as it is
// read, so no tree is built for it): the names wanted at the top, and
// those wanted inside each of them.
using Wanted = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;

// The callback holds wanted by reference, so the table must outlive the parse; the callers here
// keep theirs static. Returning false for a key drops that member together with its value.
json::parser_callback_t keep_only(const Wanted& wanted, bool lists_of_objects) {
    // The name of the top-level member being read. It is shared through a pointer because the
    // callback is stored in a std::function, whose copies must all see the same name.
    auto top = std::make_shared<std::string>();
    return [&wanted, lists_of_objects, top](int depth, json::parse_event_t event, json& parsed) {
        // What lies inside a list's element (or inside a place's member) is
        // never read: the element stays, empty, so a list keeps its length
        // and a wrong element is still reported as one.
        if (depth >= 4) return false;
        const auto find = [&](std::string_view name) {
            return std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == name; });
        };
        if (event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            // Keys arrive in document order, so the last one seen at depth 1 names the member that
            // encloses any deeper key. In the place answer, "results" comes at depth 1 and "name"
            // at depth 3, since the list takes up a level between them.
            if (depth == 1) {
                *top = key;
                return find(key) != wanted.end();
            }
            // Members of the kept top-level objects, or of the objects in a
            // kept list (the place answer's results).
            if (depth == 2 || (lists_of_objects && depth == 3)) {
                const auto it = find(*top);
                return it != wanted.end() && std::find(it->second.begin(), it->second.end(), key) != it->second.end();
            }
            return false;
        }
        // Values and brackets are kept, as the choice was already made at their key.
        return true;
    };
}

orvell_platform::Result<json> parse_json(std::string_view text, const json::parser_callback_t& keep) {
    auto parsed = orvell_records::bounded_json::parse(text, kDeepest, keep);
    if (parsed) return std::move(*parsed);
    // Excess depth gets its own message, so it is not mistaken for a syntax error.
    if (parsed.error().too_deep) return bad("not JSON: nested deeper than " + std::to_string(kDeepest) + " levels");
    return bad("not JSON: " + parsed.error().message);
}

}  // namespace

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and values beyond the
// range, infinities included, stop at its ends.
std::int64_t rounded(double v) noexcept {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The literal is not representable as a double and becomes 2^63, one more than the largest
    // integer. The test must therefore include equality, as casting 2^63 would be undefined.
    if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Always four decimals, so 52.5 becomes 52.5000. snprintf cuts off a number too long for the
// buffer instead of overrunning it.
std::string degrees_text(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    return buf;
}

// A file that cannot be read yields nothing silently, while one that does not hold a number is
// also logged. The text is trimmed first because parse_i64 rejects spaces and line ends.
std::optional<std::int64_t> read_stamp(const fs::path& dir, std::string_view name) {
    const fs::path path = dir / name;
    auto body = orvell_platform::files::read_whole(path, 4096);
    if (!body) return std::nullopt;
    auto n = parse_i64(orvell_platform::text::trim(*body));
    if (!n) {
        say(path.string() + " does not hold a number: " + n.error().text());
        return std::nullopt;
    }
    return *n;
}

// Either every entry is usable or the whole list is refused, with the index of the first bad entry
// in the message.
orvell_platform::Result<std::vector<Found>> parse_places(std::string_view text) {
    static const Wanted wanted = {{"results", {"name", "latitude", "longitude", "admin1", "country"}}};
    auto doc = parse_json(text, keep_only(wanted, true));
    if (!doc) return std::unexpected(doc.error());
    const json* results = member(*doc, "results");
    std::vector<Found> out;
    // No "results" member counts as a search without matches: an empty list, not an error.
    if (!results) return out;
    if (!results->is_array()) return bad("\"results\" is not a list");
    for (std::size_t i = 0; i < results->size(); ++i) {
        const json& r = (*results)[i];
        const json* name = member(r, "name");
        if (!name || !name->is_string()) return bad("results[" + std::to_string(i) + "] has no name");
        Found f;
        f.name = name->get<std::string>();
        for (const char* axis : {"latitude", "longitude"}) {
            auto v = number(r, axis);
            if (!v) return bad("results[" + std::to_string(i) + "]: no numeric \"" + axis + "\"");
            (std::string_view(axis) == "latitude" ? f.lat : f.lon) = *v;
        }
        std::vector<std::string> parts;
        if (auto admin = non_empty_string(r, "admin1")) parts.push_back(*admin);
        // The country is left out when it repeats the region, so the area reads "Bavaria, Germany"
        // but just "Singapore" when both names are the same.
        if (auto country = non_empty_string(r, "country"); country && (parts.empty() || parts[0] != *country)) {
            parts.push_back(*country);
        }
        for (std::size_t p = 0; p < parts.size(); ++p) f.area += (p ? ", " : "") + parts[p];
        out.push_back(std::move(f));
    }
    return out;
}

orvell_platform::Result<Forecast> parse_forecast(std::string_view text) {
    static const Wanted wanted = {
        {"error", {}},
        {"reason", {}},
        {"current",
         {"weather_code", "temperature_2m", "apparent_temperature", "relative_humidity_2m", "wind_speed_10m"}},
        {"daily",
         {"time", "weather_code", "temperature_2m_max", "temperature_2m_min", "precipitation_probability_max"}},
    };
    auto doc = parse_json(text, keep_only(wanted, false));
    if (!doc) return std::unexpected(doc.error());
    // Checked before anything else, so that a refusal is reported with its reason and not as a
    // missing "current".
    if (const json* error = member(*doc, "error"); error && error->is_boolean() && error->get<bool>()) {
        const json* reason = member(*doc, "reason");
        return bad("the service refused the request: " +
                   (reason && reason->is_string() ? reason->get<std::string>() : std::string("no reason given")));
    }
    const json* current = member(*doc, "current");
    if (!current) return bad("no \"current\" in the response");
    Forecast f;
    // Only the code and the temperature are required here. Apparent temperature, humidity and wind
    // stay unset when missing or not numeric.
    auto code = number(*current, "weather_code");
    if (!code) return bad("no numeric \"weather_code\"");
    auto temperature = number(*current, "temperature_2m");
    if (!temperature) return bad("no numeric \"temperature_2m\"");
    f.code = rounded(*code);
    f.temperature = *temperature;
    f.apparent = number(*current, "apparent_temperature");
    if (auto h = number(*current, "relative_humidity_2m")) f.humidity = rounded(*h);
    f.wind = number(*current, "wind_speed_10m");

    const json* daily = member(*doc, "daily");
    if (!daily) return bad("no \"daily\" in the response");
    const json* lists[4];
    const char* names[4] = {"time", "weather_code", "temperature_2m_max", "temperature_2m_min"};
    for (int k = 0; k < 4; ++k) {
        lists[k] = member(*daily, names[k]);
        if (!lists[k] || !lists[k]->is_array()) return bad(std::string("no list \"daily.") + names[k] + "\"");
    }
    // Rain is optional as a whole and per day: a missing list, a short one or a null entry only
    // leaves that day's rain unset.
    const json* rain = member(*daily, "precipitation_probability_max");
    if (rain && !rain->is_array()) rain = nullptr;
    const std::size_t n = lists[0]->size();
    // The lists are read in parallel by index, so they must agree in length first. Seven dates
    // with six highs would otherwise read past the end of the highs.
    if (lists[1]->size() != n || lists[2]->size() != n || lists[3]->size() != n) {
        return bad("the daily arrays disagree: " + std::to_string(n) + " dates, " + std::to_string(lists[1]->size()) +
                   " codes, " + std::to_string(lists[2]->size()) + " highs, " + std::to_string(lists[3]->size()) +
                   " lows");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::string at = "[" + std::to_string(i) + "]";
        const json& date = (*lists[0])[i];
        if (!date.is_string()) return bad("daily.time" + at + " is not a date");
        for (int k = 1; k < 4; ++k) {
            if (!(*lists[k])[i].is_number()) return bad(std::string("daily.") + names[k] + at + " is not a number");
        }
        Day d;
        d.date = date.get<std::string>();
        d.code = rounded((*lists[1])[i].get<double>());
        d.high = (*lists[2])[i].get<double>();
        d.low = (*lists[3])[i].get<double>();
        if (rain && i < rain->size() && (*rain)[i].is_number()) d.rain = rounded((*rain)[i].get<double>());
        f.days.push_back(std::move(d));
    }
    // A forecast that parses therefore has at least one day.
    if (f.days.empty()) return bad("the response carries no days at all");
    return f;
}

// Nothing is returned when the list cannot be read or parsed, which differs from an empty list, a
// search that found no place. A missing or bad stamp does not discard the places; it only leaves
// their age unknown.
std::optional<std::pair<std::vector<Found>, std::optional<std::int64_t>>> load_places(const fs::path& dir,
                                                                                      std::int64_t now) {
    const fs::path path = dir / "geocode.json";
    auto body = orvell_platform::files::read_whole(path, kLargestAnswer);
    if (!body) return std::nullopt;
    auto places = parse_places(*body);
    if (!places) {
        say(path.string() + " is not a place list this can read: " + places.error().text());
        return std::nullopt;
    }
    return std::make_pair(std::move(*places), age_of(read_stamp(dir, "geocode.stamp"), now));
}

std::optional<std::pair<Forecast, std::optional<std::int64_t>>> load_forecast(const fs::path& dir, std::int64_t now) {
    const fs::path path = dir / "weather.json";
    auto body = orvell_platform::files::read_whole(path, kLargestAnswer);
    if (!body) {
        // A file that does not exist yet is an ordinary state and is not logged; other read
        // failures are.
        if (body.error().kind != ErrorKind::NotFound) say("cannot read " + path.string() + ": " + body.error().message);
        return std::nullopt;
    }
    auto forecast = parse_forecast(*body);
    if (!forecast) {
        say(path.string() + " is not a forecast this can read: " + forecast.error().text());
        return std::nullopt;
    }
    return std::make_pair(std::move(*forecast), age_of(read_stamp(dir, "weather.stamp"), now));
}

// Without a place the files are not touched, so a forecast left on disk is not shown.
Cached cached_forecast(const std::optional<orvell_records::prefs::WeatherPlace>& place, const fs::path& dir,
                       std::int64_t now) {
    Cached c;
    if (!place) return c;
    // Set before loading, so that the NoData state can still name the place.
    c.place = place->clone();
    auto loaded = load_forecast(dir, now);
    if (!loaded) {
        c.kind = Cached::NoData;
        return c;
    }
    c.kind = Cached::Loaded;
    c.forecast = std::move(loaded->first);
    c.age = loaded->second;
    return c;
}

// A file that is already gone is not an error for fs::remove. The answer goes before its stamp,
// and a stamp left alone does no harm, as load_places gives up without the answer.
void clear_search(const fs::path& dir) {
    for (const char* name : {"geocode.json", "geocode.stamp"}) {
        const fs::path path = dir / name;
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) say("cannot remove " + path.string() + ": " + orvell_platform::os_error_text(ec.value()));
    }
}

}  // namespace velmar_ui::weather
