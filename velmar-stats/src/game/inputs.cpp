/*
 * Finds the reader's folders and supplies the time and zone the figures are worked out with.
 * Environment overrides held in the storage settings win over the card, and the card over the
 * device's own folder.
 */
#include "game/inputs.h"

#include <time.h>

#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "velmar_ui/device/clock.h"
#include "orvell_formats/mounts.h"
#include "orvell_records/prefs.h"

namespace velmar_stats {

namespace fs = std::filesystem;

fs::path reader_data_dir(bool card_mounted) {
    const fs::path card = fs::path(orvell_platform::kCardRoot) / "velmar-linux/reader";
    std::error_code ec;
    // The error code overload keeps a failing card from throwing; an error reads as no file, and
    // the device's folder is used.
    if (card_mounted && fs::exists(card / "face.conf", ec)) return card;
    return "/var/lib/velmar/reader";
}

fs::path reader_data_if_mounted(const orvell_platform::AppStorage& storage) {
    if (storage.stats_reader_data) return *storage.stats_reader_data;
    // At most 4 MiB is asked for, and a failed read is passed on as an empty table.
    const auto mounts = orvell_platform::files::read_whole("/proc/mounts", 4u << 20);
    return reader_data_dir(
        orvell_formats::mounts::is_mounted(mounts ? *mounts : std::string(), orvell_platform::kCardRoot));
}

fs::path thumbnail_dir(const orvell_platform::AppStorage& storage) {
    return storage.stats_reader_cache ? *storage.stats_reader_cache : fs::path("/var/lib/velmar/reader");
}

std::uint64_t now_unix_seconds() {
    timespec ts{};
    // A failed clock call also gives 0.
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec);
}

std::int64_t local_offset() {
    // Opened afresh on each call, so a changed zone counts from the next load.
    const auto store = orvell_records::prefs::Store::open(orvell_platform::kCardRoot, "/proc/mounts");
    const auto home = orvell_records::prefs::HomePrefs::load(store);
    velmar_ui::clock::Page page;
    page.zone = home.time_zone;
    return page.offset(static_cast<std::int64_t>(now_unix_seconds()));
}

}  // namespace velmar_stats
