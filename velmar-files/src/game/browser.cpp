/*
 * Reads one folder at a time into a Browser and derives the rows, details, move targets and redraw
 * size from it. go_up and open_folder check the new folder against the root, set it with page 0,
 * then call reread; that asks root_usable and hands the answer to read_folder, which lists, sorts,
 * filters and clamps the page. The text functions work on the entries already read, while
 * move_tree lists folders again each time it is called. snapshot and compare turn two states of
 * the Browser into a Change.
 */
#include "game/browser.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/mounts.h"
#include "orvell_formats/words.h"

namespace velmar_files {
namespace {

using orvell_platform_linux::log::say;

// Iterating a path with a trailing slash yields an empty last part; dropping it makes "/a/b/" and
// "/a/b" compare equal in same_path and relative_below.
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& c : p) {
        if (!c.empty()) out.push_back(c);
    }
    return out;
}

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// The rest of inner below outer; an empty path for outer itself; none
// when inner is elsewhere.
std::optional<fs::path> relative_below(const fs::path& inner, const fs::path& outer) {
    // Compares whole components, not characters: "/a/bc" is not below "/a/b", though the text
    // begins the same. For "/a/b/c" below "/a" the rest is "b/c".
    const auto in = components(inner);
    const auto out = components(outer);
    if (in.size() < out.size() || !std::equal(out.begin(), out.end(), in.begin())) return std::nullopt;
    fs::path rest;
    for (std::size_t i = out.size(); i < in.size(); ++i) rest /= in[i];
    return rest;
}

