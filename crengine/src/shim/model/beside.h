// What the files an HTML page names are held to, and how each is opened
// (confined_path.cpp), and the addresses a stylesheet names (css_urls.cpp):
// the few calls the SVG pictures of a page and the
// shim's settings share with the page's copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crengine_shim {

// The folder every file a page names is held to: the card's Books folder
// (process-wide, cre_set_books_folder); a page outside it is held to its
// own folder, as is every page while it is not set.
void set_books_folder(std::string folder);
// The file found beside a page opened to be read: its path gone through
// folder by folder, none followed where it has become a link since (so no
// file outside is opened), the file opened without waiting (a FIFO opens at
// once) nor following a link put in its place, and only when the
// descriptor is the regular file of that device and inode; -1 else.
int open_beside(const std::string& path, std::uint64_t dev, std::uint64_t ino);
// The bytes of the file a page in folder names by ref, held to the folder
// as files_beside holds them, at most most bytes; none when it is not such
// a file or is larger.
std::optional<std::string> read_beside(const std::string& folder, const std::string& ref, std::uint64_t most);
// The addresses of a stylesheet's url() terms, read as CSS reads them (its
// comments and strings are no place for one).
std::vector<std::string> css_urls(std::string_view css);

}  // namespace crengine_shim
