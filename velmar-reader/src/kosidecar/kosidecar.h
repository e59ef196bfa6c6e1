// KOReader's per-book metadata file (its "sidecar"), read and edited only
// as far as the two position entries go. The same file holds KOReader's
// annotations, so a file whose position format is not the engine's own is
// never edited.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvell_platform/error.h"

namespace velmar_reader::kosidecar {

// Where the book's sidecar lies: "{book without extension}.sdr/metadata.{ext}.lua"
// beside the book, or under the reMarkable install root's docsettings folder
// when ORVELL_REMARKABLE_ROOT is set (that place wins when a file is there,
// and is where a new file goes when neither place has one).
std::filesystem::path sidecar_file(const std::filesystem::path& book);
std::string sidecar_name(const std::filesystem::path& book);

// The position KOReader stored, or nothing (a missing file silently; an
// unreadable one with a log line).
std::optional<std::string> read_file(const std::filesystem::path& sidecar);
// The last last_xpointer entry's string, or nothing when missing or malformed.
std::optional<std::string> parse(std::string_view text);
// The key and value text of a top-level entry line, or nothing.
std::optional<std::pair<std::string, std::string>> top_level_pair(std::string_view line);
// Modification time in whole seconds; 0 when missing or unreadable.
std::uint64_t modified(const std::filesystem::path& path);

std::string lua_quote(std::string_view text);
// The shortest decimal that reads back to the same double; 0 when not finite.
std::string lua_number(double value);

// A new sidecar's text (without the version entry).
std::string fresh(const std::filesystem::path& sidecar, const std::filesystem::path& book, double percent,
                  std::string_view position);
// The old text with the two position entries replaced or added; nothing
// when it has no "return {" line or no closing "}" line.
std::optional<std::string> edit(std::string_view old_text, std::string_view position, double percent);

enum class Written {
    Updated,    // the new position is in the file
    LeftAlone,  // the file's position format is not ours: untouched, and said so
};

// Writes the position into the sidecar through a temporary file and a
// rename. An incompatible file is left alone and reported as such, not as
// an update.
orvell_platform::Result<Written> write_file(const std::filesystem::path& sidecar, const std::filesystem::path& book,
                                            double percent, std::string_view position, std::uint32_t version);

}  // namespace velmar_reader::kosidecar
