/*
 * Runs, traces, stops and inspects other processes for tests, by way of the shell, strace, fork
 * and /proc. Shell commands go through run, on which have and traced_calls build, with sh quoting
 * text pasted into them. Most looks into /proc go through proc_file, and emulator tells
 * waits_in_call and program_of when the kernel is describing an emulator instead of the program it
 * runs. waits_in_poll, waits_in_call and hold poll until a steady-clock deadline, so a change of
 * the wall clock does not shift it.
 */
#include "orvell_testing/process.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace orvell_testing {

// The output counts only if the command exits with 0: on any other end, what was read is dropped.
// A success that prints nothing is an empty string, not none.
std::optional<std::string> run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (::pclose(p) != 0) return std::nullopt;
    return out;
}

// Only the exit status matters here: the output is sent away, so a program that is found gives an
// empty string, which still has a value.
bool have(const std::string& program) { return run("command -v " + program + " >/dev/null 2>&1").has_value(); }

// Leak checking does not work under ptrace, so it is turned off after whatever the caller's
// environment sets: "a=1" becomes "a=1:detect_leaks=0", and an unset or empty variable gives no
// leading colon.
std::string asan_options_under_tracer() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
}

bool a_sanitizers_call(const std::string& line) { return line.find("<pipe:[") != std::string::npos; }

bool a_files_call(const std::string& line) {
    // The "<" forms match strace -y, which puts the descriptor's target after its number; the
    // comma forms match a descriptor printed without one. The character after the digit keeps
    // "write(12<" from passing for descriptor 1.
    for (const char* std_stream : {"write(1<", "write(2<", "write(1,", "write(2,"})
        if (line.starts_with(std_stream)) return false;
    return !a_sanitizers_call(line);
}

// The program true makes far fewer than 100 writes, so the kill never comes and a zero exit means
// that strace accepts the injection and may trace here.
bool strace_injects() {
    return have("strace") &&
           std::system("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true >/dev/null 2>&1") == 0;
}

// Gives the places, counted from 1, of the chosen calls among all the calls of that name. If the
// second and fourth write lines are chosen, the result is {2, 4}. None means the command could not
// be run to a zero exit; an empty vector means it ran and nothing was chosen.
std::optional<std::vector<int>> traced_calls(const std::function<std::string(const std::string& strace)>& command,
                                             const std::string& call,
                                             const std::function<bool(const std::string& line)>& chosen) {
    std::string log = (std::filesystem::temp_directory_path() / "orvell-traced-XXXXXX").string();
    // mkstemp writes the final name into log itself, so the lines below use the real path.
    const int fd = ::mkstemp(log.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    const auto ran = run(command("strace -qq -y -o " + sh(log) + " -e trace=" + call) + " >/dev/null 2>&1");
    std::ifstream in(log);
    std::optional<std::vector<int>> out;
    if (ran) {
        out.emplace();
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            // Other lines, such as strace's notes of signals, must not advance the count.
            if (!line.starts_with(call + "(")) continue;
            ++n;
            if (chosen(line)) out->push_back(n);
        }
    }
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return out;
}

// Nothing can be escaped inside single quotes, so a quote closes the text, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string sh(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

namespace {

std::string link_at(int dir, const char* name) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dir, name, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// An emulator such as qemu answers for the path /proc/self/exe with the program it runs. Reading
// "exe" relative to an open folder gets the kernel's own answer, the emulator's file. The two
// differ only under emulation; the result is worked out once and kept.
std::optional<std::string> emulator() {
    static const std::optional<std::string> found = []() -> std::optional<std::string> {
        const int self = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (self < 0) return std::nullopt;
        const std::string real = link_at(self, "exe");
        ::close(self);
        const std::string said = link_at(AT_FDCWD, "/proc/self/exe");
        if (real.empty() || said.empty() || real == said) return std::nullopt;
        return real;
    }();
    return found;
}

std::optional<std::string> proc_file(int pid, const std::string& name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    // Files in /proc do not tell their size beforehand, so the read goes on to the end. An
    // interrupted read is tried again; another error drops the partial text.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ::close(fd);
        if (n < 0) return std::nullopt;
        return text;
    }
}