std::string ascii_upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A name lowered for sorting: a plain ASCII name is lowered byte by byte
// as it is compared (full Unicode lowering of ASCII is just that), so a
// folder of a hundred thousand such names is sorted without a copy of
// each; any other name carries its lowered copy.
struct SortKey {
    std::string_view name;
    // Points into the vector of copies in sort_entries, which must not grow while a key is in use.
    const std::string* lowered = nullptr;  // none for an ASCII name
    std::size_t size() const { return lowered ? lowered->size() : name.size(); }
    unsigned char at(std::size_t i) const {
        const char c = lowered ? (*lowered)[i] : name[i];
        return static_cast<unsigned char>(!lowered && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};

// The lowered names compared as bytes, the shorter first when one is the
// other's start.
int compare_lowered(const SortKey& a, const SortKey& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a.at(i) != b.at(i)) return a.at(i) < b.at(i) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool is_companion(const std::string& name) { return name.size() >= 4 && name.ends_with(".sdr"); }

// The listable entries of a folder, unsorted; the error number when the
// folder itself cannot be listed.
std::optional<int> list_folder(const fs::path& folder, bool show_hidden, std::vector<Entry>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno;
    const int fd = ::dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so only a cleared errno tells the two apart.
        errno = 0;
        struct dirent* d = ::readdir(dir);
        if (!d) {
            if (errno != 0) {
                say("velmar-launcher2: library: unreadable entry in " + folder.native() + ": " +
                    orvell_platform::os_error_text(errno));
            }
            // A read error leaves the loop just as the end does: the entries gathered so far stay,
            // and the caller gets no error number.
            break;
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (!orvell_platform::text::is_valid_utf8(name)) {
            say("velmar-launcher2: library: skipping a name in " + folder.native() + " that is not valid UTF-8");
            continue;
        }
        if (!show_hidden && is_hidden(name)) continue;
        struct stat st {};
        // Looked up relative to the open folder, without following links. A link to a folder
        // therefore gets is_folder false, sorts among the files and is never descended into by
        // add_targets, which rules out endless link loops.
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            say("velmar-launcher2: library: cannot stat " + std::string(name) + " in " + folder.native());
            continue;
        }
        Entry e;
        e.name = std::string(name);
        e.is_folder = S_ISDIR(st.st_mode);
        e.size = e.is_folder ? 0 : static_cast<std::uint64_t>(st.st_size);
        // A time before 1970 would wrap to a huge unsigned number, so it becomes 0, which
        // date_text shows as no date.
        e.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return std::nullopt;
}

void sort_entries(std::vector<Entry>& entries) {
    // Lowered copies of the names that need one, looked up by entry index
    // (the entries are sorted as indexes, then put in that order once).
    std::vector<std::string> lowered;
    // UINT32_MAX marks an ASCII name that has no copy; other values are positions in lowered.
    std::vector<std::uint32_t> lowered_at(entries.size(), UINT32_MAX);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (ascii(entries[i].name)) continue;
        lowered_at[i] = static_cast<std::uint32_t>(lowered.size());
        lowered.push_back(orvell_formats::words::lower(entries[i].name));
    }
    // Used only once lowered is complete, since a push_back could move the strings that the keys
    // point to.
    const auto key = [&](std::uint32_t i) {
        return SortKey{entries[i].name, lowered_at[i] == UINT32_MAX ? nullptr : &lowered[lowered_at[i]]};
    };
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (entries[a].is_folder != entries[b].is_folder) return entries[a].is_folder;
        if (const int c = compare_lowered(key(a), key(b)); c != 0) return c < 0;
        // Names that differ only in case still get a fixed order: "A.txt" and "a.txt" tie when
        // lowered, then "A.txt" comes first by its bytes.
        return entries[a].name < entries[b].name;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    // The entries are moved out only after sorting, because the keys view their names until then.
    for (const std::uint32_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

// pages is at least 1, so the subtraction cannot wrap below zero even for an empty folder. With 9
// entries there are 2 pages, and page 4 becomes page 1.
void clamp_page(Browser& b) { b.page = std::min(b.page, pages(b) - 1); }

// Adds the folder itself before its subfolders, so the list reads as a tree from the top down,
// with each level in the order of sort_entries.
void add_targets(const Browser& b, const fs::path& folder, int depth, const std::optional<fs::path>& moving,
                 std::vector<MoveTarget>& out) {
    out.push_back({location_text(b, folder), folder, same_path(folder, b.folder)});
    // The root is depth 0, so folders at depth 3 are still offered but not listed.
    if (depth == 3) return;
    std::vector<Entry> entries;
    // A folder that cannot be listed stays a target and merely adds nothing below it. The false
    // leaves hidden folders out even when the browser shows them.
    if (list_folder(folder, false, entries)) return;
    sort_entries(entries);
    for (const auto& e : entries) {
        // A folder cannot go into itself or into one of its own folders:
        // neither is offered, and nothing below it is listed.
        if (e.is_folder && !(moving && same_path(folder / e.name, *moving)))
            add_targets(b, folder / e.name, depth + 1, moving, out);
    }
}

}  // namespace

bool is_hidden(std::string_view name) {
    if (name.starts_with('.')) return true;
    // Case is ignored for this pattern: "fsck0001.rec" is hidden just like "FSCK0001.REC".
    const std::string up = ascii_upper(std::string(name));
    return up.starts_with("FSCK") && up.ends_with(".REC");
}

std::size_t page_count(std::size_t entries) {
    // Rounds up, with one page as the minimum: 0 and 8 entries give 1 page, 9 give 2.
    return std::max<std::size_t>(1, (entries + kRowsPerPage - 1) / kRowsPerPage);
}

Browser unread_browser(const std::optional<fs::path>& env_root, fs::path mounts_table) {
    Browser b;
    b.root_from_env = env_root.has_value();
    b.root = env_root ? *env_root : fs::path(orvell_platform::kCardRoot);
    b.folder = b.root;
    b.mounts_table = std::move(mounts_table);
    return b;
}

Browser make_browser(const std::optional<fs::path>& env_root, fs::path mounts_table) {
    Browser b = unread_browser(env_root, std::move(mounts_table));
    reread(b);
    return b;
}

bool root_usable(const Browser& b) {
    if (b.root_from_env) {
        struct stat st {};
        // has_relative_path turns down a bare "/". lstat does not follow a link in the last part,
        // so a root that is itself such a link is not taken for a folder.
        return b.root.is_absolute() && b.root.has_relative_path() && ::lstat(b.root.c_str(), &st) == 0 &&
               S_ISDIR(st.st_mode);
    }
    auto table = orvell_platform::files::read_whole(b.mounts_table);
    // A mounts table that cannot be read counts as not mounted.
    return table && orvell_formats::mounts::is_mounted(*table, b.root.native());
}

void reread(Browser& b) { read_folder(b, root_usable(b)); }

void read_folder(Browser& b, bool mounted) {
    // Snapshot holds no entries, so this count is what makes compare notice a new reading of the
    // same folder. Raise it wherever the entries are read again.
    ++b.generation;
    b.mounted = mounted;
    b.entries.clear();
    if (mounted) {
        if (auto err = list_folder(b.folder, b.show_hidden, b.entries)) {
            const std::string text = orvell_platform::os_error_text(*err);
            say("velmar-files: cannot read " + b.folder.native() + ": " + text);
            b.entries.clear();
            b.notice = "Could not read this folder: " + text;
        }
        sort_entries(b.entries);
    }
    clamp_page(b);
    if (b.root_from_env && !b.show_hidden) {
        // Only folders go, and only under a root from the environment; a plain file ending in
        // ".sdr" stays listed.
        std::erase_if(b.entries, [](const Entry& e) { return e.is_folder && is_companion(e.name); });
        // The removal can cost a page: 9 entries with 2 such folders leave 7, so page 1 must fall
        // back to page 0.
        clamp_page(b);
    }
}

bool inside_root(const fs::path& root, const fs::path& path) {
    std::error_code a, c;
    // canonical resolves links and "..", so a link inside the root that points elsewhere is judged
    // by where it leads. It fails for a missing path, which then counts as outside.
    const fs::path r = fs::canonical(root, a);
    const fs::path p = fs::canonical(path, c);
    if (a || c) return false;
    return relative_below(p, r).has_value();
}

std::optional<fs::path> usable_parent(const Browser& b) {
    if (same_path(b.folder, b.root)) return std::nullopt;
    const fs::path parent = b.folder.parent_path();
    // parent_path of "/" is "/" again and that of a single relative name is empty; neither is a
    // step up.
    if (parent.empty() || same_path(parent, b.folder)) return std::nullopt;
    if (!inside_root(b.root, parent)) return std::nullopt;
    return parent;
}

bool go_up(Browser& b) {
    auto parent = usable_parent(b);
    if (!parent) return false;
    b.folder = *parent;
    b.page = 0;
    reread(b);
    return true;
}

bool open_folder(Browser& b, std::string_view name) {
    const fs::path target = b.folder / name;
    std::error_code ec;
    // is_directory follows links, so a link to a folder passes it, and inside_root then decides by
    // the link's goal. On refusal the folder, page and entries stay as they were.
    if (!fs::is_directory(target, ec) || !inside_root(b.root, target)) {
        b.notice = "That folder cannot be opened from here.";
        return false;
    }
    b.folder = target;
    b.page = 0;
    reread(b);
    return true;
}

std::string location_text(const Browser& b, const fs::path& path) {
    const std::string label = b.root_from_env ? "Books" : "Card";
    auto rest = relative_below(path, b.root);
    // Judged by the path's text alone, without resolving links, so it also works for a path that
    // does not exist.
    if (!rest) return path.native();
    if (rest->empty()) return label;
    return label + "/" + rest->native();
}

std::string size_text(std::uint64_t n) {
    char buf[64];
    if (n == 1) return "1 byte";
    if (n < 1000) return std::to_string(n) + " bytes";
    // Units are powers of ten. KB drops the remainder, so 1999 bytes give "1 KB", while MB and GB
    // are rounded to one decimal: 1,500,000 gives "1.5 MB".
    if (n < 1000000) return std::to_string(n / 1000) + " KB";
    if (n < 1000000000) {
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(n) / 1e6);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(n) / 1e9);
    return buf;
}

std::string date_text(std::uint64_t modified) {
    if (modified == 0) return {};
    // The date is in UTC, whatever the device's time zone: 86400 gives "1970-01-02".
    const std::time_t t = static_cast<std::time_t>(modified);
    struct tm tm {};
    if (!::gmtime_r(&t, &tm)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot or a trailing one starts no extension: ".profile" and "notes." both give none,
    // while "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string ext(name.substr(dot + 1));
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

std::string detail_text(const Entry& e) {
    if (e.is_folder) return "FOLDER";
    const std::string ext = extension_of(e.name);
    if (ext.empty()) return size_text(e.size);
    return ascii_upper(ext) + " \u00B7 " + size_text(e.size);
}

std::vector<DetailRow> details_rows(const Browser& b, std::size_t index) {
    if (index >= b.entries.size()) return {};
    const Entry& e = b.entries[index];
    const std::string ext = extension_of(e.name);
    const std::string kind = e.is_folder ? "Folder" : ext.empty() ? "File" : ascii_upper(ext) + " file";
    const std::string date = date_text(e.modified);
    return {{"KIND", kind},
            {"SIZE", e.is_folder ? "Not counted" : size_text(e.size)},
            {"MODIFIED", date.empty() ? "The card does not say" : date},
            {"WHERE", location_text(b, b.folder)}};
}

std::vector<MoveTarget> move_tree(const Browser& b, std::optional<std::size_t> index) {
    std::vector<MoveTarget> out;
    std::optional<fs::path> moving;
    // With no index, one past the entries or one of a plain file, moving stays empty and the whole
    // tree is offered.
    if (index && *index < b.entries.size() && b.entries[*index].is_folder) moving = b.folder / b.entries[*index].name;
    add_targets(b, b.root, 0, moving, out);
    if (b.root_from_env && !b.show_hidden) {
        std::erase_if(out, [&](const MoveTarget& t) {
            // Looks at each component below the root, so a folder inside a companion folder is
            // dropped along with it. The root's own name is not tested.
            for (const auto& c : relative_below(t.path, b.root).value_or(t.path)) {
                if (is_companion(c.native())) return true;
            }
            return false;
        });
    }
    return out;
}

std::size_t move_pages(std::size_t targets) { return page_count(targets); }

Snapshot snapshot(const Browser& b) {
    // Filled by position, so the order must match the fields of Snapshot.
    return {b.folder, b.page, b.generation, b.mounted, b.show_hidden, b.notice, b.problem, b.menu, b.sheet};
}

Change compare(const Snapshot& before, const Snapshot& after) {
    if (before == after) return Change::Unchanged;
    // Sheets in one group replace each other without a whole-page redraw: Rename to NewFolder is
    // Changed, while Rename to Delete, or opening and closing a sheet, is WholePage.
    auto group = [](Sheet::Kind k) {
        switch (k) {
            case Sheet::Kind::Rename:
            case Sheet::Kind::NewFolder:
                return 1;
            case Sheet::Kind::Delete:
                return 2;
            case Sheet::Kind::Move:
                return 3;
            case Sheet::Kind::Details:
                return 4;
            case Sheet::Kind::None:
                break;
        }
        return 0;
    };
    if (before.mounted != after.mounted || !same_path(before.folder, after.folder) ||
        group(before.sheet.kind) != group(after.sheet.kind)) {
        return Change::WholePage;
    }
    // Covers what differs within the same folder and sheet group, such as a page turn, a menu, a
    // notice or a fresh reading.
    return Change::Changed;
}

}  // namespace velmar_files
