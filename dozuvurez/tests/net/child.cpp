#include "child.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "orvell_testing/process.h"

extern char** environ;

namespace dozuvurez::test {

namespace {

std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string cand = p.substr(start, end - start) + "/" + name;
        if (::access(cand.c_str(), X_OK) == 0) return cand;
        start = end + 1;
    }
    return name;
}

// What the child needs between its fork and its exec, all made before.
struct Launch {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* why;  // the start of the message should the exec fail
    std::size_t why_size;
    int ns;  // the network namespace to enter, or -1
    int out;
    pid_t parent;
};

// The child is a copy of a process with many threads, any of which may have
// held a lock of the C library or of a sanitizer's runtime at the fork, and
// that lock stays held in the copy for good. Up to its exec the child
// therefore makes system calls only, none of them through a function a
// sanitizer wraps (prctl and _exit are), and runs no sanitizer's checks.
#define TEST_CHILD_SIDE __attribute__((no_sanitize("address", "undefined"), noinline))

// The kernel's sigset_t, which is not the C library's.
constexpr unsigned long kKernelSigsetBytes = 64 / 8;

TEST_CHILD_SIDE [[noreturn]] void give_up(const Launch& l, int code, long err) {
    char digits[24];
    std::size_t n = sizeof digits;
    digits[--n] = '\n';
    digits[--n] = ')';
    unsigned long v = err < 0 ? static_cast<unsigned long>(-err) : static_cast<unsigned long>(err);
    do {
        digits[--n] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n > 0);
    ::syscall(SYS_write, STDERR_FILENO, l.why, l.why_size);
    ::syscall(SYS_write, STDERR_FILENO, digits + n, sizeof digits - n);
    for (;;) ::syscall(SYS_exit_group, code);
}

TEST_CHILD_SIDE [[noreturn]] void run_child(const Launch& l) {
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0UL, 0UL, 0UL);
    // The parent may have died before the request took effect.
    if (::syscall(SYS_getppid) != l.parent) for (;;) ::syscall(SYS_exit_group, 127);
    // Default dispositions and an empty mask, as the device's runner leaves
    // its children: all zero is SIG_DFL, no flags, no mask, whatever the
    // architecture's layout of the kernel's sigaction.
    unsigned long dfl[8] = {};
    for (int sig = 1; sig <= 64; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, dfl, nullptr, kKernelSigsetBytes);
    }
    if (l.ns >= 0 && ::syscall(SYS_setns, l.ns, CLONE_NEWNET) != 0) give_up(l, 126, errno);
    const long placed = l.out == STDOUT_FILENO ? ::syscall(SYS_fcntl, STDOUT_FILENO, F_SETFD, 0)
                                               : ::syscall(SYS_dup3, l.out, STDOUT_FILENO, 0);
    if (placed < 0) give_up(l, 127, errno);
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kKernelSigsetBytes);
    ::syscall(SYS_execve, l.path, l.argv, l.envp);
    give_up(l, 127, errno);
}

// A fork by the bare system call: the C library's fork would run the
// handlers other libraries registered for the child, in the child.
TEST_CHILD_SIDE pid_t spawn(const Launch& l) {
    const long pid = ::syscall(SYS_clone, static_cast<unsigned long>(SIGCHLD), 0UL, 0UL, 0UL, 0UL);
    if (pid == 0) run_child(l);
    return static_cast<pid_t>(pid);
}

}  // namespace

bool in_test_namespace() {
    const char* v = std::getenv("DOZUVUREZ_NETNS_INSIDE");
    return v != nullptr && std::string(v) == "1" && std::filesystem::exists("/run/netns/peer");
}

std::optional<std::string> multicast_unavailable() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return std::string("no UDP socket: ") + std::strerror(errno);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    const int e = errno;
    ::close(fd);
    if (rc == 0) return std::nullopt;
    std::string why = std::string("IP_MULTICAST_IF: ") + std::strerror(e);
    if (const auto emulator = orvell_testing::emulator()) why += ", under the emulator " + *emulator;
    return why;
}

Child::Child(std::vector<std::string> argv, Where where) {
    // Everything the child needs is made before the fork.
    const std::string program = find_program(argv.at(0));
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string why = "test child: cannot start " + program + " (errno ";
    int ns = -1;
    if (where == Where::Peer) {
        ns = ::open("/run/netns/peer", O_RDONLY | O_CLOEXEC);
        if (ns < 0) throw std::runtime_error("no peer network namespace (run the test through netns-run)");
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (ns >= 0) ::close(ns);
        throw std::runtime_error("pipe failed");
    }
    const Launch launch{program.c_str(), cargv.data(), environ, why.data(), why.size(), ns, fds[1], ::getpid()};

    // With every signal held across the fork no handler of this process runs
    // in the child before it has put back the default dispositions.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_ = spawn(launch);
    const int fork_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (ns >= 0) ::close(ns);
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(fork_errno));
    }
    out_ = fds[0];
}

Child::~Child() {
    stop();
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> Child::line(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string l = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return l;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (out_ < 0) return std::nullopt;
        // A limit of zero (or one passed) still takes what is already written.
        pollfd p{out_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            return std::nullopt;
        }
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

std::vector<Child::Piece> Child::pieces_for(std::chrono::milliseconds limit) {
    std::vector<Piece> out;
    if (!pending_.empty()) out.push_back({std::chrono::steady_clock::now(), std::exchange(pending_, {})});
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return out;
        pollfd p{out_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return out;
        char buf[65536];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            return out;
        }
        out.push_back({std::chrono::steady_clock::now(), std::string(buf, static_cast<std::size_t>(n))});
    }
}

std::string Child::read_for(std::chrono::milliseconds limit) {
    std::string all;
    for (auto& p : pieces_for(limit)) all += p.bytes;
    return all;
}

int Child::wait(std::chrono::milliseconds limit) {
    if (reaped_) return status_;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        ::usleep(10000);
    }
}

int Child::stop() {
    if (reaped_ || pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    if (wait(std::chrono::milliseconds(2000)) == -1 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        reaped_ = true;
        status_ = -1;
    }
    return status_;
}

std::optional<std::string> run_in(Child::Where where, std::vector<std::string> argv, std::chrono::milliseconds limit) {
    Child c(std::move(argv), where);
    auto l = c.line(limit);
    int rc = c.wait(limit);
    if (rc != 0) return std::nullopt;
    return l ? *l : std::string();
}

}  // namespace dozuvurez::test
