// The test helper that starts the peers: what its children start with.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>

#include "child.h"

namespace dozuvurez::test {
namespace {

// One hexadecimal signal set of /proc/self/status ("SigBlk", "SigIgn"), as
// the child itself reports it.
std::optional<std::uint64_t> signal_set(const std::string& status, const std::string& field) {
    const std::string key = "\n" + field + ":";
    const auto at = status.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(status.substr(at + key.size()), nullptr, 16);
}

std::uint64_t bit(int sig) { return std::uint64_t{1} << (sig - 1); }

// Whatever the starting thread holds or ignores, the peer starts as the
// device's runner starts programs: nothing blocked, nothing ignored.
TEST(ChildHelper, StartsWithNoSignalBlockedOrIgnored) {
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &old_mask), 0);
    struct sigaction ignore {}, old_usr2 {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &old_usr2), 0);

    std::string status;
    {
        Child c({"cat", "/proc/self/status"});
        status = "\n" + c.read_for(orvell_testing::kGuard);
        EXPECT_EQ(c.wait(), 0);
    }
    sigaction(SIGUSR2, &old_usr2, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    const auto blocked = signal_set(status, "SigBlk");
    const auto ignored = signal_set(status, "SigIgn");
    ASSERT_TRUE(blocked && ignored) << status;
    EXPECT_EQ(*blocked, 0u) << "SIGUSR1 held: " << ((*blocked & bit(SIGUSR1)) != 0);
    EXPECT_EQ(*ignored, 0u) << "SIGUSR2 ignored: " << ((*ignored & bit(SIGUSR2)) != 0);
}

// A program that cannot be started ends the child with 127 and says why on
// standard error; its standard output just ends.
TEST(ChildHelper, AProgramThatCannotStartEndsWith127) {
    testing::internal::CaptureStderr();
    Child c({"/nonexistent/program"});
    EXPECT_FALSE(c.line(orvell_testing::kGuard));
    EXPECT_TRUE(c.output_ended());
    EXPECT_EQ(c.wait(orvell_testing::kGuard), 127);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot start /nonexistent/program (errno " + std::to_string(ENOENT) + ")"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace dozuvurez::test
