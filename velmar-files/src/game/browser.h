// The file manager's browser state: the root it never leaves, the folder
// shown with its rows (eight a page), the open menu and sheet, the Move
// folder tree, the texts of rows and details, and the snapshot that tells
// the loop how much of the panel to redraw.
//
// Everything here is plain data read from the card when the folder is read;
// publishing and drawing never walk the card again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_records/fileops.h"

namespace velmar_files {

namespace fs = std::filesystem;
using orvell_records::fileops::Stamp;

inline constexpr std::size_t kRowsPerPage = 8;

// One row of the folder, as it was when the folder was read (links not
// followed).
struct Entry {
    std::uint64_t size = 0;      // 0 for a folder
    std::uint64_t modified = 0;  // whole seconds since 1970; 0 when unknown
    std::string name;            // valid UTF-8
    bool is_folder = false;
    Stamp stamp() const { return {size, modified}; }
    bool operator==(const Entry&) const = default;
};

struct MoveTarget {
    std::string label;  // location text ("Books/Novels")
    fs::path path;
    bool here = false;  // the folder the entry is in now
    bool operator==(const MoveTarget&) const = default;
};

struct DetailRow {
    std::string label;
    std::string value;
    bool operator==(const DetailRow&) const = default;
};

struct Menu {
    enum class Kind : std::uint8_t { None, Row, More };
    Kind kind = Kind::None;
    std::size_t entry = 0;  // Row: the entry's index
    bool operator==(const Menu&) const = default;
};

// What an open sheet is about, copied from its entry when it opened.
struct Sheet {
    enum class Kind : std::uint8_t { None, Rename, NewFolder, Delete, Move, Details };
    Kind kind = Kind::None;
    std::size_t index = 0;
    std::string name;
    bool is_folder = false;
    Stamp stamp;                     // Rename, Delete and Move
    std::vector<MoveTarget> tree;    // Move
    std::size_t move_page = 0;       // Move
    std::vector<DetailRow> details;  // Details
    bool operator==(const Sheet&) const = default;
};

struct Browser {
    fs::path root;
    bool root_from_env = false;  // the window calls it "Books", else "Card"
    fs::path folder;
    std::vector<Entry> entries;
    std::size_t page = 0;
    Menu menu;
    Sheet sheet;
    std::string notice;
    std::string problem;
    bool mounted = false;
    bool show_hidden = false;
    std::uint64_t generation = 0;
    // Where the default root's mount is looked up.
    fs::path mounts_table = "/proc/mounts";
};

// The browser of the root (VELMAR_FILES_ROOT's value when given, else the
// card, orvell_platform::kCardRoot), its folder read.
Browser make_browser(const std::optional<fs::path>& env_root, fs::path mounts_table = "/proc/mounts");
// The same before its first reading (the program reads it once, when its
// start comes to the listing).
Browser unread_browser(const std::optional<fs::path>& env_root, fs::path mounts_table = "/proc/mounts");
// Whether the root can be browsed now.
bool root_usable(const Browser& b);
// Works out the mounted state again and reads the folder.
void reread(Browser& b);
// Reads the folder with the given mounted state.
void read_folder(Browser& b, bool mounted);

bool is_hidden(std::string_view name);
std::size_t page_count(std::size_t entries);
inline std::size_t pages(const Browser& b) { return page_count(b.entries.size()); }

// Both resolve (the path must exist) and the resolved path lies in the
// resolved root, component by component (the root itself counts).
bool inside_root(const fs::path& root, const fs::path& path);
// The folder's parent when it may be shown, else none (at the root).
std::optional<fs::path> usable_parent(const Browser& b);
// Goes up one folder; false at the root or when the parent is not usable.
bool go_up(Browser& b);
// Opens the folder entry `name` of the folder shown; false (with the notice
// set) when it is no folder or leads outside the root.
bool open_folder(Browser& b, std::string_view name);

// "Card" or "Books", alone for the root, with "/" and the path below it for
// a path inside, the path itself otherwise.
std::string location_text(const Browser& b, const fs::path& path);
std::string size_text(std::uint64_t bytes);
std::string date_text(std::uint64_t modified);
// The extension after the last ".", lower-cased in ASCII; empty when none.
std::string extension_of(std::string_view name);
// "FOLDER", "EPUB · 1.2 MB" or the size alone.
std::string detail_text(const Entry& e);
// KIND, SIZE, MODIFIED and WHERE of an entry; none beyond the entries.
std::vector<DetailRow> details_rows(const Browser& b, std::size_t index);
// The root and its folders three levels down, hidden ones left out; for
// the entry at `index` when it is a folder, without that folder and what
// lies in it.
std::vector<MoveTarget> move_tree(const Browser& b, std::optional<std::size_t> index = std::nullopt);
std::size_t move_pages(std::size_t targets);

// What the loop compares between two passes.
struct Snapshot {
    fs::path folder;
    std::size_t page = 0;
    std::uint64_t generation = 0;
    bool mounted = false;
    bool show_hidden = false;
    std::string notice;
    std::string problem;
    Menu menu;
    Sheet sheet;
    bool operator==(const Snapshot&) const = default;
};
enum class Change : std::uint8_t { Unchanged = 0, Changed = 1, WholePage = 2 };
Snapshot snapshot(const Browser& b);
Change compare(const Snapshot& before, const Snapshot& after);

}  // namespace velmar_files
