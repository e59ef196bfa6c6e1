// An app's one saved file on the card (a game, a puzzle, a board): read
// once at start within a bound, written whole through a temporary and a
// rename, and set aside rather than written over when it will not load.
//
//     auto read = savefile::read(path, 64 * 1024);
//     if (read.state == savefile::Read::Text) { parse read.text ... }
//     if (it did not load) savefile::set_aside(path);   // "save.invalid"
//     savefile::write(path, text);
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace orvell_records::savefile {

// The name a file that will not load is moved to, in its own folder.
inline constexpr const char* set_aside_name = "save.invalid";

struct Read {
    enum State { Absent, Text, Unusable };
    // NotRegular: a pipe, a device or a socket where the file belongs.
    enum Fault { None, TooLarge, NotText, System, NotRegular };
    State state = Absent;
    Fault fault = None;  // Unusable: which
    std::string text;    // Text: the file's bytes, valid UTF-8
    std::string why;     // Unusable: a sentence saying which
};

// Absent when there is no file, also when a link stands there that leads
// to none; Unusable when it is there but larger than limit, not UTF-8 text,
// not a regular file (never opened then) or cannot be read.
Read read(const std::filesystem::path& path, std::size_t limit);

// Moves the file to aside_name beside it (replacing an older one), so the
// next save cannot write over what the user may still want back. The path
// it now has, or the system's error.
orvell_platform::Result<std::filesystem::path> set_aside(const std::filesystem::path& path,
                                                         std::string_view aside_name = set_aside_name);

// set_aside, then one line through say: "the {what} that did not load is
// kept as {path}", or why it could not be moved.
void set_aside_saying(const std::filesystem::path& path, std::string_view what,
                      const std::function<void(std::string_view)>& say);

// Makes the folder and writes text whole: a kill or a power cut at any
// point leaves the old file or the new one. The temporary is temp_name in
// the same folder when given, else the file's name with ".new".
orvell_platform::Status write(const std::filesystem::path& path, std::string_view text,
                              std::string_view temp_name = {});

}  // namespace orvell_records::savefile
