/*
 * Turns sizes, offered files, found devices and folder entries into the texts and rows the screens
 * show. request_summary relies on format_size and shorten_name, and file names pass through
 * reveal_hidden before they are shown. The functions keep no state between calls.
 */
#include "game/summary.h"

#include <fmt/format.h>

#include <algorithm>

#include "orvell_platform/text.h"
#include "orvell_platform/visible.h"

namespace velmar_dozuvurez {

// The unit is chosen before rounding: 1536 gives "1.5 KB", and 1048575 gives "1024.0 KB".
std::string format_size(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
}

std::string shorten_name(std::string_view name) {
    std::size_t count = 0, i = 0, cut = 0;
    while (i < name.size()) {
        // The byte offset where the 60th character starts, so the cut never splits a character.
        // With 61 characters, 59 stay and the ellipsis makes 60; exactly 60 stay as they are.
        if (count == 59) cut = i;
        (void)orvell_platform::text::decode_utf8(name, i);
        ++count;
    }
    if (count <= 60) return std::string(name);
    return std::string(name.substr(0, cut)) + "\u2026";
}

std::string request_summary(const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files, std::uint64_t total) {
    std::vector<std::string_view> names;
    names.reserve(files.size());
    // The views point into the strings of files, so nothing is copied. Two files with the same
    // name are both listed.
    for (const auto& [id, f] : files) names.push_back(f.file_name);
    // std::string_view compares bytes as unsigned chars, a prefix first.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        if (i > 0) joined += '\n';
        // Shortened first, so a code shown for a hidden character is never cut.
        joined += orvell_platform::text::reveal_hidden(shorten_name(names[i]));
    }
    if (files.size() >= 4) joined += fmt::format("\nAnd {} more", files.size() - 3);
    return fmt::format("{} {} \u00b7 {}\n{}\nSaved in Books / Inbox. Existing files are kept.", files.size(),
                       files.size() == 1 ? "file" : "files", format_size(total), joined);
}

Peer peer_row(const dozuvurez::discovery::store::StoredDevice& device) {
    return Peer{device.info.alias, device.info.fingerprint, device.info.ip, device.info.port,
                static_cast<std::uint8_t>(device.info.protocol == dozuvurez::model::Protocol::Https ? 1 : 0)};
}

// The form of std::equal with both ends also compares the lengths. The same peers in another order
// count as different.
bool same_peers(const std::vector<Peer>& a, const std::vector<Peer>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void chooser_rows(const std::vector<ChooserEntry>& entries, std::vector<ChooserRow>& rows) {
    for (const auto& e : entries) {
        // A path that ends in a slash has no file name and gets an empty title.
        std::string title =
            e.path.has_filename() ? orvell_platform::text::reveal_hidden(e.path.filename().native()) : "";
        rows.push_back({e.is_folder ? "Folder" : "Tap to choose a device", std::move(title)});
    }
}

}  // namespace velmar_dozuvurez
