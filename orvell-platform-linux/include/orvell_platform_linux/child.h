// The one way a program of the system starts another program.
//
// A child is started from an argument vector (never through a shell), in a
// process group of its own with every signal at its default and none
// blocked, with only the descriptors it is given, and by default dies with
// its parent. Its standard input is /dev/null, a text the runner writes, or
// a descriptor the caller hands in; its output is inherited, dropped or
// captured up to a bound (the rest is read and thrown away, so a chatty
// child never blocks on a full pipe). Past its time limit the whole group
// is killed, so whatever the child started goes with it.
//
// Blocking use:
//
//     child::Command plan{.argv = {"/usr/bin/minisign", "-Vm", file}};
//     plan.time_limit = std::chrono::seconds(30);
//     auto done = child::run(plan);
//     if (!done) return fail(done.error());          // could not start it
//     if (!done->succeeded()) say(done->describe());  // "exited with status 1"
//
// From an event loop: `start` returns a Child; poll its `descriptors()`
// together with the loop's own, call `pump()` when any is ready (and at
// least by `deadline()`), and the Outcome arrives from `pump()` once the
// child has exited or been killed.
//
// A long-lived child spoken to in lines (an engine, a helper that answers
// requests): start it with `input_pipe` and captured output, take both
// pipe ends with `take_input()` and `take_output()`, write and read them
// yourself, and ask `pump()` now and then whether it is still alive.
//
// The child is started with fork and execve rather than posix_spawn: the
// parent-death signal has to be set in the child, which posix_spawn cannot
// do. Between the two the child makes only async-signal-safe calls, so
// starting children from a threaded program is safe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace orvell_platform_linux::child {

using orvell_platform::Result;

// What becomes of the child's standard output or standard error.
enum class Stream {
    Inherit,  // the parent's own
    Null,     // /dev/null
    Capture,  // kept in the Outcome, up to the output limit
};

struct Command {
    // argv[0] is the program. A name without a slash is looked up in PATH.
    std::vector<std::string> argv = {};
    // The child's whole environment ("NAME=value"); the parent's when unset.
    std::optional<std::vector<std::string>> env = {};
    // The child's working folder; the parent's when empty.
    std::string dir = {};
    // Written to the child's standard input, which is then closed. Without
    // it (and without input_fd) standard input is /dev/null.
    std::optional<std::string> input = {};
    // A descriptor to hand in as standard input instead (not taken over).
    int input_fd = -1;
    // Standard input is a pipe kept open for the caller, who takes its
    // writing end with take_input() (input and input_fd are then unused).
    bool input_pipe = false;
    Stream out = Stream::Capture;
    Stream err = Stream::Capture;
    // Bytes kept of each captured stream.
    std::size_t output_limit = 1 << 20;
    // Zero: no limit. Past it the child's process group gets SIGKILL.
    std::chrono::milliseconds time_limit{0};
    // Descriptors the child keeps, at the same numbers; every other one
    // above standard error is closed at exec.
    std::vector<int> keep_fds = {};
    // The child gets SIGKILL when the thread that started it goes.
    bool die_with_parent = true;
};

struct Outcome {
    // The exit status, or -1 when a signal ended the child.
    int status = -1;
    // The signal that ended the child, or 0.
    int signal = 0;
    // The time limit passed and the group was killed.
    bool timed_out = false;
    std::string out;
    std::string err;
    // A captured stream said more than the output limit.
    bool out_truncated = false;
    bool err_truncated = false;

    // Exited by itself with status 0.
    bool succeeded() const noexcept { return status == 0 && !timed_out; }
    // "exited with status 3", "killed by signal 9", "timed out after 2.5 s".
    std::string describe() const;

    std::chrono::milliseconds limit{0};
};

class Child {
public:
    Child() = default;
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // A child still running when its owner goes is killed with its group
    // and reaped.
    ~Child();

    pid_t pid() const noexcept { return pid_; }
    bool running() const noexcept { return pid_ > 0; }

    // The descriptors to wait on for reading or writing (poll events are
    // given with each); empty once the child is done.
    struct Wait {
        int fd;
        short events;
    };
    std::vector<Wait> descriptors() const;
    // When the time limit runs out; nullopt without one.
    std::optional<std::chrono::steady_clock::time_point> deadline() const;

    // Moves what is ready (input out, output in), kills the group when the
    // deadline has passed, and reaps the child once it has exited. Never
    // blocks. Returns the Outcome once, when the child is done.
    std::optional<Outcome> pump();
    // Blocks until the child is done (bounded by the time limit).
    Outcome wait();
    // The standard output captured so far, for a caller that reads a
    // child's progress lines while it runs.
    const std::string& output() const noexcept { return outcome_.out; }
    // The same for standard error: a caller that bounds what a child may
    // say ends it as soon as either stream runs over.
    const std::string& error_output() const noexcept { return outcome_.err; }
    // Hands the caller the writing end of the child's input pipe (started
    // with input_pipe), blocking; empty when there is none. Closing it is
    // the child's end of input.
    orvell_platform::UniqueFd take_input() noexcept { return std::move(in_); }
    // Hands the caller the reading end of the child's captured standard
    // output, non-blocking; from then on pump() no longer reads it.
    orvell_platform::UniqueFd take_output() noexcept { return std::move(out_); }
    // Sends a signal to the child's whole group.
    void signal_group(int sig) const;
    // SIGKILL to the whole group, then the child's end waited for and
    // reaped. Once a stop's way out has begun (way_out.h) the wait is no
    // longer than what is left of it: a child whose death outlasts that (one
    // at the lowest priority on a busy machine takes seconds to die) is said
    // in a line and left to the system, never waited for again. Whether it
    // was reaped.
    bool end();
    // Lets the child run on by itself: from now on nothing here signals,
    // kills or reaps it (the caller may reap it by its process number). Its
    // process number, or -1 when there was none. A child meant to outlive
    // its parent is started with die_with_parent false.
    pid_t release() noexcept;

private:
    friend Result<Child> start(const Command& plan);
    void stop();
    // Waits for a child just killed, as end() says; whether it was reaped.
    bool reap_killed();
    void close_streams();
    void finish_reap(int status);

    pid_t pid_ = -1;
    orvell_platform::UniqueFd pidfd_;
    orvell_platform::UniqueFd in_;
    orvell_platform::UniqueFd out_;
    orvell_platform::UniqueFd err_;
    std::string input_;
    std::size_t input_done_ = 0;
    bool input_is_callers_ = false;
    std::size_t limit_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    Outcome outcome_;
    bool exited_ = false;
};

// The step a child takes between its fork (or clone) and exec so that it
// never outlives the process `parent` (its id taken before the fork): the kernel is asked
// for SIGKILL when the parent dies, and a child whose parent is already gone
// sends itself SIGKILL. Returns 0, or the error number of the request, which
// then fails the start. Async-signal-safe.
int parent_death_guard(pid_t parent) noexcept;

// Starts the child. Fails with "cannot start {program}: {reason}" when the
// program cannot be found or executed.
Result<Child> start(const Command& plan);

// Starts the child and waits for it.
Result<Outcome> run(const Command& plan);

// The parent's environment with the given "NAME=value" entries set (an
// entry "NAME" alone removes the variable).
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

}  // namespace orvell_platform_linux::child
