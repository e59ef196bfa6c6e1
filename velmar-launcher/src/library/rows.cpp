/*
 * Turns library data into what a page shows: size and date labels, rows, a detail table, a
 * synopsis and the list-or-cover choice. book_row takes its size text from file_size_label and its
 * width from cover_width, and cover_box fits a cover width into the space of the chosen view. A
 * synopsis that fails to load and an unknown view setting are logged and replaced by a default.
 */
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orvell_platform/text.h"
#include "text.h"
#include "velmar_launcher/library.h"
#include "orvell_formats/epub.h"

namespace velmar_launcher::library {

namespace fs = std::filesystem;
namespace ptext = orvell_platform::text;

// Units are decimal, and kilobytes are cut rather than rounded: 1,999 bytes reads "1 KB", while
// 2,340,000 reads "2.3 MB".
std::string file_size_label(std::uint64_t bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    if (bytes < 1000000) return std::to_string(bytes / 1000) + " KB";
    char buf[48];
    if (bytes < 1000000000) {
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / 1e9);
    }
    return buf;
}

std::string file_date_label(std::int64_t seconds) {
    // Zero and negative times give an empty label. Later ones are read as UTC, so 86,400 gives
    // "1970-01-02" whatever the device's time zone.
    if (seconds <= 0) return {};
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!::gmtime_r(&t, &tm)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

Row list_row(std::string_view title, std::uint32_t count) {
    Row r;
    r.title = std::string(title);
    r.count = count == 1 ? "1 book" : std::to_string(count) + " books";
    r.cover_width = 254;
    return r;
}

double cover_width(const imgcache::Picture& cover) {
    // A missing or zero-sized picture gets 254, which also keeps the division below from meeting a
    // zero height.
    if (!cover || cover->width == 0 || cover->height == 0) return 254;
    const double aspect = std::clamp(static_cast<double>(cover->width) / cover->height, 0.55, 0.85);
    // Rounding half the width and doubling it keeps the result even, between 184 and 286. A 600 by
    // 800 cover gives 0.75 * 168 = 126, so 252.
    return 2 * std::round(aspect * 336 * 0.5);
}

Row book_row(const Book& book, const imgcache::Picture& cover) {
    Row r;
    r.title = book.title;
    r.subtitle = book.author;
    r.count = state_text(book.state);
    const std::string size = file_size_label(book.size);
    r.detail = book.type.empty() ? size : book.type + " \u00B7 " + size;
    r.cover = cover;
    r.cover_width = cover_width(cover);
    return r;
}

std::pair<std::int32_t, std::int32_t> cover_box(bool books_cover_view, double width) {
    if (!books_cover_view) return {124, 164};
    // Both sides shrink by one factor once the width passes 254: 286 by 336 becomes 254 by 298,
    // while 252 stays as it is. The lower bound of 1 prevents a division by zero.
    const double s = std::min(1.0, 254.0 / std::max(width, 1.0));
    return {static_cast<std::int32_t>(std::round(width * s)), static_cast<std::int32_t>(std::round(336 * s))};
}

std::vector<std::pair<std::string, std::string>> details(const Book& book,
                                                         std::span<const std::string> collection_names) {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("Format", book.type.empty() ? std::string("Unknown") : book.type);
    out.emplace_back("File size", file_size_label(book.size));
    out.emplace_back("Date added", file_date_label(static_cast<std::int64_t>(book.added)));
    out.emplace_back("State", state_text(book.state));
    if (book.series) {
        out.emplace_back("Series", book.series_index
                                       ? *book.series + " (book " + std::to_string(*book.series_index) + ")"
                                       : *book.series);
    }
    if (!collection_names.empty()) {
        std::string joined;
        for (const auto& n : collection_names) {
            if (!joined.empty()) joined += ", ";
            joined += n;
        }
        out.emplace_back("Collections", joined);
    }
    out.emplace_back("File", book.path);
    return out;
}

std::string book_synopsis(const fs::path& path) {
    static const std::string none = "This book carries no description.";
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext != ".epub" && ext != ".kepub") return none;
    auto d = orvell_formats::epub::description(path);
    if (!d) {
        // The reason goes to the log, while the caller gets the same sentence as for a book with a
        // blank description.
        text::say("library: no synopsis for " + path.string() + ": " + d.error().text());
        return none;
    }
    if (ptext::trim(*d).empty()) return none;
    return *d;
}

bool parse_library_view(std::string_view value) {
    const auto v = ptext::trim(value);
    if (v == "cover") return true;
    // The comparison is case-sensitive, so "Cover" is reported and falls back to the list.
    if (v != "list") {
        text::say("home.conf: library-view=" + std::string(value) + " is neither list nor cover - the list is used");
    }
    return false;
}

}  // namespace velmar_launcher::library
