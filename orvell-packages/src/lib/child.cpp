/*
 * Runs one program through the platform's child runner, with this process's streams or null ones,
 * and reduces the outcome to an Exit or a start error.
 */
#include "child.h"

#include <unistd.h>

#include "orvell_platform_linux/child.h"

namespace orvell_packages::child {

orvell_platform::Result<Exit> run(const std::vector<std::string>& argv, Streams streams) {
    namespace runner = orvell_platform_linux::child;
    runner::Command plan;
    plan.argv = argv;
    const bool inherit = streams == Streams::Inherit;
    plan.input_fd = inherit ? STDIN_FILENO : -1;
    plan.out = inherit ? runner::Stream::Inherit : runner::Stream::Null;
    plan.err = plan.out;
    auto done = runner::run(plan);
    if (!done) {
        // The command line prints a system failure as the system's text
        // alone.
        const int code = done.error().os_code;
        return orvell_platform::fail(code ? orvell_platform::Error::from_errno(code) : done.error());
    }
    // Signal 9 becomes {false, 9} and exit status 3 becomes {true, 3}, so callers must look at
    // exited before they read status.
    if (done->signal != 0) return Exit{false, done->signal};
    return Exit{true, done->status};
}

}  // namespace orvell_packages::child
