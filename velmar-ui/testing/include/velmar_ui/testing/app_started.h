// A program started as the session starts it: through the system's child
// runner (orvell_platform_linux::child: a process group of its own, every
// signal at its default and none blocked, dying with the test), its
// standard error into a file the test reads while it runs. An end-to-end
// test that starts the program this way sees what the device sees: no
// disposition inherited from the test process (ctest or a shell may leave
// SIGPIPE ignored) changes how the program meets a peer that went away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvell_platform_linux/child.h"
#include "velmar_ui/testing/app_e2e.h"

namespace velmar_ui::e2e {

class Started {
public:
    // False (with the runner's sentence in why) when it did not start.
    bool start(const std::vector<std::string>& argv, const Env& env, const fs::path& err, std::string& why);
    // Whether it still runs (what it said so far is in the file).
    bool running();
    // Its end within the limit; the exit status, -1 when it ended by a
    // signal or has not ended.
    int exit_status(std::chrono::milliseconds limit);
    // The signal that ended it, 0 when none (or not ended).
    int end_signal() const { return ended_ ? ended_->signal : 0; }
    // To the program itself (not its group).
    void signal(int sig) const;
    pid_t pid() const { return pid_; }

private:
    orvell_platform_linux::child::Child child_;
    std::optional<orvell_platform_linux::child::Outcome> ended_;
    pid_t pid_ = -1;
};

}  // namespace velmar_ui::e2e
