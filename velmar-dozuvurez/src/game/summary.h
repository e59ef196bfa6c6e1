// What the screens say about the app's data: the detail of an incoming
// request, the peer rows of the device list, and the file chooser's rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dozuvurez/discovery/store.h"
#include "dozuvurez/model/dto.h"
#include "network/peer.h"

namespace velmar_dozuvurez {

// One row of a list page.
struct ChooserRow {
    std::string detail;
    std::string title;
    bool operator==(const ChooserRow&) const = default;
};

// One entry of the file chooser: its full path and whether it is a folder.
struct ChooserEntry {
    std::filesystem::path path;
    bool is_folder = false;
    bool operator==(const ChooserEntry&) const = default;
};

// "1023 B", "1.5 KB", "5120.0 MB" (no larger unit).
std::string format_size(std::uint64_t bytes);

// At most 60 characters: a longer name keeps 59 and gets "…".
std::string shorten_name(std::string_view name);

// Count, size, the first three names in byte order, how many more, and
// where the files go.
std::string request_summary(const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files, std::uint64_t total);

Peer peer_row(const dozuvurez::discovery::store::StoredDevice& device);

// Lists of equal length, position by position.
bool same_peers(const std::vector<Peer>& a, const std::vector<Peer>& b);

// One row per entry, appended in order.
void chooser_rows(const std::vector<ChooserEntry>& entries, std::vector<ChooserRow>& rows);

}  // namespace velmar_dozuvurez
