/*
 * Checks the sharing of one lock file between programs and a daemon: a program keeps a shared
 * flock while it works, gives it up around an idle wait step and has it back before the wait
 * returns. The tests play the other side themselves, either by probing the lock through a second
 * descriptor or by forking a child that takes it exclusively. Two tests also let a timer signal
 * break into the blocking calls, so an interrupted flock must not end the wait early.
 */
#include "velmar_ui/device/idlework.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "orvell_testing/files.h"

namespace iw = velmar_ui::idlework;
namespace fs = std::filesystem;
using orvell_platform::UniqueFd;
using orvell_testing::TempDir;
using namespace std::chrono_literals;

namespace {

// Whether another open file description could take the lock right now.
bool can_lock(const fs::path& p, int how) {
    // A flock belongs to the open file description, so opening the path anew makes the probe
    // conflict even with locks held by this same process.
    UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && ::flock(fd.get(), how | LOCK_NB) == 0;
}

// A child process that holds the file exclusively for a while, as the power
// daemon does while the device sleeps. The constructor returns once it holds.
struct Daemon {
    pid_t pid = -1;
    Daemon(const fs::path& p, std::chrono::milliseconds hold) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        // Interval timers are not inherited across fork, so an active Interrupter does not cut the
        // child's sleep short.
        pid = ::fork();
        if (pid == 0) {
            // The child opens the file itself; a descriptor inherited through fork would share the
            // parent's description and its lock.
            int fd = ::open(p.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
            (void)::write(ready[1], "x", 1);
            ::usleep(static_cast<useconds_t>(hold.count() * 1000));
            ::_exit(0);
        }
        ::close(ready[1]);
        // With the parent's write end closed, a child that exits without the lock makes read
        // return 0 instead of blocking forever.
        char c;
        // The test's interrupter may signal this thread while it waits.
        ssize_t n;
        while ((n = ::read(ready[0], &c, 1)) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(n, 1) << "the daemon could not take the lock";
        ::close(ready[0]);
    }
    ~Daemon() {
        // This call is not repeated on EINTR, so declare a Daemon before an Interrupter:
        // destructors run in reverse order, and the timer is then off when the child is reaped.
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
};

// An empty handler is still needed, because the default action of SIGALRM ends the process and an
// ignored signal interrupts nothing.
void on_alarm(int) {}

// Interrupts the caller's blocking calls with SIGALRM every 50 ms.
struct Interrupter {
    struct sigaction old {};
    Interrupter() {
        struct sigaction sa {};
        sa.sa_handler = on_alarm;  // no SA_RESTART: a blocked flock returns EINTR
        ::sigaction(SIGALRM, &sa, &old);
        itimerval t{{0, 50000}, {0, 50000}};
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
    // The timer stops before the old handler returns, or a late SIGALRM could meet the default
    // action and kill the test program.
    ~Interrupter() {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &old, nullptr);
    }
};

}  // namespace

TEST(IdleWork, WithoutALockFileOnlyTheStepRuns) {
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    auto w = iw::Work::from_env();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->takes_part());
    int steps = 0;
    EXPECT_TRUE(w->wait(true, [&] { ++steps; }));
    EXPECT_TRUE(iw::Work::wait(std::nullopt, true, [&] { ++steps; }));
    EXPECT_EQ(steps, 2);
}

TEST(IdleWork, AMissingFileIsCreatedPrivateAndLockedShared) {
    TempDir d;
    const auto p = d.path / "velmar-idle.work";
    ::setenv("ORVELL_IDLE_WORK_LOCK", p.c_str(), 1);
    auto w = iw::Work::from_env();
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    ASSERT_TRUE(w) << w.error().message;
    ASSERT_TRUE(w->takes_part());
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Exclusive refused but shared granted is what tells a shared lock from an exclusive one or
    // none.
    EXPECT_FALSE(can_lock(p, LOCK_EX));
    EXPECT_TRUE(can_lock(p, LOCK_SH));
    bool free_while_idle = false;
    ASSERT_TRUE(w->wait(true, [&] { free_while_idle = can_lock(p, LOCK_EX); }));
    EXPECT_TRUE(free_while_idle);
    EXPECT_FALSE(can_lock(p, LOCK_EX)) << "held again after the wait";
    // Starts as the opposite of the expected result, so a step that never runs fails the test too.
    bool free_while_busy = true;
    ASSERT_TRUE(w->wait(false, [&] { free_while_busy = can_lock(p, LOCK_EX); }));
    EXPECT_FALSE(free_while_busy);
}

TEST(IdleWork, RefusesLinksDirectoriesAndOtherOwners) {
    TempDir d;
    const auto real = d.path / "lock";
    ASSERT_TRUE(iw::Work::open(real));
    fs::create_symlink(real, d.path / "sym");
    fs::create_directory(d.path / "dir");
    const auto other = d.path / "other";
    UniqueFd(::open(other.c_str(), O_CREAT | O_WRONLY, 0600));
    // Giving a file away needs privilege, so the check for a foreign owner runs only where chown
    // succeeded.
    const bool can_chown = ::chown(other.c_str(), 12345, 12345) == 0;
    for (const char* name : {"sym", "dir"}) {
        auto r = iw::Work::open(d.path / name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::PermissionDenied);
        EXPECT_EQ(r.error().message, "invalid idle work lock");
    }
    // The second name raises the link count of the one inode to two, so "lock", which opened fine
    // above, is now refused as well.
    fs::create_hard_link(real, d.path / "hard");
    for (const char* name : {"hard", "lock"}) {
        auto r = iw::Work::open(d.path / name);
        ASSERT_FALSE(r) << name << ": two links";
        EXPECT_EQ(r.error().message, "invalid idle work lock");
    }
    if (can_chown) {
        auto r = iw::Work::open(other);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "invalid idle work lock");
    }
    // Opening creates the lock file but not its parent directory.
    auto missing = iw::Work::open(d.path / "no" / "lock");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, orvell_platform::ErrorKind::NotFound);
}

