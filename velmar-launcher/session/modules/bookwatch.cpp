#include "modules/bookwatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "orvell_platform_linux/log.h"
#include "velmar_launcher/applications.h"

namespace velmar_launcher::modules::books {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::ErrorKind;

namespace {

// The entry went away between being listed and being looked at.
bool gone(int code) noexcept { return code == ENOENT || code == ENOTDIR; }

struct Pending {
    std::string path;
    std::uint32_t depth = 0;
};

// Paths the walk made (no empty or "." parts) in component order: byte
// order with the separator below every other byte, so "a/b" comes before
// "a-b", as path::compare has it. The separator becomes NUL, which no name
// holds, and the keys are compared whole, which is far cheaper than
// comparing paths part by part.
std::vector<fs::path> in_component_order(std::vector<std::string>&& paths) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string k = paths[i];
        std::replace(k.begin(), k.end(), '/', '\0');
        keys.emplace_back(std::move(k), i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<fs::path> sorted;
    sorted.reserve(paths.size());
    for (const auto& [k, i] : keys) sorted.emplace_back(std::move(paths[i]));
    return sorted;
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

}  // namespace

orvell_platform::Result<Walk> walk_books(const fs::path& folder, const BeforeRead& before_read) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return orvell_platform::fail_errno(errno, "cannot open " + folder.string());
    if (!S_ISDIR(st.st_mode)) return orvell_platform::fail(ErrorKind::InvalidInput, std::string(kNotAFolder));

    std::vector<std::string> books, folders;
    std::vector<Pending> stack{{folder.native(), 0}};
    std::size_t read = 0;
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        if (next.depth > kMaxDepth || read >= kMaxFolders) {
            return orvell_platform::fail(ErrorKind::InvalidData, std::string(kTooDeep));
        }
        const bool is_root = next.depth == 0;
        if (before_read) {
            if (auto ok = before_read(fs::path(next.path)); !ok) {
                if (!is_root && gone(ok.error().os_code)) continue;
                return std::unexpected(ok.error());
            }
        }
        // Below the Books folder a folder that was swapped for a link since
        // it was listed is not entered.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW);
        const int fd = ::open(next.path.c_str(), flags);
        if (fd < 0) {
            const int code = errno;
            if (!is_root && (gone(code) || code == ELOOP)) continue;
            return orvell_platform::fail_errno(code, "cannot read " + next.path);
        }
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
        if (!dir) {
            const int code = errno;
            ::close(fd);
            return orvell_platform::fail_errno(code, "cannot read " + next.path);
        }
        ++read;
        while (true) {
            errno = 0;
            const dirent* e = ::readdir(dir.get());
            if (!e) {
                if (errno != 0) return orvell_platform::fail_errno(errno, "cannot read " + next.path);
                break;
            }
            const std::string_view name = e->d_name;
            if (name.empty() || name.front() == '.') continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat es {};
                if (::fstatat(::dirfd(dir.get()), e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (gone(errno)) continue;
                    return orvell_platform::fail_errno(errno, "cannot read " + joined(next.path, name));
                }
                type = S_ISREG(es.st_mode) ? DT_REG : S_ISDIR(es.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_REG) {
                if (velmar_launcher::applications::can_open(fs::path(name))) books.push_back(joined(next.path, name));
            } else if (type == DT_DIR) {
                stack.push_back({joined(next.path, name), next.depth + 1});
            }
        }
        folders.push_back(std::move(next.path));
    }
    Walk out;
    out.books = in_component_order(std::move(books));
    out.folders = in_component_order(std::move(folders));
    return out;
}

}  // namespace velmar_launcher::modules::books

namespace velmar_launcher::modules::bookwatch {

namespace fs = std::filesystem;

orvell_platform::Result<BookWatch> BookWatch::watch(const fs::path& books) {
    BookWatch w;
    w.books_ = books;
    w.fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!w.fd_) return orvell_platform::fail_errno(errno, "cannot watch " + books.string());
    w.root_wd_ = ::inotify_add_watch(w.fd_.get(), books.c_str(), kWatchMask | IN_ONLYDIR);
    if (w.root_wd_ < 0) return orvell_platform::fail_errno(errno, "cannot watch " + books.string());
    w.watched_ = 1;
    // Each folder is watched before it is listed, so a name made in it
    // while the set is built is either listed or reported.
    auto walked = books::walk_books(books, [&](const fs::path& folder) -> orvell_platform::Status {
        if (folder == books) return {};
        if (::inotify_add_watch(w.fd_.get(), folder.c_str(), kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
            return orvell_platform::fail_errno(errno, "cannot watch " + folder.string());
        }
        ++w.watched_;
        return {};
    });
    if (!walked) return std::unexpected(walked.error());
    return w;
}

std::optional<Clock::time_point> BookWatch::due() const {
    if (!last_change_) return std::nullopt;
    return *last_change_ + kSettle;
}

orvell_platform::Result<bool> BookWatch::poll(Clock::time_point now) {
    alignas(inotify_event) char buf[8192];
    while (true) {
        const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return orvell_platform::fail_errno(errno, "cannot read the library watch");
        }
        if (n == 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const bool self = (e->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) != 0;
            // Only the Books folder's own end stops watching. A sub-folder
            // that was removed or moved away is a change like any other:
            // its parent reports it too, and the rebuild forgets it.
            if (self && e->wd == root_wd_)
                return orvell_platform::fail(orvell_platform::ErrorKind::NotFound, std::string(kStopped));
            // A new file is reported again when it is closed after writing.
            if ((e->mask & IN_CREATE) && !(e->mask & IN_ISDIR)) continue;
            last_change_ = now;
        }
    }
    if (!last_change_ || now - *last_change_ < kSettle) return false;
    auto fresh = watch(books_);
    if (!fresh) return std::unexpected(fresh.error());
    *this = std::move(*fresh);
    return true;
}

bool rescan_wanted(std::optional<BookWatch>& watch, Clock::time_point now) {
    if (!watch) return false;
    auto changed = watch->poll(now);
    if (changed) return *changed;
    orvell_platform_linux::log::say("slate-session: library watch stopped: " + changed.error().text());
    watch.reset();
    return true;
}

}  // namespace velmar_launcher::modules::bookwatch
