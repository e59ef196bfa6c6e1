// Running outside tools and forked children from a test, and reading what
// they printed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvell_testing {

// The Python that independent checks (decoders, archivers) run under.
inline constexpr const char* kPython = "/usr/bin/python3";

// How a test's shell command starts tesseract: on one thread. Its OpenMP
// threads spin while they wait for each other, and on a machine busy with
// other work a read of one page can then take minutes.
inline constexpr const char* kTesseract = "OMP_THREAD_LIMIT=1 tesseract";

// Runs a shell command; its standard output, or nothing when it could not
// run or did not exit 0.
std::optional<std::string> run(const std::string& command);

// Whether the shell finds the program.
bool have(const std::string& program);

// The text single-quoted for the shell.
std::string sh(const std::string& text);

// ASAN_OPTIONS for a program run under a tracer (strace): this process's
// options with the leak check off, since LeakSanitizer cannot stop a traced
// process's threads at exit and would end it with a failure of its own. The
// sanitizer's other checks stay; in an ordinary build the variable is
// harmless.
std::string asan_options_under_tracer();

// Of a line strace wrote with -y (each descriptor with what it is): whether
// the call was the sanitizer runtime's own, on the pipe through which it
// tests whether memory can be read. A fault put there stops the runtime,
// not the program.
bool a_sanitizers_call(const std::string& line);

// Of such a line: whether the call was the program's on a file, neither
// the runtime's nor a write to its standard output or error.
bool a_files_call(const std::string& line);

// Whether strace is here and can put a fault (a kill, an error) on a call.
bool strace_injects();

// For a fault test that puts its fault on each of a program's calls in
// turn: runs the shell command `command` makes of a strace prefix, once and
// untouched, with strace -y tracing the calls named `call` ("write",
// "rename"), and gives the place among them of each call `chosen` takes (1
// for the first, as strace's "inject=CALL:...:when=N" counts them). Its
// output is thrown away. None when it did not run or exit 0.
std::optional<std::vector<int>> traced_calls(const std::function<std::string(const std::string& strace)>& command,
                                             const std::string& call,
                                             const std::function<bool(const std::string& line)>& chosen = a_files_call);

// Runs fn in a forked child with its standard error captured, for what is
// process-wide (said-once flags, fault flags). The child's exit status is
// fn's answer: 0 for success.
struct ChildRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string err;
};
ChildRun in_child(const std::function<int()>& fn);

// The program this process really runs in when that is an emulator (the
// device build under qemu's user mode), or nothing when it runs natively.
// The emulator answers /proc/self/exe with the emulated program; the same
// link reached through a descriptor of /proc/self escapes its rewriting.
// Tests whose subject is how other processes look in /proc, or what the
// kernel does with signals the emulator keeps, skip with it.
std::optional<std::string> emulator();

// A file of /proc/PID (its "stat", "cmdline", "task/PID/children"), or
// nothing once the process is gone. A process a test watches can end at
// any moment, between the open and the read too: the kernel then fails the
// read ("No such process"), which a stream reads as an error or throws.
std::optional<std::string> proc_file(int pid, const std::string& name);

// Waits until the thread tid of this process waits in the kernel's poll (its
// "wchan" names do_sys_poll), for a test that must act while a program
// waits and not before; whether it came within the guard.
bool waits_in_poll(int tid, std::chrono::seconds guard = std::chrono::seconds(30));

// Waits until the thread tid (of this process, or a child's pid) is blocked
// in the system call number sysno (SYS_recvfrom, which a recv with a
// time-out blocks in; SYS_read), for a wait that is no poll; whether it came
// within the guard. Under an emulator, whose own calls stand in for the
// program's, any blocked call counts.
bool waits_in_call(int tid, long sysno, std::chrono::seconds guard = std::chrono::seconds(30));

// Runs fn in a forked child under strace, which kills it with SIGKILL at
// its first rename: a writer killed in mid-save, whose temporary stays
// where it was written. The dead child's pid, or nothing when strace
// cannot do it here or fn ended without a rename.
std::optional<int> killed_at_rename(const std::function<void()>& fn);

// Whether the process runs: false once it is gone, and for a killed process
// that is only a zombie waiting for a reaper (in a container one may never
// come).
bool running(int pid);

// The program the process pid runs, as /proc/PID/exe names it; where that
// is this process's emulator, the program the emulator was given (the
// first word of its command line that is no option of its own), made
// absolute. Empty when the process is gone.
std::string program_of(int pid);

// Holds a program of the test where it is: SIGSTOP, then the wait until the
// kernel says it is stopped, so that nothing of it runs (a long work of its
// own, a count, included) until it is let go. Input given to it meanwhile
// waits for it, as it would behind a slow step. False when it is gone.
bool hold(int pid);
// Lets a held program run again (SIGCONT).
void let_go(int pid);

}  // namespace orvell_testing
