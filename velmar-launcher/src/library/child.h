// The background children of the launcher library (cover extraction, sleep
// pictures), over the device layer's one child runner: an argument vector,
// a process group of their own, standard input, output and error on the
// null device, death with the session. Their time limits are the callers'
// (they run on the session's clock), so the runner is given none; a kill
// always goes to the whole group.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/child.h"

namespace velmar_launcher::child {

using Outcome = orvell_platform_linux::child::Outcome;

// One running child. Move-only; dropping a child that still runs kills its
// group and reaps it, so no child outlives its owner.
class Child {
public:
    explicit Child(orvell_platform_linux::child::Child inner) : inner_(std::move(inner)) {}

    bool running() const noexcept { return inner_.running(); }
    // Has it ended? None while it runs; the outcome once (the child is
    // reaped). Never blocks.
    std::optional<Outcome> try_wait() { return inner_.pump(); }
    // SIGKILL to its whole group, then wait for it (within a stop's way
    // out, no longer than it allows); errors ignored.
    void kill_and_reap() noexcept;
    // Lowest scheduling priority for the child (19); failure ignored.
    void lower_priority() const noexcept;

private:
    orvell_platform_linux::child::Child inner_;
};

// Starts argv[0] with the rest as its arguments, or says why it could not.
orvell_platform::Result<Child> start(const std::vector<std::string>& argv);

}  // namespace velmar_launcher::child
