/*
 * Turns a table of POSIX TZ rules into zones, then uses a zone's rule to turn UTC seconds into
 * local dates and texts. parse_table cuts the text into lines and hands each rule to parse_rule,
 * which builds it from take_name, take_offset and parse_change. offset_at places the two changes
 * of a year with change_at and picks the standard or the daylight offset. Offsets are kept as
 * seconds east of UTC, so local time is UTC plus the offset. A Page parses the built-in table when
 * it is made and looks its chosen zone up by name whenever a rule is needed.
 */
#include "velmar_ui/device/clock.h"

#include <cstdio>
#include <limits>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/calendar.h"

namespace velmar_ui::clock {

namespace text = orvell_platform::text;
namespace log = orvell_platform_linux::log;

namespace {

constexpr std::string_view month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view weekday_names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

// Rounds down where C++ division rounds toward zero, so instants before 1970 land on the right
// day. For -1 / 86400 the quotient is 0, but there is a remainder and the signs differ, so the
// result is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

struct Ymd {
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

// The inverse of days_from_civil, by the same 400-year eras.
Ymd civil_from_days(std::int64_t z) {
    // Moves day 0 from 1 January 1970 to 1 March of year 0. With years that begin in March the
    // leap day comes last, so it shifts no other month.
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365, which keeps yoe within 0 to 399. For
    // 1 January 1970, doe is 135080, yoe 369, doy 306 and mp 10, which gives day 1 of month 1.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the March-based year before, so they need one year
    // more.
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

std::int64_t days_of(std::int64_t y, std::int64_t m, std::int64_t d) {
    return orvell_formats::calendar::days_from_civil(y, m, d);
}

// A run of ASCII digits as a number that fits a signed 32-bit value.
std::optional<std::pair<std::int32_t, std::string_view>> take_digits(std::string_view s) {
    std::size_t i = 0;
    std::int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the run is.
        if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        ++i;
    }
    if (i == 0) return std::nullopt;
    return std::pair{static_cast<std::int32_t>(v), s.substr(i)};
}

// The whole text as an unsigned decimal number within [low, high].
std::optional<std::int32_t> whole_number(std::string_view s, std::int32_t low, std::int32_t high) {
    auto n = take_digits(s);
    if (!n || !n->second.empty() || n->first < low || n->first > high) return std::nullopt;
    return n->first;
}

std::string two(std::int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

// Hours 0 and 12 both show as 12: 0:05 becomes "12:05 am" and 12:05 becomes "12:05 pm". The hour
// is not padded in either style.
std::string clock_face(std::int64_t hour, std::int64_t minute, bool time_24) {
    if (time_24) return std::to_string(hour) + ":" + two(minute);
    std::int64_t h12 = (hour == 0 || hour == 12) ? 12 : hour % 12;
    return std::to_string(h12) + ":" + two(minute) + (hour < 12 ? " am" : " pm");
}

}  // namespace

// ---- zones -------------------------------------------------------------------

std::string Zone::label() const {
    // Cuts at the first slash only, so "America/Argentina/Buenos_Aires" becomes "Argentina/Buenos
    // Aires". A name without a slash is returned as it is.
    auto slash = name.find('/');
    if (slash == std::string::npos) return name;
    std::string out = name.substr(slash + 1);
    for (char& c : out)
        if (c == '_') c = ' ';
    return out;
}

// The view points into name, so it must not outlive the Zone. Without a slash the whole name is
// the area, which makes "UTC" an area of its own.
std::string_view Zone::area() const {
    std::string_view n = name;
    return n.substr(0, n.find('/'));
}

std::vector<Zone> parse_table(std::string_view table) {
    std::vector<Zone> zones;
    while (!table.empty()) {
        auto nl = table.find('\n');
        std::string_view line = table.substr(0, nl);
        table = nl == std::string_view::npos ? std::string_view{} : table.substr(nl + 1);
        line = text::trim_end(line);
        // Skips comments and blank lines silently; other lines that give no zone are logged, and
        // the rest of the table is still read.
        if (line.empty() || line.front() == '#') continue;
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            log::say(orvell_platform_linux::log::prefix() + "clock: zone line has no tab in it: " + text::quoted(line));
            continue;
        }
        std::string_view name = line.substr(0, tab);
        std::string_view rule_text = line.substr(tab + 1);
        auto rule = parse_rule(rule_text);
        if (!rule) {
            log::say(orvell_platform_linux::log::prefix() + "clock: " + text::quoted(name) +
                     " has a rule this cannot read: " + text::quoted(rule_text));
            continue;
        }
        zones.push_back(Zone{std::string(name), *rule});
    }
    return zones;
}

// ---- rules -------------------------------------------------------------------

std::optional<std::pair<std::string_view, std::string_view>> take_name(std::string_view s) {
    // A bracketed name may hold digits and signs, as in "<+0530>-5:30", where the bracket is the
    // only thing that parts the name from the offset. A plain name ends at its first non-letter
    // and needs three letters.
    if (!s.empty() && s.front() == '<') {
        auto close = s.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        return std::pair{s.substr(1, close - 1), s.substr(close + 1)};
    }
    std::size_t i = 0;
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) ++i;
    if (i < 3) return std::nullopt;
    return std::pair{s.substr(0, i), s.substr(i)};
}

// Reads hours with optional minutes and seconds and returns the value negated, because POSIX
// counts offsets west of Greenwich as positive. "5" gives -18000 and "-5:30" gives 19800. The text
// after the number is handed back for the caller to check.
std::optional<std::pair<std::int32_t, std::string_view>> take_offset(std::string_view s) {
    bool minus = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        minus = s.front() == '-';
        s.remove_prefix(1);
    }
    auto hours = take_digits(s);
    if (!hours) return std::nullopt;
    // Widened to 64 bits first, since hours that fit 32 bits may not fit once multiplied by 3600.
    std::int64_t value = std::int64_t{hours->first} * 3600;
    s = hours->second;
    for (int part = 0; part < 2; ++part) {
        if (s.size() < 2 || s.front() != ':' || s[1] < '0' || s[1] > '9') break;
        auto more = take_digits(s.substr(1));
        if (!more) return std::nullopt;
        value += std::int64_t{more->first} * (part == 0 ? 60 : 1);
        s = more->second;
    }
    // Offsets and change times far beyond any real use are refused rather
    // than wrapped.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    auto v = static_cast<std::int32_t>(value);
    return std::pair{minus ? v : -v, s};
}

