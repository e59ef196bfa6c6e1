// Fonts of the reader: the engine's fonts folder that comes with the
// system, and the folder on the card where the user may drop font files.
//
// The family names of card fonts are read from the font files themselves
// by a small parser of the name table (TrueType and OpenType, single fonts
// and collections); nothing else of a font is looked at. What was read is
// remembered in the fonts manifest, so an unchanged file is never opened
// twice.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_reader::fonts {

// A family the reader knows by the start of its files' names.
struct Family {
    std::string_view key;   // lower-case start of a file name
    std::string_view name;  // the family name
};

extern const std::array<Family, 10> KNOWN;
// Which present family becomes the fallback face, best first.
extern const std::array<std::string_view, 10> PREFERRED;

// A family read from the card, and how many card files carry it.
struct CardFamily {
    std::string name;
    std::uint32_t files = 0;
    bool operator==(const CardFamily&) const = default;
};

// What one scan of the card found.
struct CardScan {
    std::vector<CardFamily> families;         // sorted by name (bytes)
    std::vector<std::filesystem::path> dirs;  // folders holding a named card font, sorted
    std::string manifest;                     // the manifest text to keep
    std::vector<std::string> warnings;        // one per card font that failed
    std::uint32_t opened = 0;                 // card fonts read in this scan
    std::uint32_t remembered = 0;             // card fonts named from the manifest
};

// One line of the manifest.
struct Record {
    std::string path;
    std::uint64_t size = 0;
    std::vector<std::string> names;
    bool operator==(const Record&) const = default;
};

inline constexpr std::string_view kManifestHeader = "# velmar-reader: the fonts on the card, as they were read";
// A card font larger than this is not read (a font is a few megabytes; a
// large collection some tens).
inline constexpr std::uint64_t kLargestCardFont = 64ull << 20;

// The file names at the top of the fonts folder and one level down (not in
// "fallback"), or "cannot read the font directory {dir}: {error}".
orvell_platform::Result<std::vector<std::string>> walk(const std::filesystem::path& dir);

// (path, size) of every card font file below the folder, links not
// followed, sorted by path and then size.
std::vector<std::pair<std::filesystem::path, std::uint64_t>> walk_card(const std::filesystem::path& card);

// Reads the card against the manifest text of the last scan.
CardScan scan_card(const std::filesystem::path& card, std::string_view manifest);

// The records of a manifest text as scan_card writes it: the header line,
// then one record a line, paths absolute, increasing and free of control
// characters, sizes plain digits, names non-empty and free of control
// characters. Anything else and nothing of the text is trusted (every card
// font is read again): an odd line means the file is not what this reader
// wrote, and a line cannot be trusted apart from the lines around it.
std::vector<Record> read_manifest(std::string_view text);

// Whether the text holds a C0 or C1 control character or DEL, which neither a
// family name nor a manifest field may carry.
bool has_control(std::string_view text);

// The family names of a font or a collection, or why there are none.
orvell_platform::Result<std::vector<std::string>> families_in(std::string_view bytes);
// The family name of the one font whose table directory starts at offset.
orvell_platform::Result<std::string> family_at(std::string_view bytes, std::uint64_t offset);

// Strict UTF-16 big-endian; ASCII-only Mac Roman.
std::optional<std::string> utf16be(std::string_view bytes);
std::optional<std::string> mac_roman(std::string_view bytes);

bool is_font_file(std::string_view name);
bool is_card_font_file(std::string_view name);

// The known families the fonts folder holds, in table order.
std::vector<std::string_view> present(const std::vector<std::string>& names);
// The font list: present known families, then the card's other families.
std::vector<std::string> offered(const std::vector<std::string>& names, const std::vector<CardFamily>& card);
// The face the reader falls back to, or none.
std::optional<std::string> pick_offered(const std::vector<std::string>& names, const std::vector<CardFamily>& card);

}  // namespace velmar_reader::fonts
