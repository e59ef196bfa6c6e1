/*
 * Wraps the file system calls that package work needs and returns failures as error values, mostly
 * built from errno. copy_synced and read_bounded both take their input through open_regular, so
 * the file type rule sits in one place. Descriptors live in UniqueFd, so an early return leaves
 * nothing to clean up by hand.
 */
#include "fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "orvell_platform/fd.h"

namespace orvell_packages::fileops {
using orvell_platform::fail_errno;
using orvell_platform::UniqueFd;

orvell_platform::Result<UniqueFd> open_regular(const std::filesystem::path& path) {
    // Opened without waiting and checked before the first read: a pipe or a
    // device put at a package path would otherwise hold the worker lock.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return fail_errno(errno);
    struct stat st {};
    // Asks about the open descriptor, not the path, so the type checked is that of the file read
    // later even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData, "Not a regular file");
    return fd;
}

orvell_platform::Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode) {
    auto in = open_regular(from);
    if (!in) return std::unexpected(in.error());
    // A leftover at the copy's name is replaced, never opened: whatever
    // stands there (a pipe included) goes first, then the name is made anew.
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) return fail_errno(errno);
    // O_EXCL makes this fail with EEXIST if something took the name after the unlink. Mode 0600
    // keeps a half-written copy private until fchmod.
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fail_errno(errno);
    std::vector<char> buf(65536);
    for (;;) {
        const ssize_t n = ::read(in->get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        // A write may take fewer bytes than asked: with n = 65536 and w = 4096, the next round
        // starts at 4096 with 61440 left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno);
            }
            done += w;
        }
    }
    // Unlike the mode given to open, fchmod is not cut by the umask.
    if (::fchmod(out.get(), mode) != 0) return fail_errno(errno);
    if (::fsync(out.get()) != 0) return fail_errno(errno);
    // Closed by hand so that a late write error is reported; release() keeps UniqueFd from closing
    // the descriptor twice.
    if (::close(out.release()) != 0) return fail_errno(errno);
    return {};
}

orvell_platform::Result<std::string> read_bounded(const std::filesystem::path& path, std::size_t limit) {
    auto opened = open_regular(path);
    if (!opened) return std::unexpected(opened.error());
    UniqueFd fd = std::move(*opened);
    std::string out;
    std::vector<char> buf(65536);
    while (out.size() <= limit) {
        // With limit 10 and 8 bytes held this asks for at most 3, so the result stops at 11 bytes
        // however long the file is.
        const ssize_t n = ::read(fd.get(), buf.data(), std::min(buf.size(), limit + 1 - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
}

orvell_platform::Status make_parents(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail_errno(ec.value());
    return {};
}

orvell_platform::Status remove_tree(const std::filesystem::path& path) {
    std::error_code ec;
    // A symbolic link is removed itself; what it points to stays.
    std::filesystem::remove_all(path, ec);
    if (ec) return fail_errno(ec.value());
    return {};
}

}  // namespace orvell_packages::fileops
