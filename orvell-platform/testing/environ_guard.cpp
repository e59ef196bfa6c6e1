// Linked into every test program (orvell_testing asks the linker for it): its
// setenv, putenv and clearenv stand in front of the C library's and fail the
// running test when a variable is added to the environment, or the
// environment is cleared, while the process has threads beyond the one it
// started with. A new variable grows the array of variables, which the C
// library then moves (from its second growth on, freeing the old one):
// another thread in getenv reads freed memory, and in a test every thread
// reads the environment (umockdev's preload looks up UMOCKDEV_DIR at every
// path it is handed, the C library at locale and time-zone look-ups). A
// variable already there is replaced in place, which a reader survives, so
// a test either sets its variables before it starts threads, passes a child
// an environment of its own, or replaces only variables that were there.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "orvell_testing/env.h"

extern "C" char** environ;

// The symbol orvell_testing's users are made to need, so that this file is
// linked even into a program that calls none of the functions itself (its
// libraries still do).
extern "C" const int orvell_environ_guard = 1;

namespace {

// The threads of this process, counted from the kernel's list past any
// preload (umockdev's takes opens of its own paths over).
int threads_now() {
    const int fd =
        static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return 0;
    int count = 0;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: ino, off, reclen, type, name.
            unsigned short reclen;
            std::memcpy(&reclen, buf + at + 16, sizeof reclen);
            const char* name = buf + at + 19;
            if (name[0] >= '0' && name[0] <= '9') ++count;
            at += reclen;
        }
    }
    (void)::syscall(SYS_close, fd);
    return count;
}

// The threads the program had as it was loaded: one of its own, and those
// of an emulator that runs it (qemu's user mode keeps a thread of its own).
int threads_at_load = 0;
__attribute__((constructor(101))) void loaded() { threads_at_load = threads_now(); }

thread_local int accepted = 0;

bool present(const char* name, std::size_t length) {
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=') return true;
    return false;
}

// Fails the running test (or, outside one, the program's run) when other
// threads run; `what` says what was done to the environment.
void check(const std::string& what) {
    if (accepted > 0) return;
    const int others = threads_now() - threads_at_load;
    if (others <= 0 || threads_at_load == 0) return;
    void* frames[24];
    const int depth = ::backtrace(frames, 24);
    std::string where;
    if (char** names = ::backtrace_symbols(frames, depth)) {
        for (int i = 1; i < depth; ++i) where += std::string("\n    ") + names[i];
        std::free(names);
    }
    ADD_FAILURE() << what << " while " << others
                  << " other thread(s) ran: the environment's array grows or goes, and a thread reading it "
                     "reads freed memory. Set it before the threads start, or give the child an environment "
                     "of its own. Called from:"
                  << where;
}

}  // namespace

orvell_testing::GrowthAccepted::GrowthAccepted() { ++accepted; }
orvell_testing::GrowthAccepted::~GrowthAccepted() { --accepted; }

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int replace) {
    static const auto real = next<int (*)(const char*, const char*, int)>("setenv");
    if (name && *name && !std::strchr(name, '=') && !present(name, std::strlen(name)))
        check(std::string(name) + " was added to the environment");
    return real(name, value, replace);
}

extern "C" int putenv(char* text) {
    static const auto real = next<int (*)(char*)>("putenv");
    if (text) {
        const char* eq = std::strchr(text, '=');
        if (eq && !present(text, static_cast<std::size_t>(eq - text)))
            check(std::string(text, static_cast<std::size_t>(eq - text)) + " was added to the environment");
    }
    return real(text);
}

extern "C" int clearenv() {
    static const auto real = next<int (*)()>("clearenv");
    check("the environment was cleared");
    return real();
}
