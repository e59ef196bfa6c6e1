#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmar_launcher::child {

using orvell_platform::Error;
using orvell_platform::Result;

std::string Outcome::text() const {
    return exited ? "exit status " + std::to_string(code) : "killed by signal " + std::to_string(code);
}

Child::~Child() { kill_and_reap(); }

Child::Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        kill_and_reap();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

Result<std::optional<Outcome>> Child::try_wait() {
    if (pid_ <= 0) return std::unexpected(Error::other("no child is running"));
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(Error::from_errno(errno, "waitpid"));
    if (r == 0) return std::optional<Outcome>{};
    pid_ = -1;
    if (WIFEXITED(status)) return std::optional<Outcome>{Outcome{true, WEXITSTATUS(status)}};
    return std::optional<Outcome>{Outcome{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0}};
}

void Child::kill_and_reap() noexcept {
    if (pid_ <= 0) return;
    // The group first: a script stand-in or a helper of the reader must not
    // be left behind holding the cover file open.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void Child::lower_priority() const noexcept {
    if (pid_ > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid_), 19);
}

Result<Child> start(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(Error::invalid_input("no program to start"));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child reports a failed exec through this pipe; a clean exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(Error::from_errno(errno, "pipe"));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(Error::from_errno(code, "fork"));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) {
            if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2) ::close(null);
        }
        ::execv(args[0], args.data());
        const int code = errno;
        [[maybe_unused]] auto n = ::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    // Also from this side, so that a kill of the group right after the start
    // cannot miss a child that has not run yet.
    ::setpgid(pid, pid);
    int code = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    Child child(pid);
    if (n == static_cast<ssize_t>(sizeof code)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.pid_ = -1;
        return std::unexpected(Error::from_errno(code, argv[0]));
    }
    return child;
}

}  // namespace velmar_launcher::child
