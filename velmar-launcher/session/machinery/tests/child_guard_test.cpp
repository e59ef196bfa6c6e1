// The guard of the session's children: they die with the session, a child
// whose session is already gone ends itself, and a failing request fails
// the start instead of leaving a child that could outlive the session.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "machinery/child_guard.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/process.h"

namespace {

namespace machinery = velmar_launcher::machinery;
namespace child = orvell_platform_linux::child;
using namespace std::chrono_literals;

// Waits up to `limit` for the child; its wait status, or none.
std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        if (got < 0) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

TEST(ChildGuard, LetsTheChildGoOnWhileTheSessionLivesAndEndsItWhenTheSessionIsGone) {
    const pid_t alive = ::fork();
    ASSERT_GE(alive, 0);
    if (alive == 0) ::_exit(velmar_launcher::machinery::child_guard(::getppid()) ? 0 : 3);
    auto status = wait_for(alive, 5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

    // The session the child was started for is not its parent any more:
    // the session died before the request could take effect.
    const pid_t orphan = ::fork();
    ASSERT_GE(orphan, 0);
    if (orphan == 0) {
        (void)velmar_launcher::machinery::child_guard(::getpid());
        ::_exit(0);
    }
    status = wait_for(orphan, 5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
}

// Makes every later prctl(PR_SET_PDEATHSIG) of this process and its
// children fail with EPERM; false where the filter cannot be made.
bool refuse_death_signal() {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
    constexpr std::uint32_t arch = AUDIT_ARCH_ARM;
#else
    return false;
#endif
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_PDEATHSIG, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(std::size(code)), code};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

TEST(ChildGuard, AFailingRequestFailsTheStartWithTheSystemsError) {
    const auto done = orvell_testing::in_child([] {
        if (!refuse_death_signal()) return 77;
        auto guarded = velmar_launcher::machinery::child_guard(::getppid());
        if (guarded || guarded.error().os_code != EPERM) return 1;
        child::Command plan{.argv = {"/bin/true"}};
        auto started = child::start(plan);
        if (started) return 2;
        std::fprintf(stderr, "%s\n", started.error().text().c_str());
        return started.error().os_code == EPERM ? 0 : 3;
    });
    if (done.status == 77) GTEST_SKIP() << "no seccomp filter on this machine";
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "cannot start /bin/true: Operation not permitted (os error 1)\n");
}

// The session killed outright (kill -9) while a child it started runs.
TEST(ChildGuard, AChildDiesWithAKilledSession) {
    const auto done = orvell_testing::in_child([] {
        // Orphans come to this process, so it can see how the child ended.
        // qemu's user mode passes on only the prctl options it knows.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return errno == EINVAL && orvell_testing::emulator() ? 77 : 10;
        int fds[2];
        if (::pipe(fds) != 0) return 11;
        const pid_t slate = ::fork();
        if (slate < 0) return 12;
        if (slate == 0) {
            ::close(fds[0]);
            child::Command plan{.argv = {"sleep", "60"}, .out = child::Stream::Null, .err = child::Stream::Null};
            auto started = child::start(plan);
            const pid_t pid = started ? started->pid() : -1;
            if (::write(fds[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
            while (true) ::pause();
        }
        ::close(fds[1]);
        pid_t reader = -1;
        if (::read(fds[0], &reader, sizeof reader) != sizeof reader || reader <= 0) return 13;
        ::kill(slate, SIGKILL);
        int st = 0;
        ::waitpid(slate, &st, 0);
        auto status = wait_for(reader, 5s);
        if (!status) {
            ::kill(reader, SIGKILL);
            ::waitpid(reader, nullptr, 0);
            return 14;
        }
        return WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL ? 0 : 15;
    });
    if (done.status == 77)
        GTEST_SKIP() << "the emulator " << *orvell_testing::emulator() << " keeps this test from becoming a subreaper";
    EXPECT_EQ(done.status, 0) << done.err;
}

}  // namespace
