#include "modules/bookwatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "orvell_platform_linux/log.h"
#include "velmar_launcher/applications.h"
#include "velmar_launcher/library.h"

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
// "a-b", as path::compare has it, without splitting any path into parts or
// copying it.
std::vector<std::string> in_component_order(std::vector<std::string>&& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return velmar_launcher::library::component_less(a, b); });
    return std::move(paths);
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

std::string left_out_sentence(const LeftOut& left_out) {
    std::string out;
    if (left_out.deep > 0) {
        out = left_out.first_deep.string() + " lies more than " + std::to_string(kMaxDepth) +
              " folders below the Books folder (or its path is longer than the system takes)";
        if (left_out.deep > 1) out += ", as do " + std::to_string(left_out.deep - 1) + " more folders";
        out += ", so the books under it are left out of the library";
    }
    if (left_out.full) {
        if (!out.empty()) out += "; and ";
        out +=
            "the Books folder holds more books and folders than the library lists, so the folders past the "
            "first " +
            std::to_string(kMaxListedBytes >> 20) + " MiB of paths are left out";
    }
    return out;
}

orvell_platform::Result<Walk> walk_books(const fs::path& folder, const BeforeRead& before_read, Listing listing) {
    const bool keep_books = listing != Listing::Nothing, keep_folders = listing == Listing::BooksAndFolders;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return orvell_platform::fail_errno(errno, "cannot open " + folder.string());
    if (!S_ISDIR(st.st_mode)) return orvell_platform::fail(ErrorKind::InvalidInput, std::string(kNotAFolder));

    std::vector<std::string> books, folders;
    Walk out;
    // A level at a time: where the walk (or the watcher's budget of watches)
    // stops, what it has is the tree's upper part, the folders a user sees.
    std::deque<Pending> queue{{folder.native(), 0}};
    // A folder is counted when it is queued (the queue holds its path until
    // it is read), a book when it is listed.
    std::size_t listed = folder.native().size() + kEntryCost;
    const auto count = [&](std::size_t bytes) {
        listed += bytes + kEntryCost;
        if (listed > kMaxListedBytes) out.left_out.full = true;
    };
    while (!queue.empty() && !out.left_out.full) {
        Pending next = std::move(queue.front());
        queue.pop_front();
        const bool is_root = next.depth == 0;
        if (next.depth > kMaxDepth) {
            if (out.left_out.deep++ == 0) out.left_out.first_deep = next.path;
            continue;
        }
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
            // A branch whose paths the system cannot take is as far out of
            // reach as one nested too deep; the rest of the tree is not.
            if (!is_root && code == ENAMETOOLONG) {
                if (out.left_out.deep++ == 0) out.left_out.first_deep = next.path;
                continue;
            }
            return orvell_platform::fail_errno(code, "cannot read " + next.path);
        }
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
        if (!dir) {
            const int code = errno;
            ::close(fd);
            return orvell_platform::fail_errno(code, "cannot read " + next.path);
        }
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
                if (!velmar_launcher::applications::can_open(name)) continue;
                if (keep_books) {
                    books.push_back(joined(next.path, name));
                    count(books.back().size());
                } else {
                    count(next.path.size() + 1 + name.size());
                }
            } else if (type == DT_DIR) {
                queue.push_back({joined(next.path, name), next.depth + 1});
                count(queue.back().path.size());
            }
            if (out.left_out.full) break;
        }
        if (keep_folders) folders.push_back(std::move(next.path));
    }
    out.books = in_component_order(std::move(books));
    out.folders = in_component_order(std::move(folders));
    return out;
}

}  // namespace velmar_launcher::modules::books

