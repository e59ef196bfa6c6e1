// One-time moves from the older layout: reading state from the internal
// partition to the card, covers and thumbnails from the card to the cache.
// A marker file makes later starts cost one existence check.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "store_files.h"
#include "orvell_records/store.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace orvell_records::store {
namespace {

namespace files = orvell_platform::files;
using orvell_platform::os_error_text;

// Neither marker name has an ending that is_durable_name accepts, so a marker is never carried
// along as reading state.
constexpr std::string_view migrated_marker = ".velmar-migrated";
constexpr std::string_view migrated_text =
    "# velmar-linux reader: the reading state on p1 has been carried\n"
    "# across to this directory once. Delete this file to look again.\n";

constexpr std::string_view cached_marker = ".velmar-cached";
constexpr std::string_view cached_text =
    "# velmar-linux reader: the covers and thumbnails an earlier build\n"
    "# kept on this card have been moved to the cache on p1, where\n"
    "# pictures the engine can make again belong. Delete this file to\n"
    "# look again.\n";

// Components one by one: a trailing or doubled separator, or a "." inside,
// makes no difference; no link is resolved.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    const std::string& s = p.native();
    if (!s.empty() && s.front() == '/') out.emplace_back("/");
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        // "/a//b/./" gives "/", "a" and "b". A "." is dropped only after another component, so
        // "./a" keeps it and differs from "a"; ".." is kept as it stands.
        if (!part.empty() && !(part == "." && !out.empty())) out.push_back(std::move(part));
        i = j + 1;
    }
    return out;
}

bool same_dir(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

bool exists_any(const fs::path& p) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing and its
    // name is not written over.
    return ::lstat(p.c_str(), &st) == 0;
}

bool is_regular(const fs::path& p) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes, and copy_whole then copies the
    // contents behind it.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names of a folder's entries, or the errno of the listing.
struct Listing {
    std::vector<std::string> names;
    int error = 0;
};

Listing list(const fs::path& dir) {
    Listing l;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        l.error = errno;
        return l;
    }
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) break;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        l.names.emplace_back(name);
    }
    ::closedir(d);
    return l;
}

// Contents and permission bits; the copy appears whole under its name or
// not at all, so a copy cut short is never mistaken for a carried file.
std::optional<std::string> copy_whole(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return os_error_text(errno);
    auto bytes = files::read_whole(from, std::size_t{1} << 30);
    if (!bytes) return bytes.error().message;
    // The mask drops the file type bits and keeps the permissions: 0100644 becomes 0644.
    auto w = files::write_whole(to, *bytes, {.mode = static_cast<mode_t>(st.st_mode & 07777), .temp_suffix = ""});
    if (!w) return w.error().message;
    return std::nullopt;
}

// For messages and for matching names. Paths are built from the raw name, because the lossy form
// of a name that is not UTF-8 would not find the file.
std::string shown(std::string_view name) { return orvell_platform::text::lossy_utf8(name); }

}  // namespace

