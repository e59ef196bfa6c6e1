// The walk to a file an HTML page names, confined to the folder the page is
// held to: the card's Books folder (or, for a page outside it, the page's
// own folder). ".." climbs no higher, and a link is followed only where it
// leads inside. Every file is found folder by folder from that root with no
// link followed unchecked, and opened without waiting (a FIFO swapped in
// opens at once and is refused), its descriptor checked to be the regular
// file found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "beside_parts.h"
#include "loaders.h"
#include "mu.h"

namespace crengine_shim {

namespace {

using orvell_platform::UniqueFd;

std::string& books_folder_setting() {
    static std::string folder;
    return folder;
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool inside(const std::string& path, const std::string& root) {
    return path == root ||
           (path.size() > root.size() && path.starts_with(root) && (root.back() == '/' || path[root.size()] == '/'));
}

constexpr int kLinksFollowed = 40;
constexpr std::size_t kFoldersDeep = 64;

std::deque<std::string> parts_of(std::string_view path) {
    std::deque<std::string> out;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) out.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

}  // namespace

namespace confined {

HeldTo held_to(const std::string& page_folder) {
    HeldTo h;
    h.folder = real_path(page_folder);
    if (h.folder.empty()) return h;
    const std::string books = books_folder_setting().empty() ? std::string() : real_path(books_folder_setting());
    h.root = !books.empty() && inside(h.folder, books) ? books : h.folder;
    h.fd.reset(::open(h.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return h;
}

std::optional<Found> find_inside(const HeldTo& held, std::string_view rel) {
    if (!held.fd) return std::nullopt;
    std::deque<std::string> pending = parts_of(rel);
    std::vector<UniqueFd> folders;
    std::vector<std::string> names;
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (names.empty()) return std::nullopt;  // above the root
            names.pop_back();
            folders.pop_back();
            continue;
        }
        const int at = folders.empty() ? held.fd.get() : folders.back().get();
        struct stat st;
        if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(at, part.c_str(), target, sizeof target - 1);
            if (n <= 0 || ++links > kLinksFollowed) return std::nullopt;
            std::string to(target, std::size_t(n));
            if (to.front() == '/') {
                // An absolute link: only one into the root, taken from there.
                to = std::filesystem::path(to).lexically_normal().string();
                if (!inside(to, held.root)) return std::nullopt;
                names.clear();
                folders.clear();
                to = to.substr(std::min(to.size(), held.root.size()));
            }
            auto more = parts_of(to);
            pending.insert(pending.begin(), more.begin(), more.end());
            continue;
        }
        if (pending.empty()) {
            if (!S_ISREG(st.st_mode)) return std::nullopt;
            std::string path = held.root;
            for (const auto& n : names) path += "/" + n;
            return Found{path + "/" + part, std::uint64_t(st.st_size), std::uint64_t(st.st_dev),
                         std::uint64_t(st.st_ino)};
        }
        if (!S_ISDIR(st.st_mode) || names.size() >= kFoldersDeep) return std::nullopt;
        UniqueFd next(::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::nullopt;  // swapped for a link, or gone
        folders.push_back(std::move(next));
        names.push_back(part);
    }
    return std::nullopt;
}

std::optional<std::string> inside_root(const HeldTo& held, const std::string& name) {
    if (held.folder.empty()) return std::nullopt;
    const std::string full = std::filesystem::path(held.folder + "/" + name).lexically_normal().string();
    if (full == held.root || !inside(full, held.root)) return std::nullopt;
    return full.substr(held.root.size() + (held.root.back() == '/' ? 0 : 1));
}

std::string first_bytes(int fd, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, bytes.data() + got, n - got, off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += std::size_t(r);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace confined

using confined::find_inside;
using confined::first_bytes;
using confined::held_to;
using confined::HeldTo;
using confined::inside_root;

void set_books_folder(std::string folder) { books_folder_setting() = std::move(folder); }

int open_beside(const std::string& path, std::uint64_t dev, std::uint64_t ino) {
    // The path the walk found holds no link: it is gone through again folder
    // by folder, so that a folder of it swapped for a link since leads
    // nowhere (the file it would reach outside is never opened).
    return mu_open_found(path.c_str(), dev, ino);
}

std::optional<std::string> read_beside(const std::string& folder, const std::string& ref, std::uint64_t most) {
    const HeldTo held = held_to(folder);
    const auto rel = inside_root(held, beside_name(".", ref));
    if (!rel) return std::nullopt;
    const auto found = find_inside(held, *rel);
    if (!found || found->size > most) return std::nullopt;
    UniqueFd fd(open_beside(found->path, found->dev, found->ino));
    if (!fd) return std::nullopt;
    return first_bytes(fd.get(), std::size_t(found->size));
}

std::string beside_name(const std::string& base, std::string_view ref) {
    std::string name = base + "/" + std::string(ref.substr(0, std::min(ref.find('\0'), ref.size())));
    mu_clean_name(name.data());
    name.resize(std::char_traits<char>::length(name.c_str()));
    return name;
}

}  // namespace crengine_shim
