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
#include <pthread.h>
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

#include "orvell_testing/threads.h"

extern "C" char** environ;

// The symbol orvell_testing's users are made to need, so that this file is
// linked even into a program that calls none of the functions itself (its
// libraries still do).
extern "C" const int orvell_environ_guard = 1;

namespace {

// The threads that do not count: those the program had as it was loaded
// (its own, and an emulator's: qemu's user mode keeps a thread of its own),
// and, once a test runs, those there as it began, which earlier tests of
// the same program left (Qt's idle pool, GLib's worker). A test is judged
// by the threads it started, as it is when it runs alone.
std::mutex mutex;
std::vector<long> known;

void know_the_threads_now() {
    auto ids = orvell_testing::thread_ids();
    std::lock_guard<std::mutex> hold(mutex);
    known = std::move(ids);
}

// A forked child has only the thread that forked, and an emulator's thread
// made again for it (qemu's user mode starts its own anew in every child):
// the child is judged by the threads it starts itself. The lock is held
// across the fork, so that the child's copy is not one another thread held.
// The child's list goes into room made before the fork: every fork runs
// this, most of them to exec at once, and an allocation in the child can wait
// for good on an allocator's lock another thread held at the fork
// (AddressSanitizer's allocator takes none across it).
constexpr std::size_t kRoomInChild = 16;
void before_fork() {
    mutex.lock();
    known.reserve(kRoomInChild);
}
void after_fork_in_parent() { mutex.unlock(); }
void after_fork_in_child() {
    const std::size_t room = known.capacity();
    known.resize(room);  // within the capacity: nothing allocated
    known.resize(orvell_testing::thread_ids_into(known.data(), room));
    mutex.unlock();
}

__attribute__((constructor(101))) void loaded() {
    know_the_threads_now();
    ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
}

struct EachTest : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { know_the_threads_now(); }
};
[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EachTest);
    return true;
}();

// The threads beside the caller that this test (or, outside one, the
// program) started, but for GLib's worker thread: the first testbed of a
// process starts it, and it stays, idle in its poll, running nothing of a
// test's and reading no environment. A test's second testbed puts back
// UMOCKDEV_DIR, which umockdev took away with the first, beside it; any
// other value (empty, or a folder that is not there) is read by umockdev's
// preload as a testbed, not as none.
int others_started() {
    const long self = ::syscall(SYS_gettid);
    const auto now = orvell_testing::thread_ids();
    std::lock_guard<std::mutex> hold(mutex);
    int others = 0;
    for (long id : now)
        if (id != self && !std::binary_search(known.begin(), known.end(), id) && !orvell_testing::is_glib_worker(id))
            ++others;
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
