/*
 * Runs an app through the platform's child runner and remembers how it ended. running() is what
 * collects the end, and exit_status() and signal() go by what it stored.
 */
#include "velmar_ui/testing/app_started.h"

#include <signal.h>

namespace velmar_ui::e2e {

namespace child = orvell_platform_linux::child;

bool Started::start(const std::vector<std::string>& argv, const Env& env, const fs::path& err, std::string& why) {
    // The shell only opens the file as standard error and becomes the
    // program (exec): the runner's clean start reaches it unchanged.
    std::vector<std::string> args = {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh", err.string()};
    // The shell takes the first argument as the log's path and shifts it away, so argv reaches the
    // program with its blanks and quotes intact.
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<std::string> vars;
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    child::Command plan{.argv = args, .env = child::environment_with(vars)};
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Null;
    auto started = child::start(plan);
    if (!started) {
        why = started.error().text();
        return false;
    }
    child_ = std::move(*started);
    // Because the shell execs, this pid becomes the program's own.
    pid_ = child_.pid();
    ended_.reset();
    return true;
}

bool Started::running() {
    if (!ended_ && child_.running()) {
        if (auto done = child_.pump()) ended_ = std::move(*done);
    }
    return !ended_ && child_.running();
}

int Started::exit_status(std::chrono::milliseconds limit) {
    (void)within(
        limit, [&] { return !running(); }, std::chrono::milliseconds(20));
    // -1 while no end has been collected within the limit.
    return ended_ ? ended_->status : -1;
}

void Started::signal(int sig) const {
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

}  // namespace velmar_ui::e2e
