/*
 * Starts a child program with fork and execve and collects its exit status later. The start call
 * prepares arguments, environment, null device and optional pipe in the parent, so the child only
 * rewires itself and executes. The caller keeps the pid, asks for the status without blocking
 * through poll, or blocks in wait or kill_and_reap. A status can be collected only once; after
 * that the pid may belong to another process and must not be used again.
 */
#include "child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace velmar_launcher::child {

using orvell_platform::Result;

// An error here means that nothing was started. A program that cannot be executed is still a
// successful start and shows up later as exit status 127.
orvell_platform::Result<Started> start(const Spec& spec) {
    if (spec.argv.empty()) return std::unexpected(orvell_platform::Error::invalid_input("no program to start"));
    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls are made.
    std::vector<char*> argv;
    // These pointers borrow the strings in spec, which outlives the call; execve does not write to
    // them.
    for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // An inherited variable is dropped when extra_env names it, so the child never sees both
        // values.
        for (const auto& add : spec.extra_env)
            if (add.substr(0, add.find('=')) == name) replaced = true;
        if (!replaced) env_text.push_back(std::move(entry));
    }
    for (const auto& add : spec.extra_env) env_text.push_back(add);
    std::vector<char*> envp;
    // Pointers are taken only once env_text is complete, since a later push_back could move the
    // strings.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return orvell_platform::fail_errno(errno, "/dev/null");
    orvell_platform::UniqueFd null_owner(null_fd);
    int pipe_fds[2] = {-1, -1};
    if (spec.capture_stdout && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return orvell_platform::fail_errno(errno, "pipe");
    // The parent's write end closes on return. If it stayed open, the reader would never see the
    // end of the output.
    orvell_platform::UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);

    pid_t pid = ::fork();
    if (pid < 0) return orvell_platform::fail_errno(errno, "fork");
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Ignored signals and the signal mask survive execve, so both are reset here.
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        if (spec.own_group) setpgid(0, 0);
        // The descriptors were opened close-on-exec; the copies made by dup2 are not, so they
        // remain for the new program.
        dup2(null_fd, 0);
        dup2(spec.capture_stdout ? pipe_fds[1] : null_fd, 1);
        if (!spec.keep_stderr) dup2(null_fd, 2);
        if (spec.nice) setpriority(PRIO_PROCESS, 0, *spec.nice);
        if (spec.idle_io) {
            // IOPRIO_CLASS_IDLE (3) in the class bits, for this process.
            syscall(SYS_ioprio_set, 1, 0, (3 << 13));
        }
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    Started s;
    s.pid = pid;
    // Set in the child and here, so the group exists whichever runs first and kill_and_reap can
    // signal it at once.
    if (spec.own_group) setpgid(pid, pid);
    s.out = std::move(read_end);
    return s;
}

Result<std::optional<int>> poll(pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r < 0) return orvell_platform::fail_errno(errno, "waitpid");
    if (r == 0) return std::optional<int>{};
    return std::optional<int>{WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The group flag must match own_group from the start: without such a group the signal reaches
// nobody and the wait lasts until the child ends by itself.
void kill_and_reap(pid_t pid, bool group) {
    // kill gives 0 and -1 wider meanings, the caller's own group and every process it may signal,
    // and -1 is the pid of an unfilled Started.
    if (pid <= 0) return;
    ::kill(group ? -pid : pid, SIGKILL);
    wait(pid);
}

}  // namespace velmar_launcher::child
