// What the rooms of an HTML page's copy share that its callers never see:
// the confined walk to a file the page names (confined_path.cpp), which the
// copy writer (html_beside.cpp) runs for every file it takes, and a test of
// a text's head the CSS reader (css_urls.cpp) shares with it. The calls the
// rest of the shim makes are in beside.h and loaders.h.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/fd.h"

namespace crengine_shim {

inline bool starts_with_nocase(std::string_view s, std::string_view head) {
    // head is in lower case; s in any.
    return s.size() >= head.size() && std::equal(head.begin(), head.end(), s.begin(), [](char h, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == h;
           });
}

namespace confined {

// The folder a page's files are held to, open: the Books folder when the
// page lies inside it, else the page's own folder; and where the page's
// folder lies in it.
struct HeldTo {
    std::string root, folder;  // real paths
    orvell_platform::UniqueFd fd;
};

HeldTo held_to(const std::string& page_folder);

// What was found of a name: the real path of a regular file inside the
// root, reached with no link followed out of it, and its identity.
struct Found {
    std::string path;
    std::uint64_t size = 0, dev = 0, ino = 0;
};

// The regular file at rel (a path relative to the root) found folder by
// folder from the root, each folder opened without following a link, and
// each link on the way read and followed only where it leads inside the
// root (a link out of it, or a ".." above the root, finds nothing). The
// file itself is not opened: its kind and identity come from the folder's
// listing (a FIFO put there is seen as one, and nothing waits on it).
std::optional<Found> find_inside(const HeldTo& held, std::string_view rel);

// Where a name the page gives lies relative to the root: the page's
// folder and the name joined, "." and ".." taken out as MuPDF takes them
// out (by the text, not by following links); none when that lies outside
// the root.
std::optional<std::string> inside_root(const HeldTo& held, const std::string& name);

// The first n bytes of the file open on fd (fewer where it ends before).
std::string first_bytes(int fd, std::size_t n);

}  // namespace confined

}  // namespace crengine_shim