// Looks only at threads of the calling process. The state is read before the clock, so even a
// guard of zero gets one look.
bool waits_in_poll(int tid, std::chrono::seconds guard) {
    const std::string wchan = "task/" + std::to_string(tid) + "/wchan";
    const auto until = std::chrono::steady_clock::now() + guard;
    for (;;) {
        if (proc_file(::getpid(), wchan).value_or("") == "do_sys_poll") return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool waits_in_call(int tid, long sysno, std::chrono::seconds guard) {
    // The space ends the number, so that call 7 does not match a line starting with "72 ".
    const std::string want = std::to_string(sysno) + " ";
    const bool emulated = emulator().has_value();
    const auto until = std::chrono::steady_clock::now() + guard;
    for (;;) {
        const std::string now = proc_file(tid, "syscall").value_or("");
        // Under an emulator the kernel reports the emulator's own calls, whose numbers need not be
        // the program's, so being blocked in any call is accepted.
        if (emulated ? !now.empty() && !now.starts_with("running") : now.starts_with(want)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string program_of(int pid) {
    namespace fs = std::filesystem;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(proc / "exe", ec);
    if (ec) return {};
    const auto through = emulator();
    // Without an emulator the link already names the program; with one, it has to be found among
    // the emulator's arguments.
    if (!through || exe != *through) return exe.string();
    std::ifstream in(proc / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string w; std::getline(in, w, '\0');) words.push_back(w);
    // Word 0 is the emulator. For "qemu-arm -L /root ./prog" the loop skips words 1 and 2 and
    // takes word 3, resolved against that process's working folder.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].starts_with("-")) {
            ++i;  // qemu's options (-L ROOT, -cpu NAME) take a value
            continue;
        }
        fs::path program = words[i];
        if (program.is_relative()) program = fs::read_symlink(proc / "cwd", ec) / program;
        return fs::weakly_canonical(program, ec).string();
    }
    return exe.string();
}

// Runs fn in a fork, with its standard error caught in a pipe and its return value as the exit
// status.
ChildRun in_child(const std::function<int()>& fn) {
    ChildRun out;
    int pipefd[2];
    if (::pipe(pipefd) != 0) return out;
    const pid_t pid = ::fork();
    if (pid < 0) return out;
    if (pid == 0) {
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        ::_exit(fn());
    }
    ::close(pipefd[1]);
    // Reading to the end comes before waitpid: a child with more to say than the pipe holds would
    // otherwise block while the parent waits for it.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.err.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal leaves status at its initial value.
    if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
    return out;
}

std::optional<int> killed_at_rename(const std::function<void()>& fn) {
    // strace answers the child's getpgid with a number no process group
    // has once it traces the child's calls: the child waits for that
    // before it starts, so its rename cannot come before the tracing.
    constexpr long kTraced = 424242;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        while (::syscall(SYS_getpgid, 0) != kTraced) ::usleep(1000);
        fn();
        ::_exit(0);
    }
    const std::string pid_text = std::to_string(pid);
    const std::string retval = "retval=" + std::to_string(kTraced);
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        // Kills at the first call of each listed kind, whichever of them the C library uses.
        const std::string inject_rename = "rename,renameat,renameat2:signal=KILL:when=1";
        const std::string inject_ask = "getpgid:" + retval;
        ::execlp("strace", "strace", "-qq", "-o", "/dev/null", "-e", "trace=getpgid,rename,renameat,renameat2", "-e",
                 ("inject=" + inject_ask).c_str(), "-e", ("inject=" + inject_rename).c_str(), "-p", pid_text.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (tracer < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    // A tracer that ends first (no strace, no ptrace here) leaves the child
    // waiting: it is ended then.
    int status = 0;
    // Either process may end first, so both are polled without blocking.
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (::waitpid(tracer, nullptr, WNOHANG) == tracer) {
            // The tracer also ends once the child it killed is gone.
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        ::usleep(1000);
    }
    (void)::waitpid(tracer, nullptr, 0);
    // A child that returned from fn without renaming exits normally and gives none.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return std::nullopt;
    // The child is already reaped: the number only identifies what it left behind and must not be
    // signalled.
    return pid;
}

bool running(int pid) {
    const auto stat = proc_file(pid, "stat");
    if (!stat) return false;
    // The command name may itself hold brackets, so the last one is sought: in "12 (a) b) S 1" the
    // state is S, two places after it. A zombie counts as not running.
    const auto close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
}

namespace {

// The state letter of /proc/PID/stat (after the command's closing bracket).
char state_of(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '\0';
}

}  // namespace

bool hold(int pid) {
    // kill takes zero and negative numbers as process groups, so they are refused. SIGSTOP takes
    // effect some time after kill returns, hence the wait for the stopped state.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) return false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        const char state = state_of(pid);
        if (state == 'T' || state == 't') return true;
        if (state == '\0' || state == 'Z' || std::chrono::steady_clock::now() >= guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void let_go(int pid) {
    if (pid > 0) ::kill(pid, SIGCONT);
}

}  // namespace orvell_testing
