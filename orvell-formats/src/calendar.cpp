/*
 * Turns a UTC timestamp in ISO 8601 form into seconds since the Unix epoch, counting the days with
 * integer arithmetic on the Gregorian calendar.
 */
#include "orvell_formats/calendar.h"

namespace orvell_formats::calendar {

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years start in March here, so a leap day comes last in its year. For 1970-01-01, y is 1969,
    // era 4, yoe 369, doy 306 and doe 135080, which gives 584388 + 135080 - 719468 = 0.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // Integer division truncates toward zero, so negative years are shifted first: y = -1 gives
    // era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<std::int64_t> epoch_from_iso8601(std::string_view s) {
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t len) -> std::optional<std::int64_t> {
        std::int64_t v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Second 60 admits a leap second; it yields the same value as second 0 of the next minute.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace orvell_formats::calendar
