/*
 * Turns the reader's settings into text and back: row keys, the refresh interval, band labels,
 * dictionary row keys and the paging of the settings screens. Text from outside is matched against
 * fixed forms, and what does not match gives nullopt or, for the refresh interval, the value
 * already in force.
 */
#include "orvell_records/settings.h"

#include <algorithm>

#include "orvell_formats/decimal_text.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::settings {
namespace {

// A key's position is its Kind value: named() casts the index to Kind and key() indexes with it,
// so reordering one without the other mislabels rows.
constexpr std::array<std::string_view, 12> row_keys = {
    "header",      "footer", "progress", "buttons", "refresh",         "rotate",
    "adobe-pages", "dark",   "layout",   "pinch",   "edge-brightness", "turn-by",
};

constexpr std::string_view dict_prefix = "dictionary:";

}  // namespace

std::optional<Row> Row::named(std::string_view key) {
    for (std::size_t i = 0; i < row_keys.size(); ++i) {
        if (row_keys[i] == key) return Row(static_cast<Kind>(i));
    }
    return std::nullopt;
}

std::string_view Row::key() const noexcept { return row_keys[kind_]; }

std::array<Refresh, 11> Refresh::all() noexcept {
    std::array<Refresh, 11> out{};
    // Pages 1 to most_pages fill slots 0 upward and chapter takes slot 10, so this array fits a
    // most_pages of 10.
    for (std::uint32_t n = 1; n <= most_pages; ++n) out[n - 1] = pages(n);
    out[10] = chapter();
    return out;
}

std::string Refresh::label() const {
    if (is_chapter()) return "Chapter";
    if (pages_ == 1) return "1 page";
    return std::to_string(pages_) + " pages";
}

std::string Refresh::as_str() const { return is_chapter() ? "chapter" : std::to_string(pages_); }

// Accepts what as_str() writes, with surrounding space ignored; a refused value such as 0 is
// logged and leaves current in force.
Refresh Refresh::parse(std::string_view value, Refresh current) {
    std::string_view v = orvell_platform::text::trim(value);
    if (v == "chapter") return chapter();
    if (auto n = orvell_formats::detail::parse_u32(v); n && *n >= 1 && *n <= most_pages) return pages(*n);
    orvell_platform_linux::log::say("velmar-reader: reader.conf: refresh=" + orvell_platform::text::quoted(v) +
                                    " is not 1 to " + std::to_string(most_pages) + " or chapter - using " +
                                    current.as_str());
    return current;
}

std::array<std::string, 4> band_labels(bool chapter) {
    std::string word = chapter ? "chapter" : "book";
    return {"Pages left in " + word, "Percent of " + word + " read", "Time remaining in " + word, "Off"};
}

std::string dict_key(std::string_view folder) { return std::string(dict_prefix) + std::string(folder); }

std::optional<std::string> dict_folder(std::string_view key) {
    if (!key.starts_with(dict_prefix)) return std::nullopt;
    return std::string(key.substr(dict_prefix.size()));
}

std::size_t pages(std::size_t dictionary_count) {
    // Rounds up, so a partly filled last page counts; with no dictionaries one page still follows
    // the two fixed ones.
    std::size_t dict_pages = (dictionary_count + dicts_per_page - 1) / dicts_per_page;
    return 2 + std::max<std::size_t>(1, dict_pages);
}

std::pair<std::size_t, std::size_t> dict_slice(std::size_t dictionary_count, std::size_t page) {
    // Pages 0 and 1 hold no dictionaries, and turning them away here keeps the unsigned
    // subtraction below from wrapping. Page 2 starts at dictionary 0, page 3 at dicts_per_page; a
    // page past the end gives an empty range.
    if (page < 2) return {0, 0};
    std::size_t start = std::min(dictionary_count, dicts_per_page * page - 2 * dicts_per_page);
    std::size_t end = std::min(dictionary_count, start + dicts_per_page);
    return {start, end};
}

std::string page_of(std::size_t page, std::size_t page_count) {
    return "Page " + std::to_string(page + 1) + " of " + std::to_string(std::max<std::size_t>(page_count, 1));
}

}  // namespace orvell_records::settings
