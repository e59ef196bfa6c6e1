/* Loaded by testbed_start_test.cpp into the programs it runs: in the one
 * whose file is named $ORVELL_ENVIRON_WATCH_IN, every setenv and putenv is
 * written to the file $ORVELL_ENVIRON_WATCH as "set VARIABLE HOW THREADS":
 * HOW is "grew" when the variable was new to the environment (or its array
 * of variables moved), else "in-place"; THREADS is how many threads the
 * process had then beyond those it had when it was loaded (an emulator
 * running the program has threads of its own). A variable added grows the array, which the C library may
 * move: another thread reading the environment then reads an array that has
 * been freed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

/* Whether this process runs the file named $ORVELL_ENVIRON_WATCH_IN. */
static int watched(void) {
    const char* in = getenv("ORVELL_ENVIRON_WATCH_IN");
    if (!in || !*in || !getenv("ORVELL_ENVIRON_WATCH")) return 0;
    char exe[4096];
    const long n = syscall(SYS_readlinkat, AT_FDCWD, "/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 0;
    exe[n] = 0;
    const char* base = strrchr(exe, '/');
    return strcmp(base ? base + 1 : exe, in) == 0;
}

static int threads_at_load;

static int threads(void) {
    char text[4096];
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const long n = syscall(SYS_read, fd, text, sizeof text - 1);
    (void)syscall(SYS_close, fd);
    if (n <= 0) return 0;
    text[n] = 0;
    const char* t = strstr(text, "\nThreads:");
    return t ? atoi(t + 9) : 0;
}

/* Whether the variable `variable` names (up to its "=") is set. */
static int present(const char* variable) {
    const size_t n = strcspn(variable, "=");
    for (char** e = environ; e && *e; ++e)
        if (strncmp(*e, variable, n) == 0 && (*e)[n] == '=') return 1;
    return 0;
}

__attribute__((constructor)) static void loaded(void) { threads_at_load = threads(); }

static void say(const char* variable, int grew) {
    if (!watched()) return;
    char line[256];
    const int len = snprintf(line, sizeof line, "set %.*s %s %d\n", (int)strcspn(variable, "="), variable,
                             grew ? "grew" : "in-place", threads() - threads_at_load);
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, getenv("ORVELL_ENVIRON_WATCH"),
                                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)syscall(SYS_write, fd, line, (size_t)len);
    (void)syscall(SYS_close, fd);
}

int setenv(const char* name, const char* value, int replace) {
    static int (*real)(const char*, const char*, int);
    if (!real) real = (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
    char** before = environ;
    const int was_there = present(name);
    const int r = real(name, value, replace);
    say(name, !was_there || environ != before);
    return r;
}

int putenv(char* text) {
    static int (*real)(char*);
    if (!real) real = (int (*)(char*))dlsym(RTLD_NEXT, "putenv");
    char** before = environ;
    const int was_there = present(text);
    const int r = real(text);
    say(text, !was_there || environ != before);
    return r;
}
