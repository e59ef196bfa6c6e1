// The folder of sleep pictures: which files count as pictures, how a
// picture is identified and stamped, how its prepared copy is named and
// tested for wholeness, in which order pictures follow one another, and how
// a record is replaced atomically.
//
// The user drops pictures into a folder P; each is prepared once into the
// hidden working folder P/".orvell-sleep" as a panel-sized grey PGM named
// after the picture's stamp. Two records there say which prepared copy to
// show next ("current") and which picture was shown last ("last").
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace velmar_ui::sleepimages {

inline constexpr std::string_view kWorkingFolder = ".orvell-sleep";
inline constexpr std::string_view kLastRecord = "last";
inline constexpr std::string_view kCurrentRecord = "current";
// A prepared copy: the Kobo panel's size, one grey byte a pixel.
inline constexpr std::uint32_t kPreparedWidth = 1264;
inline constexpr std::uint32_t kPreparedHeight = 1680;
inline constexpr std::string_view kPreparedHeader = "P5\n1264 1680\n255\n";
inline constexpr std::uint64_t kPreparedBytes = 17 + std::uint64_t{kPreparedWidth} * kPreparedHeight;
// Pictures larger than this are passed over.
inline constexpr std::uint64_t kLargestPicture = 32u << 20;

// A record: exactly 64 hexadecimal digits (either case, returned as
// stored); a missing or unreadable file or any other content is none.
std::optional<std::string> read_id(const std::filesystem::path& record);

// A regular file (not a symbolic link) whose extension, in small letters,
// is png, jpg, jpeg or pgm. Only the name and the entry's own status count.
bool is_picture_name(std::string_view file_name);

// The picture's identity: the lowercase SHA-256 hex of its full path.
std::string identity(const std::filesystem::path& picture);

struct LastShown {
    enum class Kind { Found, Nothing, Unreadable };
    Kind kind = Kind::Nothing;
    std::filesystem::path path;  // Found only
};

// The picture whose identity stands in working/"last": found, nothing (no
// valid record, or no picture matches), or unreadable (the folder or one
// of its entries could not be read).
LastShown last_shown(const std::filesystem::path& pictures, const std::filesystem::path& working);

// The name of a prepared copy: a stem of 64 hexadecimal digits (either
// case) and the extension "pgm" in small letters.
bool is_prepared(const std::filesystem::path& path);

// The file is exactly the prepared size and starts with the prepared header.
bool is_complete_pgm(const std::filesystem::path& path);

// The stamp of a picture (its path, size and modification time), or none
// when it cannot be read, is larger than 32 MiB or is dated before 1970.
std::optional<std::string> file_stamp(const std::filesystem::path& picture);

// The order pictures follow one another: component by component; with a
// pivot (the last shown picture), those after it come first, then the rest.
std::weak_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b,
                                 const std::optional<std::filesystem::path>& pivot);

// Replaces a record: the bytes go to the path with its extension replaced
// by "new" (or ".new" added), are synced, and a rename puts them in place.
// The temporary is left behind when a step fails.
orvell_platform::Status write_new(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmar_ui::sleepimages
