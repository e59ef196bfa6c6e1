#include "orvell_platform_linux/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/way_out.h"

extern char** environ;

namespace orvell_platform_linux::child {

using orvell_platform::Error;
using orvell_platform::UniqueFd;

namespace {

using Clock = std::chrono::steady_clock;

// Without pidfd (kernels before 5.3) nothing wakes a poll when the child
// exits, so the caller looks again this often.
constexpr std::chrono::milliseconds kRecheck{100};
// How long a child killed on a spent way out is still waited for.
constexpr std::chrono::milliseconds kDyingAtLeast{100};
// How often the wait for a killed child looks whether a stop's way out has
// begun meanwhile.
constexpr std::chrono::milliseconds kDyingSlice{100};

bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path: argv[0] itself when it names a path, else the first
// executable of that name in PATH.
std::optional<std::string> locate(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate += '/';
        candidate += name;
        if (executable(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

struct Pipe {
    UniqueFd read, write;
};

orvell_platform::Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return orvell_platform::fail_errno(errno);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// In the child between its clone and its exec: system calls only. The
// child shares the parent's memory until then (the parent waits), so it
// writes nothing the parent reads, and the sanitizers' bookkeeping stays
// out of it.
#define ORVELL_IN_CHILD __attribute__((no_sanitize("address", "undefined"), noinline))

ORVELL_IN_CHILD [[noreturn]] void report_and_exit(int status_fd, int code) {
    ssize_t ignored = ::write(status_fd, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
}

// Puts `from` at `to` without close-on-exec.
ORVELL_IN_CHILD bool place(int from, int to) {
    if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) == to;
}

// What the child needs, all made before the clone.
struct Launch {
    int sources[3];
    const int* keep;
    std::size_t kept;
    int max_fd;
    bool die_with_parent;
    pid_t parent;
    int status_fd;
    const char* dir;
    const char* path;
    char* const* argv;
    char* const* envp;
};

constexpr std::size_t kLaunchStack = 64 * 1024;

// The child: its own process group, the parent's death its own, default
// signal dispositions, the standard streams placed, everything else closed
// at the exec, the folder, and the program.
ORVELL_IN_CHILD int launch_child(void* arg) {
    const Launch& l = *static_cast<const Launch*>(arg);
    ::setpgid(0, 0);
    if (l.die_with_parent) {
        if (const int code = parent_death_guard(l.parent); code != 0) report_and_exit(l.status_fd, code);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
    for (int target = 0; target < 3; ++target) {
        if (!place(l.sources[target], target)) report_and_exit(l.status_fd, errno);
    }
    // Only the standard streams and the kept descriptors cross the exec.
    if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
        for (int fd = 3; fd < l.max_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    for (std::size_t i = 0; i < l.kept; ++i) {
        if (l.keep[i] > 2) ::fcntl(l.keep[i], F_SETFD, 0);
    }
    ::fcntl(l.status_fd, F_SETFD, FD_CLOEXEC);
    if (l.dir && ::chdir(l.dir) != 0) report_and_exit(l.status_fd, errno);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(l.path, l.argv, l.envp);
    report_and_exit(l.status_fd, errno);
}

// Reads what is ready from `fd` into `into`, keeping at most `limit`
// bytes. Returns false once the other end has closed.
bool drain(int fd, std::string& into, std::size_t limit, bool& truncated) {
    char buf[16384];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            const std::size_t room = into.size() < limit ? limit - into.size() : 0;
            const std::size_t take = std::min(room, static_cast<std::size_t>(n));
            into.append(buf, take);
            if (take < static_cast<std::size_t>(n)) truncated = true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? true : false;
    }
}

}  // namespace

ORVELL_IN_CHILD int parent_death_guard(pid_t parent) noexcept {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return errno;
    // The parent may have died before the request took effect; then no
    // signal will ever come, so the child ends itself the same way.
    if (::getppid() != parent) ::kill(::getpid(), SIGKILL);
    return 0;
}

std::string Outcome::describe() const {
    char buf[64];
    if (timed_out) {
        const long long ms = limit.count();
        if (ms % 1000 == 0)
            std::snprintf(buf, sizeof buf, "timed out after %lld s", ms / 1000);
        else
            std::snprintf(buf, sizeof buf, "timed out after %.1f s", static_cast<double>(ms) / 1000.0);
    } else if (signal != 0) {
        std::snprintf(buf, sizeof buf, "killed by signal %d", signal);
    } else {
        std::snprintf(buf, sizeof buf, "exited with status %d", status);
    }
    return buf;
}

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const std::string& c) { return name_of(c) == name_of(entry); });
        if (!changed) env.emplace_back(entry);
    }
    for (const std::string& c : changes) {
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

Result<Child> start(const Command& plan) {
    if (plan.argv.empty() || plan.argv[0].empty())
        return orvell_platform::fail(Error::invalid_input("no program to start"));
    const std::string& name = plan.argv[0];
    const auto path = locate(name);
    if (!path) {
        return orvell_platform::fail(Error::from_errno(ENOENT, "cannot start " + name));
    }

    // Everything the child needs is made before the clone.
    std::vector<char*> argv;
    for (const std::string& a : plan.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (plan.env) {
        for (const std::string& e : *plan.env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    char* const* child_env = plan.env ? envp.data() : environ;

    UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_fd) return orvell_platform::fail(Error::from_errno(errno, "cannot start " + name));
    Pipe in, out, err;
    if (plan.input || plan.input_pipe) {
        auto p = make_pipe();
        if (!p) return orvell_platform::fail(p.error().with_context("cannot start " + name));
        in = std::move(*p);
    }
    if (plan.out == Stream::Capture) {
        auto p = make_pipe();
        if (!p) return orvell_platform::fail(p.error().with_context("cannot start " + name));
        out = std::move(*p);
    }
    if (plan.err == Stream::Capture) {
        auto p = make_pipe();
        if (!p) return orvell_platform::fail(p.error().with_context("cannot start " + name));
        err = std::move(*p);
    }
    auto status = make_pipe();
    if (!status) return orvell_platform::fail(status.error().with_context("cannot start " + name));

    const int stdin_from = plan.input || plan.input_pipe ? in.read.get()
                           : plan.input_fd >= 0          ? plan.input_fd
                                                         : null_fd.get();
    const int stdout_from = plan.out == Stream::Capture ? out.write.get()
                            : plan.out == Stream::Null  ? null_fd.get()
                                                        : STDOUT_FILENO;
    const int stderr_from = plan.err == Stream::Capture ? err.write.get()
                            : plan.err == Stream::Null  ? null_fd.get()
                                                        : STDERR_FILENO;
    // The child's own stack, which it leaves at its exec or exit.
    void* stack = ::mmap(nullptr, kLaunchStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return orvell_platform::fail(Error::from_errno(errno, "cannot start " + name));

    // Descriptors the child will hold at 0, 1 and 2 must not be clobbered by
    // an earlier dup2 when a caller runs with a standard stream closed.
    int sources[3] = {stdin_from, stdout_from, stderr_from};
    for (int& s : sources) {
        if (s >= 0 && s <= 2) {
            const int copy = ::fcntl(s, F_DUPFD_CLOEXEC, 3);
            if (copy >= 0) s = copy;  // closed in the parent below
        }
    }
    struct rlimit files {};
    const int max_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                           ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                           : 1 << 16;
    Launch launch;
    for (int i = 0; i < 3; ++i) launch.sources[i] = sources[i];
    launch.keep = plan.keep_fds.data();
    launch.kept = plan.keep_fds.size();
    launch.max_fd = max_fd;
    launch.die_with_parent = plan.die_with_parent;
    launch.parent = ::getpid();
    launch.status_fd = status->write.get();
    launch.dir = plan.dir.empty() ? nullptr : plan.dir.c_str();
    launch.path = path->c_str();
    launch.argv = argv.data();
    launch.envp = child_env;

    // The child shares this process's memory until its exec, and this thread
    // waits for it: a fork would copy the page tables of a process this big
    // and then every page it writes afterwards. With every signal blocked
    // across the clone, no handler of the parent runs in the child before
    // its dispositions are reset.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid =
        ::clone(launch_child, static_cast<char*>(stack) + kLaunchStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    const int fork_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::munmap(stack, kLaunchStack);
    for (int i = 0; i < 3; ++i) {
        const int original = i == 0 ? stdin_from : i == 1 ? stdout_from : stderr_from;
        if (sources[i] != original) ::close(sources[i]);
    }
    if (pid < 0) return orvell_platform::fail(Error::from_errno(fork_errno, "cannot start " + name));
    // Also from this side, so that a kill of the group right after start
    // cannot miss a child that has not run yet.
    ::setpgid(pid, pid);

    status->write.reset();
    in.read.reset();
    out.write.reset();
    err.write.reset();
    int code = 0;
    ssize_t n;
    while ((n = ::read(status->read.get(), &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof code)) {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return orvell_platform::fail(Error::from_errno(code, "cannot start " + name));
    }

    Child child;
    child.pid_ = pid;
    child.pidfd_.reset(pidfd_open(pid));
    child.limit_ = plan.output_limit;
    child.outcome_.limit = plan.time_limit;
    if (plan.time_limit.count() > 0) child.deadline_ = Clock::now() + plan.time_limit;
    if (plan.input_pipe) {
        child.in_ = std::move(in.write);
        child.input_is_callers_ = true;
    } else if (plan.input && !plan.input->empty()) {
        child.input_ = *plan.input;
        child.in_ = std::move(in.write);
        set_nonblocking(child.in_.get());
    }
    child.out_ = std::move(out.read);
    child.err_ = std::move(err.read);
    if (child.out_) set_nonblocking(child.out_.get());
    if (child.err_) set_nonblocking(child.err_.get());
    return child;
}

Result<Outcome> run(const Command& plan) {
    auto child = start(plan);
    if (!child) return orvell_platform::fail(child.error());
    return child->wait();
}

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        stop();
        pid_ = std::exchange(o.pid_, -1);
        pidfd_ = std::move(o.pidfd_);
        in_ = std::move(o.in_);
        out_ = std::move(o.out_);
        err_ = std::move(o.err_);
        input_ = std::move(o.input_);
        input_done_ = o.input_done_;
        input_is_callers_ = o.input_is_callers_;
        limit_ = o.limit_;
        deadline_ = o.deadline_;
        outcome_ = std::move(o.outcome_);
        exited_ = o.exited_;
    }
    return *this;
}

Child::~Child() { stop(); }

void Child::stop() {
    if (pid_ > 0) (void)end();
}

bool Child::end() {
    if (pid_ <= 0) return true;
    signal_group(SIGKILL);
    const bool reaped = reap_killed();
    close_streams();
    pid_ = -1;
    return reaped;
}

bool Child::reap_killed() {
    // A killed child is given a moment to die even when the way out is
    // spent: it usually takes a few milliseconds.
    const Clock::time_point dying_until = Clock::now() + kDyingAtLeast;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got < 0 && errno == EINTR) continue;
        if (got == pid_) {
            finish_reap(status);
            return true;
        }
        if (got < 0) return false;
        // Still dying. Before a stop it is waited for as long as it takes;
        // once the way out has begun (before this wait or during it, so the
        // wait looks in slices), no longer than what is left of it.
        long long slice = kDyingSlice.count();
        if (const auto out = way_out::deadline()) {
            const auto until = std::max(*out, dying_until);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                log::say("orvell-platform-linux: child: " + std::to_string(pid_) +
                         " was killed on the way out and had not ended when the stop's time ran out; it is left to "
                         "end by itself");
                return false;
            }
            slice = std::min<long long>(slice, left.count());
        }
        // The pidfd wakes the poll at the end; without one, look again soon.
        pollfd fd{pidfd_ ? pidfd_.get() : -1, POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(pidfd_ ? slice : std::min<long long>(slice, 20)));
    }
}

pid_t Child::release() noexcept {
    close_streams();
    pidfd_.reset();
    return std::exchange(pid_, -1);
}

void Child::signal_group(int sig) const {
    if (pid_ <= 0 || exited_) return;
    ::kill(-pid_, sig);
    ::kill(pid_, sig);
}

std::vector<Child::Wait> Child::descriptors() const {
    std::vector<Wait> w;
    if (pid_ <= 0) return w;
    if (in_ && !input_is_callers_) w.push_back({in_.get(), POLLOUT});
    if (out_) w.push_back({out_.get(), POLLIN});
    if (err_) w.push_back({err_.get(), POLLIN});
    if (pidfd_) w.push_back({pidfd_.get(), POLLIN});
    return w;
}

std::optional<Clock::time_point> Child::deadline() const {
    if (pid_ <= 0) return std::nullopt;
    std::optional<Clock::time_point> when = deadline_;
    if (!pidfd_) {
        const auto recheck = Clock::now() + kRecheck;
        if (!when || recheck < *when) when = recheck;
    }
    return when;
}

void Child::close_streams() {
    in_.reset();
    out_.reset();
    err_.reset();
    pidfd_.reset();
}

void Child::finish_reap(int status) {
    exited_ = true;
    if (WIFEXITED(status)) {
        outcome_.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome_.status = -1;
        outcome_.signal = WTERMSIG(status);
    }
}

std::optional<Outcome> Child::pump() {
    if (pid_ <= 0) return std::nullopt;

    if (in_ && !input_is_callers_) {
        // A child that closed its input must not take the parent down with
        // SIGPIPE: the signal is held for this write and a pending one taken.
        sigset_t pipe_set, old;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
        bool done = false;
        while (input_done_ < input_.size()) {
            const ssize_t n = ::write(in_.get(), input_.data() + input_done_, input_.size() - input_done_);
            if (n > 0) {
                input_done_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            done = true;  // EPIPE or another failure: the child reads no more
            break;
        }
        if (done || input_done_ >= input_.size()) in_.reset();
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
            const struct timespec zero {};
            ::sigtimedwait(&pipe_set, nullptr, &zero);
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (out_ && !drain(out_.get(), outcome_.out, limit_, outcome_.out_truncated)) out_.reset();
    if (err_ && !drain(err_.get(), outcome_.err, limit_, outcome_.err_truncated)) err_.reset();

    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == pid_) {
        finish_reap(status);
    } else if (deadline_ && Clock::now() >= *deadline_) {
        outcome_.timed_out = true;
        signal_group(SIGKILL);
        if (!reap_killed()) {
            outcome_.status = -1;
            outcome_.signal = SIGKILL;
        }
    } else {
        return std::nullopt;
    }
    // What the child wrote before it went is still in the pipes; whatever
    // it left running in its group does not hold the caller up.
    if (out_) drain(out_.get(), outcome_.out, limit_, outcome_.out_truncated);
    if (err_) drain(err_.get(), outcome_.err, limit_, outcome_.err_truncated);
    close_streams();
    pid_ = -1;
    return std::move(outcome_);
}

Outcome Child::wait() {
    while (true) {
        if (auto done = pump()) return std::move(*done);
        std::vector<pollfd> fds;
        for (const Wait& w : descriptors()) fds.push_back({w.fd, w.events, 0});
        int timeout = -1;
        if (auto when = deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*when - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
        }
        if (fds.empty() && timeout < 0) timeout = static_cast<int>(kRecheck.count());
        ::poll(fds.data(), fds.size(), timeout);
    }
}

}  // namespace orvell_platform_linux::child
