// The natural-light schedule: with it on, the front light's warmth follows
// the time of day, from a chosen day warmth at wake time up to full warmth
// at bedtime, and stays full overnight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvell_records::natural {

struct Schedule {
    float day_warmth = 0.0f;       // warmth at wake time, 0 to 1
    std::uint16_t bedtime = 1320;  // minutes after midnight: 22:00
    std::uint16_t wake = 420;      // 07:00
    bool enabled = false;

    // The defaults, then every schedule key of home.conf in file order.
    static Schedule parse(std::string_view home_conf);
    // Applies one key=value pair (both trimmed first); false for a key that
    // is not one of the schedule's four.
    bool apply_key(std::string_view key, std::string_view value);
    // The five comment lines and four key lines written into home.conf.
    std::string to_lines() const;

    friend bool operator==(const Schedule&, const Schedule&) = default;
};

// "HH:MM" (blanks around each part allowed) as minutes after midnight.
std::optional<std::uint16_t> parse_hm(std::string_view text);

// The warmth to show at the UTC instant with the local offset.
float warmth_now(const Schedule& schedule, std::int64_t utc, std::int64_t offset);

// The warmth as a step 0 to 100; the light is set only when the step changes.
std::uint8_t step(float warmth);

}  // namespace orvell_records::natural
