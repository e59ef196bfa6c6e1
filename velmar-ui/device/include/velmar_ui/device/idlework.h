// The idle-work lock: how a program tells the power daemon that it is busy.
//
// Every program that takes part holds a shared advisory lock on one agreed
// file while it works, and gives it up only while it waits for input with
// nothing else to do. The daemon takes the same file exclusively, without
// blocking, when it wants to suspend: it gets it only while no program holds
// its shared lock, and while it holds it a program that wants to go back to
// work blocks in its relock until the daemon lets go. The kernel drops a
// dead program's lock, so a crash never blocks the daemon.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_ui::idlework {

using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

enum class LockOp { Shared, Exclusive, Unlock };

// One advisory whole-file lock call, blocking, retried while a signal
// interrupts it; any other failure is the system error.
Status lock(int fd, LockOp op);

// This process's part in the lock: the open lock file (on which it holds the
// shared lock outside its idle waits), or none when the environment names no
// lock file (the program then takes no part and never blocks the daemon).
class Work {
public:
    Work() = default;
    explicit Work(UniqueFd fd) : fd_(std::move(fd)) {}

    // ORVELL_IDLE_WORK_LOCK unset (or not valid text): none; else open().
    static Result<Work> from_env();

    // Opens (creating with mode 0600) the lock file and takes the shared
    // lock, blocking while the daemon holds it. The file must be a regular
    // file with exactly one link, owned by this user, and not a symbolic
    // link: anything else is refused ("invalid idle work lock", permission
    // denied) before any lock is taken.
    static Result<UniqueFd> open(const std::filesystem::path& path);

    // Runs the waiting step. With idle set and a descriptor: drops the lock
    // first (a failing unlock returns before any waiting, so the program
    // never believes it was idle) and takes it back after (blocking while
    // the daemon holds it); a failing relock is the result.
    static Status wait(std::optional<int> fd, bool idle, const std::function<void()>& waiting_step);
    Status wait(bool idle, const std::function<void()>& waiting_step) const { return wait(fd(), idle, waiting_step); }

    std::optional<int> fd() const { return fd_ ? std::optional<int>(fd_.get()) : std::nullopt; }
    bool takes_part() const { return fd_.valid(); }

private:
    UniqueFd fd_;
};

}  // namespace velmar_ui::idlework
