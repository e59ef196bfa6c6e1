// Helper processes of the network tests: started here or in the "peer"
// network namespace that netns-run made, their standard output read line by
// line with a time limit, and killed when the test is done with them (and
// by the kernel should the test itself die first).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "orvell_testing/wait.h"

namespace dozuvurez::test {

class Child {
public:
    enum class Where { Here, Peer };

    // Starts argv (argv[0] looked up in PATH). Standard output is a pipe
    // read by line(); standard error goes to the test's.
    Child(std::vector<std::string> argv, Where where = Where::Here);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of standard output, without its end; nothing when the
    // limit passed or the output ended (output_ended() tells which).
    std::optional<std::string> line(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Whether standard output has ended: the child closed it, or ended.
    bool output_ended() const { return ended_; }
    // Raw bytes of standard output as they come, up to the limit or the end.
    std::string read_for(std::chrono::milliseconds limit);
    // Each read of standard output with the time it arrived.
    struct Piece {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
    };
    std::vector<Piece> pieces_for(std::chrono::milliseconds limit);

    // Stops it (SIGTERM, then SIGKILL) and reaps it; its exit status, or -1.
    int stop();
    // Waits for it to end by itself; its exit status, or -1 past the limit.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    bool ended_ = false;
    bool reaped_ = false;
    int status_ = -1;
};

// Whether the tests run inside netns-run's namespaces.
bool in_test_namespace();

// Why this process cannot send multicast on an interface it names, or
// nothing when it can. qemu's user mode passes on only the socket options
// it knows, and IP_MULTICAST_IF is not among them.
std::optional<std::string> multicast_unavailable();

// The first line of a command's output when run in the "peer" namespace
// (or here), for quick tools such as ip. The limit only ends a command that
// hangs: a busy machine can take seconds over a loop of them.
std::optional<std::string> run_in(Child::Where where, std::vector<std::string> argv,
                                  std::chrono::milliseconds limit = orvell_testing::kGuard);

}  // namespace dozuvurez::test
