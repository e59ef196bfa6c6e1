// The vocabulary that ties the reader's settings screen to reader.conf: the
// rows and their keys, the full-refresh interval, the band labels and the
// paging of the dictionary switches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvell_records::settings {

// A setting row by its reader.conf key.
class Row {
public:
    enum Kind : std::uint8_t {
        Header = 0,
        Footer = 1,
        Progress = 2,
        Buttons = 3,
        Refresh = 4,
        Rotate = 5,
        AdobePages = 6,
        Dark = 7,
        Layout = 8,
        Pinch = 9,
        EdgeBrightness = 10,
        TurnBy = 11,
    };

    constexpr Row(Kind kind) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }

    // Exact match of the key; none for any other (bars has no row).
    static std::optional<Row> named(std::string_view key);
    std::string_view key() const noexcept;

private:
    Kind kind_;
};

// How many page turns pass between two full (flashing) refreshes: 1 to 10,
// or at every chapter start.
class Refresh {
public:
    static constexpr std::uint32_t most_pages = 10;

    constexpr Refresh() noexcept = default;  // every 5 pages
    static constexpr Refresh pages(std::uint32_t n) noexcept { return Refresh(n); }
    static constexpr Refresh chapter() noexcept { return Refresh(0); }

    constexpr bool is_chapter() const noexcept { return pages_ == 0; }
    // The number of page turns; 0 for the chapter choice.
    constexpr std::uint32_t page_count() const noexcept { return pages_; }

    // The 11 choices in menu order: 1 to 10 pages, then chapter.
    static std::array<Refresh, 11> all() noexcept;
    // "Chapter", "1 page", "{n} pages".
    std::string label() const;
    // The file form: the number, or "chapter".
    std::string as_str() const;
    // "chapter" or 1 to 10 (optional "+"); anything else keeps `current`
    // and prints one line.
    static Refresh parse(std::string_view value, Refresh current);

    constexpr bool operator==(const Refresh&) const noexcept = default;

private:
    constexpr explicit Refresh(std::uint32_t n) noexcept : pages_(n) {}
    std::uint32_t pages_ = 5;
};

// Labels of the band choices pages, percent, time, off: the header's
// (chapter = true) or the footer's.
std::array<std::string, 4> band_labels(bool chapter);

// "dictionary:" and the folder name, and back.
std::string dict_key(std::string_view folder);
std::optional<std::string> dict_folder(std::string_view key);

inline constexpr std::size_t dicts_per_page = 12;

// List pages: two of settings, then at least one of dictionaries.
std::size_t pages(std::size_t dictionary_count);
// The [start, end) range of dictionaries on a page; empty for pages 0 and 1.
std::pair<std::size_t, std::size_t> dict_slice(std::size_t dictionary_count, std::size_t page);
// "Page {index + 1} of {max(count, 1)}".
std::string page_of(std::size_t page, std::size_t page_count);

}  // namespace orvell_records::settings
