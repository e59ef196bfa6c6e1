// Starting panel-bridge the way the session does, for the tests and the
// benchmark: a sealed surface named by its /proc path, a connected stream
// socket as descriptor 0, standard error kept in a file, and the program on
// a umockdev testbed (which gives it the board's model file).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvell_platform/fd.h"

namespace bridge_test {

using namespace std::chrono_literals;

inline std::string testbed_run() { return std::string(ORVELL_TESTDATA) + "/devices/run"; }
inline bool have_umockdev() { return std::system("command -v umockdev-run >/dev/null 2>&1") == 0; }

inline std::string surface_path(int fd) { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd); }

class BridgeProcess {
public:
    // Runs `program args...` on the device's testbed (an empty device runs
    // it directly), with env added to this process's environment.
    BridgeProcess(const std::string& device, const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env, std::filesystem::path err)
        : err_(std::move(err)) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        sock_.reset(pair[0]);
        orvell_platform::UniqueFd theirs(pair[1]);
        std::vector<std::string> argv;
        if (!device.empty()) argv = {testbed_run(), device, "--"};
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(theirs.get(), 0);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, 2);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> a;
            for (auto& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            ::execv(a[0], a.data());
            ::_exit(127);
        }
        if (pid_ > 0) ::setpgid(pid_, pid_);
    }
    ~BridgeProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    bool started() const { return pid_ > 0 && sock_; }
    pid_t pid() const { return pid_; }
    int socket() const { return sock_.get(); }

    bool send(const std::string& bytes) {
        return ::send(sock_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Closes this side: the bridge reads the end of its input.
    void hang_up() { sock_.reset(); }

    // One line from the bridge without its newline; none on a time-out or
    // the end of the stream. The limit is a guard: a bridge starting beside
    // the whole suite (Qt, its plug-in, umockdev) can take many seconds to
    // say READY.
    std::optional<std::string> line(std::chrono::milliseconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{sock_.get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[256];
            const ssize_t n = ::recv(sock_.get(), buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Whether the bridge's end closed (it exited) within the limit.
    bool closed_within(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{sock_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                if (::recv(sock_.get(), buf, sizeof buf, MSG_DONTWAIT) == 0) return true;
            }
        }
        return false;
    }

    // The exit status, or none when it has not ended within the limit.
    std::optional<int> wait(std::chrono::milliseconds limit = 60s) {
        if (status_) return status_;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int st = 0;
            const pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            ::usleep(10000);
        }
    }

    // The bridge program itself, under the testbed's runner: the runner's
    // one child.
    std::optional<pid_t> program_pid() const {
        std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        pid_t child = 0;
        if (children >> child) return child;
        return std::nullopt;
    }

    std::string err() const {
        std::ifstream in(err_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path err_;
    orvell_platform::UniqueFd sock_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string buffer_;
};

}  // namespace bridge_test
