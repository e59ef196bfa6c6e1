/*
 * Passes starting, stopping and lowering the priority of a background child on to the platform's
 * child runner, with output and errors discarded.
 */
#include "child.h"

#include <signal.h>
#include <sys/resource.h>

namespace velmar_launcher::child {

namespace runner = orvell_platform_linux::child;

void Child::kill_and_reap() noexcept {
    if (!inner_.running()) return;
    (void)inner_.end();
}

void Child::lower_priority() const noexcept {
    // Asked first, since the pid of a child already reaped can come to name another process.
    if (inner_.running()) ::setpriority(PRIO_PROCESS, static_cast<id_t>(inner_.pid()), 19);
}

orvell_platform::Result<Child> start(const std::vector<std::string>& argv) {
    runner::Command plan{.argv = argv};
    plan.out = runner::Stream::Null;
    plan.err = runner::Stream::Null;
    auto started = runner::start(plan);
    if (!started) return std::unexpected(started.error());
    return Child(std::move(*started));
}

}  // namespace velmar_launcher::child