namespace velmar_launcher::modules::bookwatch {

namespace fs = std::filesystem;

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t times_of(const struct stat& st) {
    std::uint64_t h = mix(0, static_cast<std::uint64_t>(st.st_ino));
    h = mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    h = mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    h = mix(h, static_cast<std::uint64_t>(st.st_ctim.tv_sec));
    h = mix(h, static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
    return mix(h, static_cast<std::uint64_t>(st.st_size));
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The system has no watch to give: past its fs.inotify.max_user_watches,
// or out of the kernel memory they take.
bool out_of_watches(int code) noexcept { return code == ENOSPC || code == ENOMEM; }

}  // namespace

std::uint64_t BookWatch::stamp_of(const std::string& folder, bool hot) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return 0;
    std::uint64_t h = times_of(st);
    if (!hot) return h;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return mix(h, 1);
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return mix(h, 2);
    }
    for (const dirent* e; (e = ::readdir(dir.get())) != nullptr;) {
        if (e->d_name[0] == '.') continue;
        struct stat es {};
        if (::fstatat(::dirfd(dir.get()), e->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0) h = mix(h, times_of(es));
    }
    return h;
}

orvell_platform::Result<BookWatch> BookWatch::watch(const fs::path& books) { return build(books, false, {}); }

orvell_platform::Result<BookWatch> BookWatch::build(const fs::path& books, bool said,
                                                    const std::vector<std::string>& hot) {
    BookWatch w;
    w.books_ = books;
    w.said_short_ = said;
    w.fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!w.fd_) return orvell_platform::fail_errno(errno, "cannot watch " + books.string());
    w.root_wd_ = ::inotify_add_watch(w.fd_.get(), books.c_str(), kWatchMask | IN_ONLYDIR);
    if (w.root_wd_ < 0) return orvell_platform::fail_errno(errno, "cannot watch " + books.string());
    w.watched_ = 1;
    bool short_of_watches = false;
    // Each folder is watched before it is listed, so a name made in it
    // while the set is built is either listed or reported; one past the
    // watches is stamped before it is listed, for the same reason.
    auto walked = books::walk_books(books, [&](const fs::path& folder) -> orvell_platform::Status {
        if (folder == books) return {};
        if (!short_of_watches) {
            if (::inotify_add_watch(w.fd_.get(), folder.c_str(), kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW) >= 0) {
                ++w.watched_;
                return {};
            }
            if (!out_of_watches(errno)) return orvell_platform::fail_errno(errno, "cannot watch " + folder.string());
            short_of_watches = true;
        }
        Unwatched u{folder.native(), 0, std::binary_search(hot.begin(), hot.end(), folder.native())};
        u.stamp = stamp_of(u.path, u.hot);
        w.unwatched_.push_back(std::move(u));
        return {};
    }, books::Listing::Nothing);
    if (!walked) return std::unexpected(walked.error());
    if (w.unwatched_.empty()) {
        w.said_short_ = false;
        return w;
    }
    const bool any_hot = std::ranges::any_of(w.unwatched_, &Unwatched::hot);
    w.next_look_ = Clock::now() + (any_hot ? kLookAgain : kLookEvery);
    if (!w.said_short_) {
        w.said_short_ = true;
        orvell_platform_linux::log::say(
            "slate-session: library watch: the system gives no more inotify watches (fs.inotify.max_user_watches), "
            "so " +
            std::to_string(w.unwatched_.size()) + " of the " + std::to_string(w.watched_ + w.unwatched_.size()) +
            " folders under the Books folder are looked at every " + std::to_string(kLookEvery.count()) +
            " s instead of watched");
    }
    return w;
}

std::optional<Clock::time_point> BookWatch::due() const {
    std::optional<Clock::time_point> out;
    if (last_change_) out = *last_change_ + kSettle;
    if (next_look_ && (!out || *next_look_ < *out)) out = next_look_;
    return out;
}

bool BookWatch::look(Clock::time_point now) {
    bool changed = false, any_hot = false;
    for (Unwatched& u : unwatched_) {
        if (stamp_of(u.path, u.hot) != u.stamp) {
            // Changed: from now on its entries are looked at too, until a
            // look finds it as it was.
            changed = true;
            u.hot = true;
            u.stamp = stamp_of(u.path, true);
        } else if (u.hot) {
            u.hot = false;
            u.stamp = stamp_of(u.path, false);
        }
        any_hot = any_hot || u.hot;
    }
    next_look_ = now + (any_hot ? kLookAgain : kLookEvery);
    return changed;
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
    if (next_look_ && now >= *next_look_ && look(now)) last_change_ = now;
    if (!last_change_ || now - *last_change_ < kSettle) return false;
    std::vector<std::string> hot;
    for (const Unwatched& u : unwatched_)
        if (u.hot) hot.push_back(u.path);
    std::sort(hot.begin(), hot.end());
    // The new set is built beside the old one, which is kept for the
    // session to close after its next frame (let_go_of_replaced). On a tree
    // past the system's watches the new set needs every one of them: the
    // old goes first there, and so it does when the new set built beside it
    // comes out short (that first try says nothing of the shortage).
    orvell_platform::UniqueFd old = std::move(fd_);
    replaced_.reset();
    if (!unwatched_.empty()) old.reset();
    auto fresh = build(books_, old ? true : said_short_, hot);
    if (fresh && old && fresh->looked_at() > 0) {
        fresh->fd_.reset();
        old.reset();
        fresh = build(books_, said_short_, hot);
    }
    if (!fresh) return std::unexpected(fresh.error());
    *this = std::move(*fresh);
    replaced_ = std::move(old);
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
