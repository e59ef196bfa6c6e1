#include "child.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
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
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::string program = find_program(argv.at(0));
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int ns = -1;
    if (where == Where::Peer) {
        ns = ::open("/run/netns/peer", O_RDONLY | O_CLOEXEC);
        if (ns < 0) throw std::runtime_error("no peer network namespace (run the test through netns-run)");
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (ns >= 0 && ::setns(ns, CLONE_NEWNET) != 0) ::_exit(126);
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(program.c_str(), cargv.data());
        ::_exit(127);
    }
    if (ns >= 0) ::close(ns);
    ::close(fds[1]);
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
