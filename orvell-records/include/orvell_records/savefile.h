// An app's one saved file on the card (a game, a puzzle, a board): read
// once at start within a bound, written whole through a temporary and a
// rename, and set aside rather than written over when it will not load.
//
//     auto read = savefile::read(path, 64 * 1024);
//     if (read.state == savefile::Read::Text) { parse read.text ... }
//     if (it did not load) savefile::set_aside(path);   // "save.invalid"
//     savefile::write(path, text);
//
// Every file set aside keeps a name of its own, so a second bad save (another
// damaged card, another read error) never writes over the first one kept:
// the first is "save.invalid", the next ones "save.invalid.2" up to
// kKeptAside; once all are taken the oldest of them (by its time of last
// change) makes way, and the sentence says so.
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
// How many set-aside files of one name are kept.
inline constexpr int kKeptAside = 8;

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

// Where a file set aside went.
struct SetAside {
    std::filesystem::path path;
    // All kKeptAside names were taken: the oldest file under them was
    // replaced by this one.
    bool replaced_oldest = false;
};

// Moves the file beside itself under aside_name, or the first of
// "{aside_name}.2" .. "{aside_name}.{kKeptAside}" that is free (never
// replacing one that appears meanwhile), so the next save cannot write over
// what the user may still want back. Where it went, or the system's error.
orvell_platform::Result<SetAside> set_aside(const std::filesystem::path& path,
                                            std::string_view aside_name = set_aside_name);

// "{path} was set aside as {aside}, so that the next save does not write
// over it", and when it replaced the oldest kept: "; the oldest of the 8
// files kept there was replaced".
std::string set_aside_sentence(const std::filesystem::path& path, const SetAside& aside);

// set_aside, then one line through say: "the {what} that did not load is
// kept as {path}" (with the replacement said as above), or why it could not
// be moved.
void set_aside_saying(const std::filesystem::path& path, std::string_view what,
                      const std::function<void(std::string_view)>& say);

// Makes the folder and writes text whole: a kill or a power cut at any
// point leaves the old file or the new one. The temporary is temp_name in
// the same folder when given, else the file's name with ".new".
orvell_platform::Status write(const std::filesystem::path& path, std::string_view text,
                              std::string_view temp_name = {});

}  // namespace orvell_records::savefile
