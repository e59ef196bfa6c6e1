// Whole numbers as the system's files, settings and variables write them.
#pragma once

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace orvell_platform::number {

// An unsigned number: at most one "+", then digits of the base (2 to 36,
// letters in either case) and nothing else (no white space, no "-", no
// "0x"), within T. Nothing otherwise, an overflow included. T may be
// orvell_platform::u128 (orvell_platform/int128.h).
template <class T>
std::optional<T> parse_unsigned(std::string_view s, unsigned base = 10) {
    static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    constexpr T max = std::numeric_limits<T>::max();
    T v = 0;
    for (char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z')
            d = static_cast<unsigned>(c - 'a') + 10;
        else if (c >= 'A' && c <= 'Z')
            d = static_cast<unsigned>(c - 'A') + 10;
        else
            return std::nullopt;
        if (d >= base || v > (max - d) / base) return std::nullopt;
        v = static_cast<T>(v * base + d);
    }
    return v;
}

// A signed decimal number: at most one "+" or "-", then digits and nothing
// else (no white space), within T. Nothing otherwise, an overflow included.
template <class T>
std::optional<T> parse_signed(std::string_view s) {
    static_assert(std::numeric_limits<T>::is_integer && std::numeric_limits<T>::is_signed);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace orvell_platform::number
