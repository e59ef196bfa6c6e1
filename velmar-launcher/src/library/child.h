// The background children of the launcher library (cover extraction, sleep
// pictures): started with an argument vector, never through a shell, in a
// process group of their own, with standard input, output and error on the
// null device, a clean signal mask and death with the session. Every start
// and end of such a child goes through here.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_launcher::child {

// How a child ended.
struct Outcome {
    bool exited = false;  // ended through exit; otherwise by a signal
    int code = 0;         // the exit status or the signal number

    bool success() const noexcept { return exited && code == 0; }
    // "exit status 3" or "killed by signal 9".
    std::string text() const;
};

// One running child. Move-only; dropping a child that still runs kills its
// group and reaps it, so no child outlives its owner.
class Child {
public:
    Child() = default;
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const noexcept { return pid_; }
    bool running() const noexcept { return pid_ > 0; }

    // Has it ended? None while it runs; the outcome once (the child is
    // reaped); an error when the question itself failed.
    orvell_platform::Result<std::optional<Outcome>> try_wait();
    // SIGKILL to its whole group, then wait for it; errors ignored.
    void kill_and_reap() noexcept;
    // Lowest scheduling priority for the child (19); failure ignored.
    void lower_priority() const noexcept;

private:
    friend orvell_platform::Result<Child> start(const std::vector<std::string>& argv);
    explicit Child(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
};

// Starts argv[0] (a path) with the rest as its arguments. The error says
// why it could not start (a missing or non-executable program among them).
orvell_platform::Result<Child> start(const std::vector<std::string>& argv);

}  // namespace velmar_launcher::child
