/*
 * Turns key/value text into owned pairs with quotes stripped from the values; a lookup rebuilds
 * that whole list on each call and returns the first match, so the earliest duplicate key wins.
 */
#include "orvell_formats/keyvalue.h"

#include "orvell_formats/decimal_text.h"

namespace orvell_formats::conf {
namespace {

// Quotes need not balance: ""a" gives a, and a value of nothing but quotes becomes empty.
std::string_view strip_quotes(std::string_view v) {
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return v;
}

}  // namespace

std::vector<Pair> pairs(std::string_view input) {
    std::vector<Pair> out;
    for (const auto [key, value] : detail::key_values(input)) {
        out.emplace_back(std::string(key), std::string(strip_quotes(value)));
    }
    return out;
}

std::optional<std::string> value(std::string_view input, std::string_view key) {
    for (auto& [k, v] : pairs(input)) {
        if (k == key) return v;
    }
    return std::nullopt;
}

}  // namespace orvell_formats::conf