// Reads one change, a date and an optional "/time". In "M3.5.0/-1" take_offset returns 3600, which
// is negated to -3600, so the change falls at 23:00 on the day before.
std::optional<Change> parse_change(std::string_view s) {
    Change change;
    auto slash = s.find('/');
    std::string_view date = s.substr(0, slash);
    if (slash != std::string_view::npos) {
        auto t = take_offset(s.substr(slash + 1));
        if (!t || !t->second.empty()) return std::nullopt;
        // take_offset flips the sign for offsets; a change time keeps its own.
        change.time = -std::int64_t{t->first};
    }
    if (!date.empty() && date.front() == 'J') {
        auto n = whole_number(date.substr(1), 1, 365);
        if (!n) return std::nullopt;
        change.day = Julian{static_cast<std::uint16_t>(*n)};
    } else if (!date.empty() && date.front() == 'M') {
        std::string_view rest = date.substr(1);
        std::int32_t parts[3];
        for (int i = 0; i < 3; ++i) {
            // Month and week must each end at a dot; the weekday takes all that is left, so
            // trailing text makes whole_number refuse it.
            auto dot = i < 2 ? rest.find('.') : std::string_view::npos;
            if (i < 2 && dot == std::string_view::npos) return std::nullopt;
            auto n = whole_number(rest.substr(0, dot), 0, std::numeric_limits<std::int32_t>::max());
            if (!n) return std::nullopt;
            parts[i] = *n;
            rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
        }
        if (parts[0] < 1 || parts[0] > 12 || parts[1] < 1 || parts[1] > 5 || parts[2] > 6) return std::nullopt;
        change.day = MonthWeekDay{static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                                  static_cast<std::uint8_t>(parts[2])};
    } else {
        auto n = whole_number(date, 0, 365);
        if (!n) return std::nullopt;
        change.day = ZeroBased{static_cast<std::uint16_t>(*n)};
    }
    return change;
}

