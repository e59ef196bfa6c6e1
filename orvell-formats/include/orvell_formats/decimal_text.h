// Small number and line readers shared by the store's text formats.
//
// Every key=value file of the system reads numbers the same way
// (orvell_platform/number.h): an optional single "+", then decimal digits
// only, refused on overflow.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/int128.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace orvell_formats::detail {

using orvell_platform::number::parse_unsigned;

inline std::optional<std::uint64_t> parse_u64(std::string_view s) { return parse_unsigned<std::uint64_t>(s); }
inline std::optional<std::uint32_t> parse_u32(std::string_view s) { return parse_unsigned<std::uint32_t>(s); }

inline std::string decimal(orvell_platform::u128 v) {
    if (v == 0) return "0";
    std::string out;
    while (v > 0) {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return out;
}

// The lines of a text: cut at each "\n", a "\r" right before it dropped; a
// last line without "\n" still counts, a final "\n" makes no empty line.
inline std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// One setting of a key=value text.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The settings of a key=value text, in order: each line trimmed of Unicode
// white space, blank lines, "#" comments and lines without "=" passed over,
// the key before the first "=" and the value after it trimmed again.
inline std::vector<KeyValue> key_values(std::string_view text) {
    std::vector<KeyValue> out;
    for (std::string_view raw : lines_of(text)) {
        using orvell_platform::text::trim;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        out.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1))});
    }
    return out;
}

// Saturating sum: stays at the largest value instead of wrapping.
inline std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace orvell_formats::detail
