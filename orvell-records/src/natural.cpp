/*
 * Keeps a light schedule as key=value text and turns it, with a time passed in, into a warmth from
 * 0 to 1. Schedule::parse hands each setting line to apply_key, which keeps the old time or warmth
 * when a new one does not parse, and to_lines writes the same keys back. warmth_now reads the
 * schedule, and step makes a whole percent of a warmth. Times of day are minutes since midnight.
 */
#include "orvell_records/natural.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace orvell_records::natural {

namespace text = orvell_platform::text;

namespace {

// An unsigned 16-bit decimal with at most one leading "+".
std::optional<std::uint16_t> read_u16(std::string_view s) {
    return orvell_platform::number::parse_unsigned<std::uint16_t>(text::trim(s));
}

// A decimal number as a 32-bit float; nothing for anything else.
std::optional<float> read_float(std::string_view s) {
    // from_chars takes a '-' but no '+', so one plus is removed here. The second test stops "+-1"
    // from being read as -1.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text, so "0.5x" fails. "inf" and "nan" still parse, so the
    // caller has to test for them.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string hm(std::uint16_t minutes) {
    // Wraps to one day: 1500 prints as 01:00.
    const unsigned m = minutes % 1440u;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u", m / 60, m % 60);
    return buf;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    // C++ gives the remainder the sign of a, so with b above zero this lifts it into 0 to b - 1:
    // -60 modulo 1440 becomes 1380.
    return r < 0 ? r + b : r;
}

}  // namespace

std::optional<std::uint16_t> parse_hm(std::string_view s) {
    s = text::trim(s);
    auto colon = s.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto hours = read_u16(s.substr(0, colon));
    auto minutes = read_u16(s.substr(colon + 1));
    if (!hours || !minutes || *hours >= 24 || *minutes >= 60) return std::nullopt;
    return static_cast<std::uint16_t>(*hours * 60 + *minutes);
}

bool Schedule::apply_key(std::string_view key, std::string_view value) {
    key = text::trim(key);
    value = text::trim(value);
    if (key == "natural-light") {
        // Anything but "on" turns it off; the other keys ignore a value they cannot read.
        enabled = value == "on";
    } else if (key == "natural-bedtime") {
        if (auto m = parse_hm(value)) bedtime = *m;
    } else if (key == "natural-wake") {
        if (auto m = parse_hm(value)) wake = *m;
    } else if (key == "natural-day-warmth") {
        if (auto w = read_float(value); w && std::isfinite(*w)) day_warmth = std::clamp(*w, 0.0f, 1.0f);
    } else {
        return false;
    }
    return true;
}

Schedule Schedule::parse(std::string_view conf) {
    Schedule s;
    while (!conf.empty()) {
        auto nl = conf.find('\n');
        std::string_view line = text::trim(conf.substr(0, nl));
        conf = nl == std::string_view::npos ? std::string_view{} : conf.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        s.apply_key(line.substr(0, eq), line.substr(eq + 1));
    }
    return s;
}

std::string Schedule::to_lines() const {
    char warmth[32];
    std::snprintf(warmth, sizeof warmth, "%.2f", static_cast<double>(day_warmth));
    return std::string(
               "#\n"
               "# natural-light warms gradually from wake time to full at bedtime,\n"
               "# staying full overnight: on or off. natural-bedtime and natural-wake are\n"
               "# HH:MM on the 24 hour clock; natural-day-warmth is the warmth the day\n"
               "# starts at, 0 to 1, which the warmth slider sets while this is on.\n") +
           "natural-light=" + (enabled ? "on" : "off") + "\n" + "natural-bedtime=" + hm(bedtime) + "\n" +
           "natural-wake=" + hm(wake) + "\n" + "natural-day-warmth=" + warmth + "\n";
}

float warmth_now(const Schedule& s, std::int64_t utc, std::int64_t offset) {
    if (!s.enabled) return s.day_warmth;
    const std::int64_t minute = floor_mod(utc + offset, 86400) / 60;
    const std::int64_t t = floor_mod(minute - s.wake, 1440);
    // Counting from wake lets bedtime fall after midnight: wake 420 and bedtime 30 give a span of
    // 1050.
    const std::int64_t span = floor_mod(std::int64_t{s.bedtime} - s.wake, 1440);
    // Covers bedtime to wake. Equal times give a span of 0, which also ends here and never reaches
    // the division.
    if (t >= span) return 1.0f;
    // With wake 420, bedtime 1320 and day_warmth 0.2, minute 870 is 450 of 900, so the result is
    // 0.6.
    return s.day_warmth + (1.0f - s.day_warmth) * static_cast<float>(t) / static_cast<float>(span);
}

std::uint8_t step(float warmth) {
    // clamp would let NaN through to the integer cast, so it becomes 0 first.
    float w = std::isnan(warmth) ? 0.0f : std::clamp(warmth, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::clamp(std::round(w * 100.0f), 0.0f, 255.0f));
}

}  // namespace orvell_records::natural