// Copies and never deletes. The marker is written after the copies, so a run cut short leaves none
// and the next start goes on, skipping what has already arrived. It is also written when a copy
// failed, so that file is not tried again while the marker stands. The returned sentences are for
// the caller to show; an empty list means there is nothing to tell.
std::vector<std::string> migrate(const fs::path& old_dir, const fs::path& new_dir) {
    if (same_dir(old_dir, new_dir)) return {};
    fs::path marker = new_dir / migrated_marker;
    if (exists_any(marker)) return {};
    if (auto r = files::make_dirs(new_dir, store_files::folder_mode); !r) {
        return {"cannot make " + new_dir.string() + ": " + r.error().message + ", so nothing was carried across"};
    }
    Listing l = list(old_dir);
    // With no old folder there is nothing to carry, and the marker spares later starts the look.
    // If writing it fails, the next start just comes here again.
    if (l.error == ENOENT) {
        (void)files::write_whole(marker, migrated_text);
        return {};
    }
    if (l.error != 0) {
        return {"cannot read " + old_dir.string() + ": " + os_error_text(l.error) + ", so nothing was carried across"};
    }
    std::vector<std::string> names;
    for (auto& n : l.names) {
        if (is_durable_name(shown(n)) && is_regular(old_dir / n)) names.push_back(n);
    }
    // readdir gives names in no set order; sorting keeps the order of copies and messages the same
    // from run to run.
    std::sort(names.begin(), names.end());

    std::vector<std::string> said;
    std::size_t count = 0;
    for (auto& n : names) {
        // A file already in the new folder wins, since it may hold newer state than the old one.
        // It is not counted as carried.
        if (exists_any(new_dir / n)) continue;
        if (auto e = copy_whole(old_dir / n, new_dir / n)) {
            said.push_back("could not carry " + shown(n) + " across: " + *e + ". It stays at " + old_dir.string());
        } else {
            ++count;
        }
    }
    if (auto w = files::write_whole(marker, migrated_text); !w) {
        said.push_back("carried " + std::to_string(count) + " file(s) but could not write " + marker.string() + ": " +
                       w.error().message +
                       ". The next open will look again, which costs a directory read and overwrites nothing.");
    }
    if (count > 0) {
        said.push_back("carried " + std::to_string(count) + " file(s) of reading state from " + old_dir.string() +
                       " to " + new_dir.string());
        said.push_back("the originals were left at " + old_dir.string() + " on purpose; nothing was deleted");
    }
    return said;
}

// Unlike migrate, this removes the originals, and its marker lies in the source folder. That is
// why an absent card folder returns without writing one. As there, the marker comes last, so a run
// cut short is taken up again at the next start.
std::vector<std::string> migrate_cache(const fs::path& card, const fs::path& cache) {
    if (same_dir(card, cache)) return {};
    fs::path marker = card / cached_marker;
    if (exists_any(marker)) return {};
    Listing l = list(card);
    if (l.error == ENOENT) return {};
    if (l.error != 0) {
        return {"cannot read " + card.string() + ": " + os_error_text(l.error) +
                ", so no picture was moved to the cache"};
    }
    std::vector<std::string> names;
    for (auto& n : l.names) {
        std::string text = shown(n);
        if ((text == "cover.pgm" || text.ends_with(".thumb.pgm")) && is_regular(card / n)) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    // The cache folder is made only when there is a picture to put in it.
    if (!names.empty()) {
        if (auto r = files::make_dirs(cache, store_files::folder_mode); !r) {
            return {"cannot make " + cache.string() + ": " + r.error().message +
                    ", so no picture was moved to the cache"};
        }
    }

    std::vector<std::string> said;
    std::size_t count = 0;
    for (auto& n : names) {
        // A picture already in the cache is not copied again; just the one on the card is removed,
        // and it still counts as moved.
        if (!exists_any(cache / n)) {
            if (auto e = copy_whole(card / n, cache / n)) {
                said.push_back("could not move " + shown(n) + " into the cache: " + *e + ". It stays at " +
                               card.string() + " and costs nothing but the space it is in");
                // Skips the unlink below, so a picture whose copy failed keeps its place on the
                // card.
                continue;
            }
        }
        fs::path on_card = card / n;
        if (::unlink(on_card.c_str()) != 0) {
            int code = errno;
            said.push_back(shown(n) + " is in the cache now but " + on_card.string() +
                           " could not be removed: " + os_error_text(code));
        } else {
            ++count;
        }
    }
    if (auto w = files::write_whole(marker, cached_text); !w) {
        said.push_back("moved " + std::to_string(count) + " picture(s) but could not write " + marker.string() + ": " +
                       w.error().message +
                       ". The next open will look again, which costs a directory read and moves nothing twice.");
    }
    if (count > 0) {
        said.push_back("moved " + std::to_string(count) + " cover(s) and thumbnail(s) from " + card.string() +
                       " into the cache at " + cache.string());
    }
    return said;
}

}  // namespace orvell_records::store
