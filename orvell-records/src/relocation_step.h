// What the mover and the recovery share inside the library: the test hook
// (relocation.h's testing::set_step_hook), called after every change made
// on disk, and the rewrite of the collections list.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace orvell_records::relocation {
void step_reached(const char* name);

// The collections text with every line that names source (or, when the
// source is a folder, an absolute path inside it) naming destination
// instead; each line keeps its own ending. Refuses a new line that would
// not be UTF-8 or would hold a line break.
orvell_platform::Result<std::string> rewrite_collections(std::string_view text, const std::filesystem::path& source,
                                                         const std::filesystem::path& destination,
                                                         bool source_is_folder);
}  // namespace orvell_records::relocation
