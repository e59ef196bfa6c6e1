// Linked into every test program (orvell_testing asks the linker for it): its
// setenv, putenv and clearenv stand in front of the C library's and fail the
// running test when a variable is added to the environment, or the
// environment is cleared, while a thread the test started runs. A new variable grows the array of variables, which the C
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

extern "C" char** environ;

// The symbol orvell_testing's users are made to need, so that this file is
// linked even into a program that calls none of the functions itself (its
// libraries still do).
extern "C" const int orvell_environ_guard = 1;

namespace {

// The threads of this process (their ids), from the kernel's list read past
// any preload (umockdev's takes opens of its own paths over).
std::vector<long> threads_now() {
    std::vector<long> ids;
    const int fd =
        static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return ids;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: ino, off, reclen, type, name.
            unsigned short reclen;
            std::memcpy(&reclen, buf + at + 16, sizeof reclen);
            const char* name = buf + at + 19;
            if (name[0] >= '0' && name[0] <= '9') ids.push_back(std::strtol(name, nullptr, 10));
            at += reclen;
        }
    }
    (void)::syscall(SYS_close, fd);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The threads that do not count: those the program had as it was loaded
// (its own, and an emulator's: qemu's user mode keeps a thread of its own),
// and, once a test runs, those there as it began, which earlier tests of
// the same program left (Qt's idle pool, GLib's worker). A test is judged
// by the threads it started, as it is when it runs alone.
std::mutex mutex;
std::vector<long> known;

void know_the_threads_now() {
    auto ids = threads_now();
    std::lock_guard<std::mutex> hold(mutex);
    known = std::move(ids);
}

__attribute__((constructor(101))) void loaded() { know_the_threads_now(); }

struct EachTest : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { know_the_threads_now(); }
};
[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EachTest);
    return true;
}();

// GLib's worker thread ("gmain"), which the first testbed of a process
// starts and which stays for the process's life, idle in its poll: it runs
// nothing of a test's and reads no environment. A test's second testbed
// puts back UMOCKDEV_DIR, which umockdev took away with the first, beside
// it; any other value (empty, or a folder that is not there) is read by
// umockdev's preload as a testbed, not as none.
bool glib_worker(long id) {
    char path[64], name[32] = "";
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", id);
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
    if (fd < 0) return false;
    const long n = ::syscall(SYS_read, fd, name, sizeof name - 1);
    (void)::syscall(SYS_close, fd);
    return n > 0 && std::string_view(name, static_cast<std::size_t>(n)) == "gmain\n";
}

// The threads beside the caller that this test (or, outside one, the
// program) started.
int others_started() {
    const long self = ::syscall(SYS_gettid);
    const auto now = threads_now();
    std::lock_guard<std::mutex> hold(mutex);
    int others = 0;
    for (long id : now)
        if (id != self && !std::binary_search(known.begin(), known.end(), id) && !glib_worker(id)) ++others;
    return others;
}

bool present(const char* name, std::size_t length) {
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=') return true;
    return false;
}

// Fails the running test (or, outside one, the program's run) when other
// threads run; `what` says what was done to the environment.
void check(const std::string& what) {
    const int others = others_started();
    if (others <= 0) return;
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
    const char* eq = std::strchr(text, '=');
    if (eq && !present(text, static_cast<std::size_t>(eq - text)))
        check(std::string(text, static_cast<std::size_t>(eq - text)) + " was added to the environment");
    return real(text);
}

extern "C" int clearenv() {
    static const auto real = next<int (*)()>("clearenv");
    check("the environment was cleared");
    return real();
}
