// Small file operations shared by activation and recovery.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace orvell_packages::fileops {

// Opens a regular file for reading without waiting on it; a directory
// fails with EISDIR, anything else not regular with "Not a regular file".
orvell_platform::Result<orvell_platform::UniqueFd> open_regular(const std::filesystem::path& path);

// Copies the contents of from into a new or truncated file to (not through
// a link), sets its permission bits to mode and flushes it to the disk.
orvell_platform::Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode);

// The file's bytes, at most limit + 1 of them (so a caller's own size rule
// can still see that the file is too large).
orvell_platform::Result<std::string> read_bounded(const std::filesystem::path& path, std::size_t limit);

// Creates a directory and its parents (mode 0777 before the umask).
orvell_platform::Status make_parents(const std::filesystem::path& dir);

// Removes a tree; a missing tree is fine.
orvell_platform::Status remove_tree(const std::filesystem::path& path);

}  // namespace orvell_packages::fileops
