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

orvell_platform::Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return fail_errno(errno);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fail_errno(errno);
    std::vector<char> buf(65536);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno);
            }
            done += w;
        }
    }
    if (::fchmod(out.get(), mode) != 0) return fail_errno(errno);
    if (::fsync(out.get()) != 0) return fail_errno(errno);
    if (::close(out.release()) != 0) return fail_errno(errno);
    return {};
}

orvell_platform::Result<std::string> read_bounded(const std::filesystem::path& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail_errno(errno);
    std::string out;
    std::vector<char> buf(65536);
    while (out.size() <= limit) {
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
    std::filesystem::remove_all(path, ec);
    if (ec) return fail_errno(ec.value());
    return {};
}

}  // namespace orvell_packages::fileops
