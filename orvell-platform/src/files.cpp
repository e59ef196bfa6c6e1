#include "orvell_platform/files.h"

#include "orvell_platform/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvell_platform::files {
namespace {

using Fd = orvell_platform::UniqueFd;

Status write_all(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

void sync_folder_of(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Some file systems (FAT on the Kobo's card) refuse fsync on a
        // folder; the rename itself is what matters, so this is best effort.
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Status write_to(int fd, std::string_view data) { return write_all(fd, data); }

Status write_whole(const std::filesystem::path& path, std::string_view data, const WriteOptions& options,
                   WriteStep* failed_step) {
    return write_whole_with(
        path, [&](int fd) { return write_all(fd, data); }, options, failed_step);
}

Status write_whole_with(const std::filesystem::path& path, const std::function<Status(int fd)>& fill,
                        const WriteOptions& options, WriteStep* failed_step) {
    if (failed_step) *failed_step = WriteStep::Temporary;
    std::string temp;
    Fd fd;
    if (!options.temp_path.empty()) {
        temp = options.temp_path.string();
        const int excl = options.exclusive ? O_EXCL : O_TRUNC;
        int f = ::open(temp.c_str(), O_WRONLY | O_CREAT | excl | O_NOFOLLOW | O_CLOEXEC, options.mode);
        if (f < 0) return fail_errno(errno);
        fd = Fd(f);
    } else if (options.temp_suffix.empty()) {
        temp = path.string() + ".tmp.XXXXXX";
        int f = ::mkostemp(temp.data(), O_CLOEXEC);
        if (f < 0) return fail_errno(errno);
        fd = Fd(f);
    } else {
        temp = path.string() + options.temp_suffix;
        int f = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, options.mode);
        if (f < 0) return fail_errno(errno);
        fd = Fd(f);
    }
    auto undo = [&](int code) {
        fd.reset();
        ::unlink(temp.c_str());
        return fail_errno(code);
    };
    if (::fchmod(fd.get(), options.mode) != 0) return undo(errno);
    if (auto st = fill(fd.get()); !st) {
        fd.reset();
        ::unlink(temp.c_str());
        return st;
    }
    if (options.sync && ::fsync(fd.get()) != 0 && errno != EINVAL) return undo(errno);
    if (::close(fd.release()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return fail_errno(code);
    }
    const int renamed = options.no_replace
                            ? ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE)
                            : ::rename(temp.c_str(), path.c_str());
    if (renamed != 0) {
        int code = errno;
        if (failed_step) *failed_step = WriteStep::Rename;
        ::unlink(temp.c_str());
        return fail_errno(code);
    }
    if (options.sync) sync_folder_of(path);
    return {};
}

Result<std::string> read_whole(const std::filesystem::path& path, std::size_t max_bytes) {
    // Opened without waiting: a pipe put where a file belongs would
    // otherwise hold the reader until someone writes to it. Only a regular
    // file is read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return fail_errno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::InvalidData, path.string() + " is not a regular file");
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        return fail(ErrorKind::InvalidData, path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
    std::string out;
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            return fail(ErrorKind::InvalidData,
                        path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

Status make_dirs(const std::filesystem::path& path, mode_t mode) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fail_errno(ENOTDIR);
    }
    if (auto parent = path.parent_path(); !parent.empty() && parent != path) {
        if (auto r = make_dirs(parent, mode); !r) return r;
    }
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST) return {};
        return fail_errno(errno);
    }
    // The umask may only narrow the mode; a folder is never widened beyond
    // what the caller asked, and never made writable by all here.
    return {};
}

}  // namespace orvell_platform::files