TEST(IdleWork, OpeningBlocksWhileTheDaemonHoldsTheFileEvenThroughSignals) {
    TempDir d;
    const auto p = d.path / "lock";
    UniqueFd(::open(p.c_str(), O_CREAT | O_WRONLY, 0600));
    Daemon daemon(p, 400ms);
    // The child's 400 ms began before this moment, hence the lower bound of 300 ms.
    const auto start = std::chrono::steady_clock::now();
    Interrupter signals;
    auto fd = iw::Work::open(p);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(fd) << fd.error().message;
    EXPECT_GE(waited, 300ms);
}

TEST(IdleWork, RelockWaitsForTheDaemonThatSuspendedDuringTheIdleWait) {
    TempDir d;
    const auto p = d.path / "lock";
    auto fd = iw::Work::open(p);
    ASSERT_TRUE(fd);
    std::unique_ptr<Daemon> daemon;
    const auto start = std::chrono::steady_clock::now();
    Interrupter signals;
    // Daemon locks without blocking, so its start inside the step also proves that the shared lock
    // was released by then.
    ASSERT_TRUE(iw::Work::wait(fd->get(), true, [&] { daemon = std::make_unique<Daemon>(p, 300ms); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_FALSE(can_lock(p, LOCK_EX));
}

TEST(IdleWork, TheDaemonGetsTheFileOnlyWhenEveryProgramIsIdle) {
    TempDir d;
    const auto p = d.path / "lock";
    auto a = iw::Work::open(p);
    auto b = iw::Work::open(p);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(can_lock(p, LOCK_EX));
    bool only_a_idle = true, both_idle = false;
    // The inner wait runs within a's step, so b still holds its shared lock at the first probe and
    // neither does at the second.
    ASSERT_TRUE(iw::Work::wait(a->get(), true, [&] {
        only_a_idle = can_lock(p, LOCK_EX);
        ASSERT_TRUE(iw::Work::wait(b->get(), true, [&] { both_idle = can_lock(p, LOCK_EX); }));
    }));
    EXPECT_FALSE(only_a_idle);
    EXPECT_TRUE(both_idle);
}

TEST(IdleWork, AFailingUnlockReturnsBeforeWaiting) {
    bool ran = false;
    // The number is no open descriptor, so the unlock fails with EBADF and the step is skipped.
    auto r = iw::Work::wait(987654, true, [&] { ran = true; });
    ASSERT_FALSE(r);
    EXPECT_FALSE(ran);
    EXPECT_EQ(r.error().os_code, EBADF);
}
