// Where the package manager writes under the installation root, and how.
//
// Every path that comes from a manifest or a journal goes through
// safe_destination, which refuses ".." and any symbolic link below the
// root. Whole files are replaced through write_atomic; the directories
// between a written file and the root are flushed with sync_up_to, so a
// power cut after a step leaves that step on the disk.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace orvell_packages {

using orvell_platform::Result;
using orvell_platform::Status;

// The temporary names, fixed per process: the worker lock keeps two package
// operations out of one directory.
std::string new_temp_name();      // "orvell-new-<pid>"
std::string restore_temp_name();  // "orvell-restore-<pid>"

// root / relative, once the relative path passes the path rule and no part
// of it below the root is a symbolic link ("Unsafe installation path",
// "Installation path contains a link").
Result<std::filesystem::path> safe_destination(const std::filesystem::path& root, std::string_view relative);

// Replaces path with bytes through "orvell-new-<pid>" in its directory
// (made first), flushed, renamed, and the directory flushed; mode is set
// exactly. On failure the old file is untouched and the temporary removed.
Status write_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Flushes directory, then each parent up to and including root ("Installation
// escaped its root" when the chain leaves it).
Status sync_up_to(const std::filesystem::path& directory, const std::filesystem::path& root);

// Opens a directory, fsyncs it and closes it.
Status sync_directory(const std::filesystem::path& directory);

}  // namespace orvell_packages