std::optional<Rule> parse_rule(std::string_view s) {
    s = text::trim(s);
    auto std_name = take_name(s);
    if (!std_name) return std::nullopt;
    auto std_off = take_offset(std_name->second);
    if (!std_off) return std::nullopt;
    Rule rule;
    rule.std = std_off->first;
    s = std_off->second;
    // A rule that ends here keeps no start and no end, which is how offset_at knows a zone without
    // daylight time.
    if (s.empty()) return rule;

    auto dst_name = take_name(s);
    if (!dst_name) return std::nullopt;
    s = dst_name->second;
    if (s.empty() || s.front() == ',') {
        // Daylight time is one hour ahead unless the rule says otherwise: "EST5EDT" gives -18000
        // and -14400. The limit is tested first so the sum cannot overflow.
        if (rule.std > std::numeric_limits<std::int32_t>::max() - 3600) return std::nullopt;
        rule.dst = rule.std + 3600;
    } else {
        auto dst_off = take_offset(s);
        if (!dst_off) return std::nullopt;
        rule.dst = dst_off->first;
        s = dst_off->second;
    }
    // The POSIX default change dates are not supplied: a daylight name
    // needs its two changes.
    if (s.empty() || s.front() != ',') return std::nullopt;
    s.remove_prefix(1);
    auto comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto start = parse_change(s.substr(0, comma));
    // A further comma would end up in this text and make parse_change refuse it.
    auto end = parse_change(s.substr(comma + 1));
    if (!start || !end) return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

Rule utc_rule() { return Rule{}; }

// Gives the UTC instant of a change in one year. The offset must be the one in force just before
// the change, because the rule states its time on that local clock.
std::int64_t change_at(const Change& change, std::int64_t year, std::int64_t offset) {
    std::int64_t day = 0;
    if (auto* j = std::get_if<Julian>(&change.day)) {
        day = days_of(year, 1, 1) + j->day - 1;
        // This form never counts 29 February, so day 60 is 1 March in every year and later days
        // move by one in leap years.
        if (is_leap(year) && j->day > 59) day += 1;
    } else if (auto* z = std::get_if<ZeroBased>(&change.day)) {
        day = days_of(year, 1, 1) + z->day;
    } else {
        const auto& m = std::get<MonthWeekDay>(change.day);
        const std::int64_t first = days_of(year, m.month, 1);
        // Day 0 was a Thursday, weekday 4 when Sunday is 0.
        const std::int64_t wd = floor_mod(first + 4, 7);
        // Goes to the first such weekday of the month, then on by whole weeks. For M3.2.0 in 2025,
        // 1 March is a Saturday (6), so the first Sunday is one day later and the second is 9
        // March.
        day = first + floor_mod(std::int64_t{m.weekday} - wd, 7) + 7 * (std::int64_t{m.week} - 1);
        const std::int64_t next_month = m.month == 12 ? days_of(year + 1, 1, 1) : days_of(year, m.month + 1, 1);
        // Week 5 means the last one and can run into the next month. M10.5.0 in 2025 first gives 2
        // November, then 26 October. One step back is enough, as the day is at most 34 days after
        // the first.
        if (day >= next_month) day -= 7;
    }
    return day * 86400 + change.time - offset;
}

std::int32_t offset_at(const Rule& rule, std::int64_t t) {
    if (!rule.start || !rule.end) return rule.std;
    // The year is taken from local standard time, since near New Year it can differ from the UTC
    // year.
    const std::int64_t year = civil_from_days(floor_div(t + rule.std, 86400)).year;
    const std::int64_t s = change_at(*rule.start, year, rule.std);
    const std::int64_t e = change_at(*rule.end, year, rule.dst);
    // When the start comes after the end, daylight time spans New Year, as in Sydney from October
    // to April, so both ends of the year count as daylight. The start instant is already daylight
    // and the end instant is already standard.
    const bool daylight = s <= e ? (s <= t && t < e) : (t >= s || t < e);
    return daylight ? rule.dst : rule.std;
}

// ---- dates and texts -----------------------------------------------------------

Civil civil_from_epoch(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t rem = seconds - days * 86400;
    Ymd ymd = civil_from_days(days);
    return Civil{ymd.year, ymd.month, ymd.day, rem / 3600, rem % 3600 / 60, rem % 60, floor_mod(days + 4, 7)};
}

std::string date_text(std::int64_t seconds) {
    Civil c = civil_from_epoch(seconds);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(c.year),
                  static_cast<long long>(c.month), static_cast<long long>(c.day), static_cast<long long>(c.hour),
                  static_cast<long long>(c.minute), static_cast<long long>(c.second));
    return buf;
}

