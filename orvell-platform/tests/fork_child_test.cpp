// A program of its own: it counts the allocations a forked child makes,
// through a replacement of operator new no other test program should carry.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

namespace {
// The process whose children are counted, or 0.
std::atomic<pid_t> counting_parent{0};
std::atomic<long> in_child{0};
}  // namespace

void* operator new(std::size_t n) {
    const pid_t parent = counting_parent.load();
    if (parent != 0 && ::getpid() != parent) ++in_child;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Every allocation of this program comes from the malloc above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The handlers every test program runs at a fork (the environment's guard
// among them) allocate nothing in the child: a child that is only to exec
// would otherwise wait for good on an allocator's lock that another thread
// held at the fork.
TEST(ForkedChild, AllocatesNothingBeforeItsOwnCode) {
    std::promise<void> done;
    std::thread beside([f = done.get_future()] { f.wait(); });
    counting_parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(static_cast<int>(std::min<long>(in_child.load(), 100)));
    counting_parent = 0;
    done.set_value();
    beside.join();
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "allocations in the child before its own code";
}

}  // namespace
