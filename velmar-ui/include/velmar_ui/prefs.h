// Where the shared home preferences (home.conf) live, and the on/off reader
// that home.conf shares with every program.
//
// The store refuses to place the file anywhere that would not survive: in
// the preferences folder the environment names, or on the card while the
// card is mounted. Elsewhere saving is off and the programs run on defaults.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmar_ui::prefs {

struct Store {
    std::filesystem::path mounts;              // the mounts table consulted
    std::optional<std::filesystem::path> dir;  // none: saving is off
    std::optional<std::filesystem::path> card;  // the card, when dir is on it

    // Never fails and never writes; a missing or unusable place turns saving
    // off with one line. Programs pass "/mnt/onboard" and "/proc/mounts".
    static Store open(const std::filesystem::path& card, const std::filesystem::path& mounts);

    // dir/"home.conf", or none when saving is off.
    std::optional<std::filesystem::path> path() const;
};

// "on" or "off" (trimmed); anything else keeps `current` and prints the
// home.conf line.
bool on_off(std::string_view value, std::string_view key, bool current);

}  // namespace velmar_ui::prefs
