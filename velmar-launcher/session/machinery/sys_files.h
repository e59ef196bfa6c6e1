// The small system files the session reads and writes whole: a counter, a
// process number, a sysfs attribute.
#pragma once

#include <filesystem>
#include <string>

#include "orvell_platform/error.h"

namespace velmar_launcher::machinery {

// The file's text (at most 4 KiB), trimmed.
orvell_platform::Result<std::string> read_trimmed(const std::filesystem::path& path);

// One write of the whole value, as sysfs attributes take it.
orvell_platform::Status write_attr(const std::filesystem::path& path, const std::string& text);

}  // namespace velmar_launcher::machinery