std::string month_text(const Civil& c) {
    // A month out of range gives an empty name instead of reading outside the array.
    std::string_view month = (c.month >= 1 && c.month <= 12) ? month_names[c.month - 1] : std::string_view{};
    return std::to_string(c.day) + " " + std::string(month) + " " + std::to_string(c.year);
}

std::string weekday_date_text(const Civil& c) {
    std::string_view day = (c.weekday >= 0 && c.weekday <= 6) ? weekday_names[c.weekday] : std::string_view{};
    return std::string(day) + ", " + month_text(c);
}

std::string time_text(const Civil& c, bool time_24) { return clock_face(c.hour, c.minute, time_24); }

std::string offset_text(std::int64_t offset) {
    if (offset == 0) return "(UTC)";
    // The sign is written apart from the hours, otherwise -1800 would lose it: it shows as "(UTC
    // -0:30)".
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    return std::string("(UTC ") + (offset < 0 ? "-" : "") + std::to_string(magnitude / 3600) + ":" +
           two(magnitude % 3600 / 60) + ")";
}

std::string bar_text(std::int64_t now, std::optional<std::int64_t> earliest, std::int64_t offset, bool time_24,
                     bool zone_chosen) {
    // No text unless the clock is past the earliest instant given; without such an instant the
    // text stays empty too.
    if (!earliest || now <= *earliest) return {};
    const std::int64_t of_day = floor_mod(now + offset, 86400);
    std::string out = clock_face(of_day / 3600, of_day % 3600 / 60, time_24);
    if (!zone_chosen) out += " UTC";
    return out;
}

// ---- the clock page --------------------------------------------------------------

Page::Page() : zones(parse_table(builtin_table())) {}

// An empty choice means UTC and is not logged. An unknown name also gives UTC but is logged on
// each call, including calls that come through offset and local_now.
Rule Page::rule() const {
    if (zone.empty()) return utc_rule();
    for (const Zone& z : zones)
        if (z.name == zone) return z.rule;
    log::say(orvell_platform_linux::log::prefix() + "clock: home.conf names " + text::quoted(zone) +
             ", which is not in the zone table - the clock is on UTC");
    return utc_rule();
}

std::int32_t Page::offset(std::int64_t t) const { return offset_at(rule(), t); }

// The result is a local reading, not an instant: it suits civil_from_epoch, but passing it to
// offset would apply the zone twice.
std::int64_t Page::local_now(std::int64_t t) const { return t + offset(t); }

}  // namespace velmar_ui::clock
