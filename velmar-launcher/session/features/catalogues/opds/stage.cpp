/*
 * Makes working folders for downloads and removes the ones left behind, using a locked owner file
 * to tell a live folder from an abandoned one. make_stage creates the folder and its owner, locks
 * the owner, writes stage_owner_text and moves the open descriptor into the returned Stage.
 * clean_stages lists the same parent, and judge must obtain that lock and read that exact text
 * before a folder may be emptied and removed. The lock belongs to the open file, so it ends when
 * its last descriptor closes, also when the process dies.
 */
#include "features/catalogues/opds/stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace velmar_launcher::opds {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

namespace {

// Passed to system calls through data(), which works because a view of a whole literal is followed
// by a terminating zero.
constexpr std::string_view kOwner = ".owner";

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Writes all of text, going on after a short write or an interruption.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is left as write set it, and make_stage reads it for its message.
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Removes everything inside the open folder, never through a link: a link
// found inside is removed as a link.
Status empty_folder(int dir) {
    // closedir closes the descriptor it was given, so the listing runs on a duplicate and dir
    // stays open for the caller and for the calls below.
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return orvell_platform::fail_errno(errno);
    DIR* d = ::fdopendir(copy);
    if (!d) {
        const int e = errno;
        ::close(copy);
        return orvell_platform::fail_errno(e);
    }
    Status result;
    while (true) {
        // readdir returns null both at the end and on failure. Only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) result = orvell_platform::fail_errno(errno);
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that has vanished since it was listed is already what this function wants,
            // so it is no error.
            if (errno == ENOENT) continue;
            result = orvell_platform::fail_errno(errno);
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            UniqueFd inner(::openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inner) {
                result = orvell_platform::fail_errno(errno);
                break;
            }
            // The inner folder is emptied first because AT_REMOVEDIR refuses a folder that still
            // has entries.
            if (auto emptied = empty_folder(inner.get()); !emptied) {
                result = emptied;
                break;
            }
            if (::unlinkat(dir, e->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                result = orvell_platform::fail_errno(errno);
                break;
            }
        } else if (::unlinkat(dir, e->d_name, 0) != 0 && errno != ENOENT) {
            result = orvell_platform::fail_errno(errno);
            break;
        }
    }
    ::closedir(d);
    // The first failure stops the work, and whatever was removed before it stays removed.
    return result;
}

enum class Verdict { Keep, Abandoned };

// Whether the stage folder open as `stage` is provably abandoned. Only the
// reading of the owner's status and content can fail the clean-up; every
// other doubt keeps the stage.
Result<Verdict> judge(int stage, UniqueFd& owner) {
    // Checked before the open too, so that the clean-up never opens a
    // device or a pipe that merely carries the owner's name.
    struct stat before {};
    // A missing owner keeps the stage: make_stage creates the folder first, so a new stage is
    // briefly without one. A link is not followed and so does not count as a regular file.
    if (::fstatat(stage, kOwner.data(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode))
        return Verdict::Keep;
    // The name may have changed hands since the check above. O_NONBLOCK keeps the open from
    // waiting on a pipe, and the type is checked again on the opened file. The descriptor goes to
    // the caller's variable so that the lock taken below outlives this function.
    owner.reset(::openat(stage, kOwner.data(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!owner) return Verdict::Keep;
    struct stat st {};
    if (::fstat(owner.get(), &st) != 0) return orvell_platform::fail_errno(errno, "cannot examine a stage's owner");
    if (!S_ISREG(st.st_mode)) return Verdict::Keep;
    // Held by another process: that download is alive. Any other failure
    // to lock proves nothing either.
    if (!try_lock_owner(owner.get())) return Verdict::Keep;
    char buf[27];
    std::size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = ::read(owner.get(), buf + got, sizeof buf - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return orvell_platform::fail_errno(errno, "cannot read a stage's owner");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // An owner written only in part does not match, so a stage whose making was cut short is kept.
    return std::string_view(buf, got) == stage_owner_text ? Verdict::Abandoned : Verdict::Keep;
}

}  // namespace

// Accepts ".opds-", digits, a dash and digits. ".opds-170-42" passes; ".opds-170-" fails because
// all_digits refuses an empty part, and ".opds-1-2-3" fails because "2-3" holds a dash.
bool is_stage_name(std::string_view name) {
    constexpr std::string_view prefix = ".opds-";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    return all_digits(name.substr(0, dash)) && all_digits(name.substr(dash + 1));
}

// Does not wait: a lock held through another open of the file comes back at once as an errno
// value, while an interrupted call is tried again.
std::expected<void, int> try_lock_owner(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return {};
}

Result<Stage> make_stage(const fs::path& parent, std::uint64_t nanoseconds, std::uint64_t pid) {
    const fs::path folder = parent / (".opds-" + std::to_string(nanoseconds) + "-" + std::to_string(pid));
    // mkdir fails on an existing name, so two callers with the same numbers can't end up sharing a
    // folder.
    if (::mkdir(folder.c_str(), 0777) != 0) return orvell_platform::fail_errno(errno, "cannot make " + folder.string());
    const fs::path owner_path = folder / kOwner;
    UniqueFd owner(::open(owner_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!owner) {
        // Saved first, since rmdir may overwrite errno.
        const int e = errno;
        (void)::rmdir(folder.c_str());
        return orvell_platform::fail_errno(e, "cannot make " + owner_path.string());
    }
    // Takes the error by value, so it is read before the calls here can change errno. The owner
    // has to go before the folder, which rmdir removes only when empty.
    const auto undo = [&](int e, std::string_view what) {
        owner.reset();
        (void)::unlink(owner_path.c_str());
        (void)::rmdir(folder.c_str());
        return orvell_platform::fail_errno(e, std::string(what) + " " + owner_path.string());
    };
    // Locked before the text is written, so the complete text does not appear in an owner that its
    // maker has yet to lock.
    if (auto locked = try_lock_owner(owner.get()); !locked) return undo(locked.error(), "cannot lock");
    if (!write_all(owner.get(), stage_owner_text)) return undo(errno, "cannot write");
    if (::fsync(owner.get()) != 0) return undo(errno, "cannot flush");
    return Stage(folder, std::move(owner));
}

Result<Stage> make_stage(const fs::path& parent) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number; zero is used instead.
    return make_stage(parent, ns < 0 ? 0 : static_cast<std::uint64_t>(ns), static_cast<std::uint64_t>(::getpid()));
}

Result<std::size_t> clean_stages(const fs::path& parent) {
    UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return orvell_platform::fail_errno(errno, "cannot list " + parent.string());
    const int listing = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return orvell_platform::fail_errno(errno, "cannot list " + parent.string());
    DIR* d = ::fdopendir(listing);
    if (!d) {
        const int e = errno;
        ::close(listing);
        return orvell_platform::fail_errno(e, "cannot list " + parent.string());
    }
    std::size_t removed = 0;
    Result<std::size_t> result = 0;
    while (true) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) result = orvell_platform::fail_errno(errno, "cannot list " + parent.string());
            break;
        }
        if (!is_stage_name(e->d_name)) continue;
        unsigned char type = e->d_type;
        // Some file systems don't report the type in the listing, so it is looked up. DT_REG here
        // merely stands for anything that is not a folder.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                result = orvell_platform::fail_errno(errno, "cannot examine " + (parent / e->d_name).string());
                break;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type != DT_DIR) continue;
        UniqueFd stage(::openat(dir.get(), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder that can't be opened is passed over, and the clean-up goes on with the next.
        if (!stage) continue;
        // Lives until the end of this round, so the lock judge took is still held while the folder
        // is emptied and removed.
        UniqueFd owner;
        auto verdict = judge(stage.get(), owner);
        if (!verdict) {
            result = std::unexpected(verdict.error());
            break;
        }
        if (*verdict != Verdict::Abandoned) continue;
        // Emptied through the folder that was judged, so a stage swapped for
        // a link meanwhile only fails the last step: a link is no folder.
        auto emptied = empty_folder(stage.get());
        if (emptied && ::unlinkat(dir.get(), e->d_name, AT_REMOVEDIR) != 0)
            emptied = orvell_platform::fail_errno(errno);
        // A failed removal ends the whole clean-up, and the caller then gets the error instead of
        // the count of stages already removed.
        if (!emptied) {
            result = std::unexpected(emptied.error().with_context("cannot remove " + (parent / e->d_name).string()));
            break;
        }
        ++removed;
    }
    ::closedir(d);
    if (!result) return result;
    return removed;
}

}  // namespace velmar_launcher::opds
