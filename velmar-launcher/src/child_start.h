// The one place where the launcher library starts a child program, until
// the device layer's shared runner takes over: an argument vector (no
// shell), a clean signal mask, standard streams on the null device unless
// asked otherwise, optional lower priorities, optional own process group.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_launcher::child {

struct Spec {
    std::vector<std::string> argv;           // argv[0] is the program's path
    std::vector<std::string> extra_env;      // "NAME=value" added to ours
    bool keep_stderr = false;                // else the null device
    bool capture_stdout = false;             // a pipe the caller reads
    bool own_group = true;
    std::optional<int> nice;                 // scheduling priority
    bool idle_io = false;                    // the idle input/output class
};

struct Started {
    pid_t pid = -1;
    orvell_platform::UniqueFd out;  // capture_stdout only
};

orvell_platform::Result<Started> start(const Spec& spec);

// The exit status once the child has ended (-1 for a signal), none while it
// runs; an error when it cannot be asked.
orvell_platform::Result<std::optional<int>> poll(pid_t pid);
// Waits for the end; the exit status, -1 for a signal or an error.
int wait(pid_t pid);
// SIGKILL to the child (its group when it has one) and the wait.
void kill_and_reap(pid_t pid, bool group);

}  // namespace velmar_launcher::child
