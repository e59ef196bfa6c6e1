/*
 * Reads the storage directories from the environment and builds the paths of app files. The
 * from_env() calls take a snapshot, so a later change of a variable does not reach an object
 * already made. Unset directories mostly stay empty optionals, and the fallback is chosen when a
 * path is asked for.
 */
#include "orvell_platform/storage.h"

#include "orvell_platform/env.h"
#include "orvell_platform/text.h"

namespace orvell_platform {
namespace {

namespace fs = std::filesystem;

// A value of white space alone counts as unset; any other is returned untrimmed.
std::optional<std::string> app_dir_text(const char* name) {
    auto v = env::text(name);
    if (!v || text::trim(*v).empty()) return std::nullopt;
    return v;
}

}  // namespace

SharedStorage SharedStorage::from_env() {
    SharedStorage s;
    // The one directory here that is not optional: unset becomes an empty path.
    s.data = env::path("VELMAR_DATA_DIR").value_or(fs::path());
    s.prefs = env::path("VELMAR_PREFS_DIR");
    s.notes = env::path("VELMAR_NOTES_DIR");
    // An empty notes path is dropped, so that notes_dir() gives its fallback.
    if (s.notes && s.notes->empty()) s.notes.reset();
    s.sync = env::path("VELMAR_SYNC_DIR");
    s.reader_state = env::path("VELMAR_READER_STATE_DIR");
    return s;
}

fs::path SharedStorage::reader_state_dir(const fs::path& fallback) const { return reader_state.value_or(fallback); }
fs::path SharedStorage::sync_dir(const fs::path& fallback) const { return sync.value_or(fallback); }
fs::path SharedStorage::notes_dir(const fs::path& fallback) const { return notes.value_or(fallback); }

AppDirs AppDirs::from_env() {
    return {.data = app_dir_text("VELMAR_DATA_DIR"), .state = app_dir_text("VELMAR_STATE_DIR")};
}

// The data directory wins over the state directory; with neither, the name stays as given and, if
// relative, resolves against the working directory.
std::filesystem::path AppDirs::file(const std::filesystem::path& name) const {
    if (data) return std::filesystem::path(*data) / name;
    if (state) return std::filesystem::path(*state) / name;
    return name;
}

AppStorage AppStorage::from_env() {
    return {
        .files_root = env::path("VELMAR_FILES_ROOT"),
        .files_apps = env::path("VELMAR_FILES_APPS"),
        .files_reader_data = env::path("VELMAR_FILES_READER_DATA"),
        .stats_reader_data = env::path("VELMAR_STATS_READER_DATA"),
        .stats_reader_cache = env::path("VELMAR_STATS_READER_CACHE"),
        .audio_dir = env::path("VELMAR_AUDIO_DIR"),
        .data_dir = env::path("VELMAR_DATA_DIR"),
        .listen_tools = env::path("VELMAR_LISTEN_TOOLS"),
        .listen_ca_bundle = env::path("VELMAR_LISTEN_CA_BUNDLE"),
        .apps_dir = env::path("VELMAR_APPS_DIR"),
        .state_dir = env::path("VELMAR_STATE_DIR"),
    };
}

// The root must be absolute and the identity 1 to 64 characters of a-z, 0-9 and '-'. With no dot
// or slash allowed, "notes-2" passes while ".." and "a/b" fail, so the result is always one
// component below root.
Result<fs::path> app_dir(const fs::path& root, std::string_view identity) {
    bool ok = !root.native().empty() && root.native().front() == '/' && !identity.empty() && identity.size() <= 64;
    for (char c : identity) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) ok = false;
    }
    if (!ok) return fail(ErrorKind::InvalidInput, "Invalid app storage identity or root");
    return root / identity;
}

std::optional<fs::path> remarkable_root_of(const DeviceProfile* profile) {
    // The variable is not consulted for an unknown device or one without the storage policy, so
    // setting it there has no effect.
    if (!profile || !profile->storage_policy) return std::nullopt;
    return env::path("ORVELL_REMARKABLE_ROOT").value_or(fs::path("/home/root/orvell-dev"));
}

std::optional<fs::path> remarkable_root() { return remarkable_root_of(current()); }

}  // namespace orvell_platform
