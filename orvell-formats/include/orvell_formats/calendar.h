// Dates of the proleptic Gregorian calendar as Unix days and seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvell_formats::calendar {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (negative before it). The month is not checked.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// "YYYY-MM-DDTHH:MM:SSZ" (anything after the Z ignored) as Unix seconds.
std::optional<std::int64_t> epoch_from_iso8601(std::string_view text);

}  // namespace orvell_formats::calendar
