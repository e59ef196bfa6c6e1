/*
 * Holds a shared flock on the file named by ORVELL_IDLE_WORK_LOCK and drops it only around an idle
 * wait, which is when another process can get the exclusive lock. from_env opens, checks and locks
 * the file; wait unlocks, runs the waiting step and locks again.
 */
#include "velmar_ui/device/idlework.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_platform/env.h"

namespace velmar_ui::idlework {
namespace {

using orvell_platform::ErrorKind;

orvell_platform::Error invalid_lock() { return {ErrorKind::PermissionDenied, "invalid idle work lock"}; }

}  // namespace

Status lock(int fd, LockOp op) {
    const int how = op == LockOp::Shared ? LOCK_SH : op == LockOp::Exclusive ? LOCK_EX : LOCK_UN;
    while (::flock(fd, how) != 0) {
        // A signal can interrupt a blocking flock; that is no failure, so the call is repeated.
        if (errno != EINTR) return orvell_platform::fail_errno(errno);
    }
    return {};
}

Result<UniqueFd> Work::open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        // A symbolic link (someone could point the daemon's lock anywhere)
        // or a directory.
        if (errno == ELOOP || errno == EISDIR) return std::unexpected(invalid_lock());
        return orvell_platform::fail_errno(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return orvell_platform::fail_errno(errno);
    // Checked on the open descriptor, so the file examined is the one that gets locked. A second
    // hard link or another owner is refused.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return std::unexpected(invalid_lock());
    if (auto r = lock(fd.get(), LockOp::Shared); !r) return std::unexpected(r.error());
    return fd;
}

Result<Work> Work::from_env() {
    auto path = orvell_platform::env::text("ORVELL_IDLE_WORK_LOCK");
    // An unset variable is not an error: the work simply carries no lock.
    if (!path) return Work();
    auto fd = open(*path);
    if (!fd) return std::unexpected(fd.error());
    return Work(std::move(*fd));
}

Status Work::wait(std::optional<int> fd, bool idle, const std::function<void()>& waiting_step) {
    if (!idle || !fd) {
        waiting_step();
        return {};
    }
    // If unlocking fails, the waiting step does not run.
    if (auto r = lock(*fd, LockOp::Unlock); !r) return r;
    waiting_step();
    // Blocks while another process holds the exclusive lock, so work resumes only after that one
    // lets go.
    return lock(*fd, LockOp::Shared);
}

}  // namespace velmar_ui::idlework
