/*
 * Finds what calibre sent for a book file by walking up from its folder to the nearest one that
 * keeps a store, then asking that store by relative path and file size. It also prepares author
 * and series values.
 */
#include "orvell_records/calibre_sent.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace orvell_records::calibre_sent {

namespace fs = std::filesystem;

// "Ann", "", "Bo" gives "Ann & Bo".
std::string authors_text(const std::vector<std::string>& authors) {
    std::string out;
    for (const std::string& a : authors) {
        if (a.empty()) continue;
        if (!out.empty()) out += " & ";
        out += a;
    }
    return out;
}

std::optional<std::uint32_t> whole_index(std::optional<double> index) {
    // Converting a double outside the target's range is undefined, so such values are refused
    // first; 2.7 becomes 2.
    if (!index || !std::isfinite(*index) || *index < 0 ||
        *index >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(*index);
}

std::optional<Sent> for_book(const fs::path& book, bool with_cover) {
    struct stat st {};
    if (::stat(book.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code ec;
    const fs::path whole = fs::absolute(book, ec).lexically_normal();
    if (ec) return std::nullopt;
    // A books folder lies a few folders above its books; the walk up stops
    // at the first folder that keeps a store, or at the top.
    constexpr int kMostLevels = 32;
    fs::path folder = whole.parent_path();
    for (int level = 0; level < kMostLevels && !folder.empty(); ++level) {
        if (kept_in(folder)) {
            // For /books/a/b.epub with the store in /books, this is "a/b.epub".
            const std::string lpath = whole.lexically_relative(folder).generic_string();
            return open(folder)->find(lpath, static_cast<std::uint64_t>(st.st_size), with_cover);
        }
        if (folder == folder.root_path() || folder.parent_path() == folder) break;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

}  // namespace orvell_records::calibre_sent
