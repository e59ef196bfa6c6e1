// testbed-drive DEVICE CONTROL [--plug ACCESSORY]... -- PROGRAM [ARGS...]
//
// Runs PROGRAM on a device testbed of testdata/devices built in this
// process, as testdata/devices/run does, and gives it input when the test
// says so rather than on a timetable: every line "ROLE FILE" written to the
// FIFO at CONTROL writes that event file's records into the role's node at
// once (Testbed::send). A walk can so wait for what each tap brought, under
// an emulator or a loaded machine alike, before it makes the next.
//
// Exits with the program's status (128 and the signal when a signal ended
// it), or 77, CTest's skip code, when no testbed can be built here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvell_testbed/testbed.h"

namespace {

volatile sig_atomic_t child_pid = 0;

void forward(int sig) {
    if (child_pid > 0) ::kill(child_pid, sig);
}

int usage() {
    std::fprintf(stderr, "usage: testbed-drive DEVICE CONTROL [--plug ACCESSORY]... -- PROGRAM [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    if (argc < 5) return usage();
    const std::string device = argv[1];
    const std::string control = argv[2];
    std::vector<std::string> plugs;
    int at = 3;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        if (std::strcmp(argv[at], "--plug") != 0 || at + 1 >= argc) return usage();
        plugs.emplace_back(argv[++at]);
    }
    if (at + 1 >= argc) return usage();
    char** program = argv + at + 1;

    if (!orvell_testbed::preload_active()) {
        std::fprintf(stderr, "testbed-drive: umockdev's preload library cannot be loaded here\n");
        return 77;
    }
    orvell_testbed::Testbed testbed(device);
    for (const auto& p : plugs)
        if (testbed.ok()) testbed.plug(p);
    if (!testbed.ok()) {
        std::fprintf(stderr, "testbed-drive: %s\n", testbed.error().c_str());
        return 77;
    }
    // Read and written here, so the FIFO never reads as ended between two
    // writers.
    const int fifo = ::open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        std::fprintf(stderr, "testbed-drive: %s: %s\n", control.c_str(), std::strerror(errno));
        return 2;
    }

    struct sigaction sa {};
    sa.sa_handler = forward;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        ::execvp(program[0], program);
        std::fprintf(stderr, "testbed-drive: %s: %s\n", program[0], std::strerror(errno));
        _exit(127);
    }
    child_pid = child;

    std::string pending;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pollfd p{fifo, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fifo, buf, sizeof buf);
        if (n <= 0) continue;
        pending.append(buf, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const auto space = line.find(' ');
            if (space == std::string::npos || !testbed.send(line.substr(0, space), line.substr(space + 1)))
                std::fprintf(stderr, "testbed-drive: could not send \"%s\": %s\n", line.c_str(),
                             testbed.error().c_str());
        }
    }
}
