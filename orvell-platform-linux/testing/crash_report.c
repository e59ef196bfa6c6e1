/* Preloaded by testdata/devices/run into umockdev-run alone (the program it
 * starts does not inherit it): when umockdev-run dies of a fault (a bad
 * address, a bus error, an illegal instruction, an abort), the stack of
 * every thread is written to its standard error, which is the test's output,
 * and its core is kept, so that a crash seen once in a busy run names its
 * cause. First the faulting thread's frames as the C library reads them,
 * then gdb's reading of every thread, attached to the dying process; then
 * the core is written into a folder of its own under ORVELL_TESTBED_CORES
 * (the run script names it) and the fault goes on as it would have.
 *
 * Only async-signal-safe calls run in the handler, but for backtrace(),
 * whose library is loaded at start so that it allocates nothing then. */
#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static char cores[1024];

static void say(const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= (size_t)n;
    }
}

/* Decimal without stdio. */
static const char* number(long v, char* buf, size_t size) {
    char* p = buf + size - 1;
    *p = 0;
    const int negative = v < 0;
    unsigned long u = negative ? (unsigned long)-v : (unsigned long)v;
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u && p > buf + 1);
    if (negative) *--p = '-';
    return p;
}

static void join(char* out, size_t size, const char* a, const char* b, const char* c) {
    out[0] = 0;
    strncat(out, a, size - 1);
    strncat(out, b, size - 1 - strlen(out));
    strncat(out, c, size - 1 - strlen(out));
}

static const char* name_of(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "a bad address";
        case SIGBUS:
            return "a bus error";
        case SIGILL:
            return "an illegal instruction";
        case SIGFPE:
            return "an arithmetic fault";
        case SIGABRT:
            return "an abort";
        default:
            return "a fault";
    }
}

static void faulted(int sig) {
    char pid_text[24], sig_text[24];
    const char* pid = number((long)getpid(), pid_text, sizeof pid_text);
    say("testbed: umockdev-run (pid ");
    say(pid);
    say(") died of signal ");
    say(number(sig, sig_text, sizeof sig_text));
    say(" (");
    say(name_of(sig));
    say("); the faulting thread's frames:\n");
    void* frames[64];
    const int depth = backtrace(frames, 64);
    backtrace_symbols_fd(frames, depth, STDERR_FILENO);

    /* gdb may attach whatever ptrace's scope says: this process allows it. */
    (void)prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    (void)prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t reader = fork();
    if (reader == 0) {
        (void)dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-nx", "-batch", "-p", pid, "-ex", "thread apply all bt", (char*)NULL);
        _exit(127);
    }
    if (reader > 0) {
        say("testbed: every thread of umockdev-run, as gdb reads them:\n");
        int status = 0;
        while (waitpid(reader, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) say("testbed: (gdb is not installed)\n");
    }

    /* The core, in a folder of its own. */
    if (cores[0]) {
        char dir[1200];
        join(dir, sizeof dir, cores, "/umockdev-run.", pid);
        (void)mkdir(cores, 0755);
        if ((mkdir(dir, 0755) == 0 || errno == EEXIST) && chdir(dir) == 0) {
            struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
            if (setrlimit(RLIMIT_CORE, &unlimited) != 0) {
                struct rlimit hard;
                if (getrlimit(RLIMIT_CORE, &hard) == 0) {
                    hard.rlim_cur = hard.rlim_max;
                    (void)setrlimit(RLIMIT_CORE, &hard);
                }
            }
            char pattern[256] = "";
            const int fd = open("/proc/sys/kernel/core_pattern", O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const ssize_t n = read(fd, pattern, sizeof pattern - 1);
                pattern[n > 0 ? n : 0] = 0;
                close(fd);
            }
            if (pattern[0] == '|') {
                say("testbed: its core goes to the system's core handler: ");
                say(pattern);
            } else {
                say("testbed: its core is kept in ");
                say(dir);
                say("\n");
            }
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

__attribute__((constructor)) static void loaded(void) {
    if (strcmp(program_invocation_short_name, "umockdev-run") != 0) return;
    const char* dir = getenv("ORVELL_TESTBED_CORES");
    if (dir && *dir && strlen(dir) < sizeof cores) strcpy(cores, dir);
    /* Loads the unwinder now, not in the handler. */
    void* warm[2];
    (void)backtrace(warm, 2);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = faulted;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    const int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    for (size_t i = 0; i < sizeof faults / sizeof faults[0]; i++) (void)sigaction(faults[i], &sa, NULL);
}
