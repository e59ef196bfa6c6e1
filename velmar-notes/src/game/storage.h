// Whether the notes' storage can be used: checked at start-up, where the
// folder is also made, and again on every reload of the list after the app
// wrote something.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmar_notes {

inline constexpr const char* kMountsTable = "/proc/mounts";

// Reads the environment and the mounts table afresh; never fails, never
// writes.
bool card_mounted();

// The same decision from its inputs: VELMAR_NOTES_DIR as given (none or
// empty when unset) and the mounts table's text. A notes folder given on
// the card itself still needs the card: writing beneath an empty mount
// point would hide the notes once the card returns.
bool card_mounted_with(const std::optional<std::filesystem::path>& notes_dir, std::string_view mounts);

struct StartupStorage {
    bool storage_ok = false;
    std::optional<std::string> log;  // the line to log after the stamp, if any
};

// The start-up decision: with the card there the folder is made when it is
// missing and the temporaries of saves that never finished are removed;
// the log line says why storage is unusable. Logs that line too.
StartupStorage startup_storage(bool mounted, const std::filesystem::path& folder);

// The wordings that follow where notes live, never why storage failed.
std::string storage_notice(bool stored_on_device);
std::string empty_hint(bool stored_on_device);

}  // namespace velmar_notes
