/*
 * Decides from a path's extension alone whether a book can be opened, without touching the file.
 * The application text below is also the source of the formats: its opens line is parsed once, on
 * first use, and can_open compares the extension with that list and with epub. Both public checks
 * share one way of finding the extension and ignore ASCII case.
 */
#include "velmar_launcher/applications.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/text.h"

namespace velmar_launcher::applications {

// A word added to the opens line is enough to make can_open accept that extension. The key must
// start its line, and words are separated by spaces or tabs.
const char* const kKoreaderApp =
    "name=KOReader\n"
    "exec=velmar-koreader\n"
    "blurb=PDFs, comics and more formats\n"
    "category=Reading\n"
    "licence=AGPL-3.0\n"
    "opens=pdf djvu cbz cbr mobi azw azw3 fb2 rtf md chm prc pdb txt html htm\n";

namespace {

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool ascii_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The extension of a path's last part without its dot, as
// std::filesystem::path::extension finds it: none for "." and "..", for a
// name whose one dot leads it or ends it, and none when it is not UTF-8.
// Read in place: a walk of the Books folder asks it of every file.
std::optional<std::string_view> extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    // "book.tar.gz" goes on with "gz", while ".epub" has its only dot in front and counts as
    // having no extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view bare = name.substr(dot + 1);
    if (bare.empty() || !orvell_platform::text::is_valid_utf8(bare)) return std::nullopt;
    // A view into the caller's path, valid only as long as that text is.
    return bare;
}

const std::vector<std::string>& koreader_formats() {
    // Initialised on the first call, which the language makes safe across threads; later calls
    // return the same list.
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> out;
        std::string_view text = kKoreaderApp;
        while (!text.empty()) {
            const auto nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            // A last line without a newline leaves nothing over, which ends the loop.
            text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
            if (!line.starts_with("opens=")) continue;
            line.remove_prefix(6);
            std::size_t i = 0;
            while (i < line.size()) {
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
                const std::size_t start = i;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
                // Blanks at the end of the line leave an empty word, which is not stored.
                if (i > start) out.emplace_back(line.substr(start, i - start));
            }
            // Only the first opens line counts.
            break;
        }
        return out;
    }();
    return formats;
}

}  // namespace

bool is_epub(std::string_view path) {
    const auto ext = extension_of(path);
    return ext && ascii_equal(*ext, "epub");
}

bool can_open(std::string_view path) {
    const auto ext = extension_of(path);
    if (!ext) return false;
    // Tested apart because epub is not on the opens line.
    if (ascii_equal(*ext, "epub")) return true;
    for (const auto& f : koreader_formats()) {
        if (ascii_equal(*ext, f)) return true;
    }
    return false;
}

}  // namespace velmar_launcher::applications
