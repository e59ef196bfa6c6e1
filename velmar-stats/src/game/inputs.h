// Where the statistics app finds the reader's records, and the clock and
// zone it reads them with. Nothing here is written; everything is read
// fresh on each load.
#pragma once

#include <cstdint>
#include <filesystem>

#include "orvell_platform/storage.h"

namespace velmar_stats {

// The card's reader folder when the card is mounted and holds face.conf
// there, else /var/lib/velmar/reader.
std::filesystem::path reader_data_dir(bool card_mounted);
// VELMAR_STATS_READER_DATA when set; otherwise the card's reader folder if
// the card is mounted (by /proc/mounts) and the reader has run there.
std::filesystem::path reader_data_if_mounted(const orvell_platform::AppStorage& storage);
// VELMAR_STATS_READER_CACHE when set, else /var/lib/velmar/reader.
std::filesystem::path thumbnail_dir(const orvell_platform::AppStorage& storage);

// Whole seconds since 1970; 0 before it.
std::uint64_t now_unix_seconds();
// The Home preferences' zone's UTC offset now, in seconds.
std::int64_t local_offset();

}  // namespace velmar_stats
