// What the store's writers and readers share: the diagnostic line, the
// four writing steps and setting an unusable file aside.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvell_records::store_files {

// Folders are made 0755: what 0777 gives under the usual umask, and never
// writable by every user of the device.
inline constexpr mode_t folder_mode = 0755;

// "velmar-reader: {sentence}" as one diagnostic line.
void say(std::string_view sentence);

// What each writer adds after the system's error text.
struct Tails {
    std::string_view make;    // after "cannot make {dir}: {error}"
    std::string_view write;   // after "cannot write {temporary}: {error}"
    std::string_view rename;  // after "cannot put {path} in place: {error}"
};

// Makes the folder, writes "{path}.new" and renames it over path; on
// failure prints the message and returns false.
bool write_state(const std::filesystem::path& dir, const std::filesystem::path& path, std::string_view body,
                 const Tails& tails);

// The same steps, returning the message instead of printing it.
std::string write_state_quietly(const std::filesystem::path& dir, const std::filesystem::path& path,
                                std::string_view body);

// Renames a saved file that exists but cannot be used to
// "{path}.unreadable", so that the next save cannot write over what it
// holds, and says so.
void set_aside(const std::filesystem::path& path);

}  // namespace orvell_records::store_files
