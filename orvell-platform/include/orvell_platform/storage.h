// Where the shared data of the system lives, as the supervisor tells a
// program through its environment. Each record is read when built; no
// fallback is applied unless said.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace orvell_platform {

// Where the Kobo's card is mounted: its books, the shared data of the
// programs its launcher starts, and the folders every program looks for on
// a card. Programs ask the mount table whether it is there; on the
// reMarkables and on other machines it is not.
inline constexpr std::string_view kCardRoot = "/mnt/onboard";

struct SharedStorage {
    std::filesystem::path data;                         // VELMAR_DATA_DIR; empty when unset
    std::optional<std::filesystem::path> prefs;         // VELMAR_PREFS_DIR
    std::optional<std::filesystem::path> notes;         // VELMAR_NOTES_DIR; empty counts as unset
    std::optional<std::filesystem::path> sync;          // VELMAR_SYNC_DIR
    std::optional<std::filesystem::path> reader_state;  // VELMAR_READER_STATE_DIR

    static SharedStorage from_env();

    // The variable's path when set, else a copy of the caller's fallback.
    std::filesystem::path reader_state_dir(const std::filesystem::path& fallback) const;
    std::filesystem::path sync_dir(const std::filesystem::path& fallback) const;
    std::filesystem::path notes_dir(const std::filesystem::path& fallback) const;
};

// The apps' data and state directories as text: unset, not valid text or
// blank (only white space) is none; anything else is taken whole, blanks
// included.
struct AppDirs {
    std::optional<std::string> data;   // VELMAR_DATA_DIR
    std::optional<std::string> state;  // VELMAR_STATE_DIR

    static AppDirs from_env();
    // A file of the app's own (its save): in the data directory, else the
    // state directory, else the working directory.
    std::filesystem::path file(const std::filesystem::path& name) const;
};

// The paths the file manager and the statistics app are handed; each app
// applies its own fallbacks.
struct AppStorage {
    std::optional<std::filesystem::path> files_root;          // VELMAR_FILES_ROOT
    std::optional<std::filesystem::path> files_apps;          // VELMAR_FILES_APPS
    std::optional<std::filesystem::path> files_reader_data;   // VELMAR_FILES_READER_DATA
    std::optional<std::filesystem::path> stats_reader_data;   // VELMAR_STATS_READER_DATA
    std::optional<std::filesystem::path> stats_reader_cache;  // VELMAR_STATS_READER_CACHE
    std::optional<std::filesystem::path> audio_dir;           // VELMAR_AUDIO_DIR
    std::optional<std::filesystem::path> data_dir;            // VELMAR_DATA_DIR
    std::optional<std::filesystem::path> listen_tools;        // VELMAR_LISTEN_TOOLS
    std::optional<std::filesystem::path> listen_ca_bundle;    // VELMAR_LISTEN_CA_BUNDLE
    std::optional<std::filesystem::path> apps_dir;            // VELMAR_APPS_DIR
    std::optional<std::filesystem::path> state_dir;           // VELMAR_STATE_DIR

    static AppStorage from_env();
};

// An app's storage directory under an absolute root. The identity is 1 to
// 64 bytes of "a"-"z", "0"-"9" and "-", so it can never climb out of the
// root; anything else is the InvalidInput error "Invalid app storage
// identity or root".
Result<std::filesystem::path> app_dir(const std::filesystem::path& root, std::string_view identity);

// The install root on a device whose profile keeps its data under it:
// ORVELL_REMARKABLE_ROOT when set (any value), else "/home/root/orvell-dev".
// None elsewhere (the variable is then ignored).
std::optional<std::filesystem::path> remarkable_root();
std::optional<std::filesystem::path> remarkable_root_of(const DeviceProfile* profile);

}  // namespace orvell_platform
