#include "orvell_panels/paper_pure.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "orvell_platform_linux/way_out.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_platform::ErrorKind;
using namespace orvell_platform_linux::paper_pure;
using orvell_testing::slurp;
using orvell_testing::TempDir;

const fs::path kFakeBridge = fs::path(ORVELL_TESTDATA) / "panel-bridge" / "fake-panel-bridge";

bool eventually(const std::function<bool()>& condition) {
    // Only a guard: a loaded machine may take seconds over a quiet one.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// A shared surface, the fake bridge on the path, and its log.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        fd_ = ::memfd_create("orvell-panel", MFD_CLOEXEC);
        ASSERT_GE(fd_, 0);
        ASSERT_EQ(::ftruncate(fd_, kSurfaceBytes), 0);
        map_ = static_cast<std::uint8_t*>(::mmap(nullptr, kSurfaceBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
        ASSERT_NE(map_, MAP_FAILED);
        ::setenv("ORVELL_VENDOR_BRIDGE", kFakeBridge.c_str(), 1);
        ::unsetenv("ORVELL_PAPER_PURE_BRIDGE");
        ::unsetenv("ORVELL_VENDOR_LIBRARY_PATH");
        ::setenv("FAKE_BRIDGE_LOG", log_.c_str(), 1);
        mode("normal");
    }
    void TearDown() override {
        ::munmap(map_, kSurfaceBytes);
        ::close(fd_);
    }
    static void mode(const char* m) { ::setenv("FAKE_BRIDGE_MODE", m, 1); }
    std::shared_ptr<PaperPureBridge> open_ok() {
        auto b = PaperPureBridge::open(fd_, map_, kSurfaceBytes, limits_);
        EXPECT_TRUE(b) << (b ? "" : b.error().text());
        return b ? *b : nullptr;
    }
    // What the bridge was sent, line by line.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("got ", 0) == 0) out.push_back(line.substr(4));
        return out;
    }
    std::string log_text() const { return slurp(log_); }

    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    TempDir dir_;
    const fs::path log_ = dir_ / "bridge.log";
    // Generous, so that a loaded machine starting the bridge late never
    // turns into a time-out; the cases about time-outs set their own.
    Limits limits_{10s, 10s};
};

TEST(PaperPure, CompletionLinesAndMarkers) {
    EXPECT_EQ(*parse_done("DONE 7"), 7u);
    EXPECT_EQ(*parse_done("DONE +7"), 7u);
    EXPECT_EQ(*parse_done("DONE 4294967295"), 4294967295u);
    EXPECT_FALSE(*parse_done("OK 7"));
    EXPECT_FALSE(*parse_done("DONE"));
    for (const char* bad : {"DONE 0", "DONE -1", "DONE 5x", "DONE ", "DONE +", "DONE 4294967296", "DONE  5"}) {
        auto r = parse_done(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind, ErrorKind::InvalidData);
        EXPECT_EQ(r.error().text(), "invalid completion marker");
    }
    EXPECT_EQ(next_marker(0), 1u);
    EXPECT_EQ(next_marker(41), 42u);
    EXPECT_EQ(next_marker(4294967295u), 1u);
}

TEST_F(Bridge, PathComesFromEitherVariableAndMustBeAbsolute) {
    EXPECT_EQ(*bridge_path(), kFakeBridge);
    ::unsetenv("ORVELL_VENDOR_BRIDGE");
    auto none = bridge_path();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(none.error().text(), "ORVELL_VENDOR_BRIDGE is unset");
    ::setenv("ORVELL_PAPER_PURE_BRIDGE", "/opt/bridge", 1);
    EXPECT_EQ(*bridge_path(), fs::path("/opt/bridge"));
    ::setenv("ORVELL_VENDOR_BRIDGE", "bin/panel-bridge", 1);
    EXPECT_EQ(bridge_path().error().text(), "bridge path must be absolute");
    EXPECT_TRUE(bridge_command("/opt/bridge").env.empty());
    ::setenv("ORVELL_VENDOR_LIBRARY_PATH", "/opt/vendor/lib", 1);
    EXPECT_EQ(bridge_command("/opt/bridge").env,
              (std::vector<std::pair<std::string, std::string>>{{"LD_LIBRARY_PATH", "/opt/vendor/lib"}}));
}

TEST_F(Bridge, UpdatesSyncsAndARestartAcrossSleep) {
    ::setenv("ORVELL_VENDOR_LIBRARY_PATH", "/opt/vendor/lib", 1);
    auto b = open_ok();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->is_parked());
    // The surface is handed over by its path in this process's descriptors.
    EXPECT_NE(log_text().find("arg /proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_) + "\n"),
              std::string::npos);
    EXPECT_NE(log_text().find("ld /opt/vendor/lib"), std::string::npos);
    EXPECT_EQ(*b->wait_done(), true);  // nothing issued yet

    EXPECT_EQ(*b->update({0, 0, 1404, 1872}, 2, 0), 1u);
    EXPECT_EQ(*b->update({10, 20, 30, 40}, 1, 0), 2u);
    EXPECT_EQ(*b->update({10, 20, 30, 40}, 1, 1), 3u);
    EXPECT_TRUE(eventually([&] { return *b->wait_done(); }));
    EXPECT_EQ(b->last_done(), 3u);
    ASSERT_TRUE(b->sync(3));

    // A marker other than the last one issued is refused without a word.
    auto stale = b->sync(2);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(stale.error().text(), "unknown Paper Pure marker");
    EXPECT_EQ(b->sync(0).error().text(), "unknown Paper Pure marker");
    EXPECT_EQ(sent(), (std::vector<std::string>{"UPDATE 1", "FAST 2", "FULL 3", "SYNC 3"}));

    // Parked for sleep: everything is refused until the bridge is back.
    const pid_t first = *b->bridge_pid();
    ASSERT_TRUE(b->quit());
    EXPECT_TRUE(b->is_parked());
    EXPECT_EQ(::kill(first, 0), -1);
    EXPECT_EQ(b->update({0, 0, 1, 1}, 2, 0).error().text(), "Paper Pure panel is parked");
    EXPECT_EQ(b->wait_done().error().text(), "Paper Pure panel is parked");
    EXPECT_EQ(b->sync(3).error().text(), "Paper Pure panel is parked");
    EXPECT_TRUE(b->quit());

    ASSERT_TRUE(b->start());
    EXPECT_EQ(b->last_done(), 0u);
    // Until the new bridge reports the newest marker, the panel is not done.
    EXPECT_EQ(*b->wait_done(), false);
    EXPECT_EQ(*b->update({0, 0, 8, 8}, 2, 0), 4u);
    EXPECT_TRUE(eventually([&] { return *b->wait_done(); }));
    EXPECT_EQ(sent().back(), "UPDATE 4");
}

TEST_F(Bridge, RectanglesOutsideTheSurfaceAreRefusedWithoutAWord) {
    auto b = open_ok();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b->update({0, 1403, 1, 1}, 2, 0), 1u);
    EXPECT_EQ(*b->update({1871, 0, 1404, 1}, 2, 0), 2u);
    for (Rect r : {Rect{0, 1404, 1, 1}, Rect{0, 0, 0, 1}, Rect{0, 0, 1, 0}, Rect{0, 1, 1404, 1}, Rect{1872, 0, 1, 1},
                   Rect{1, 0, 1, 1872}}) {
        auto refused = b->update(r, 2, 0);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::InvalidInput);
        EXPECT_EQ(refused.error().text(), "Paper Pure update outside surface");
    }
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(b->last_issued(), 2u);
}

TEST_F(Bridge, CompletionsBeforeTheOkAreRecorded) {
    mode("done_first");
    auto b = open_ok();
    ASSERT_TRUE(b);
    for (std::uint32_t m = 1; m <= 8; ++m) ASSERT_EQ(*b->update({0, 0, 8, 8}, 2, 0), m);
    EXPECT_EQ(b->last_done(), 7u);
    EXPECT_EQ(*b->wait_done(), false);
}

// Answers that break the protocol fail the drive with a time-out error, so
// that the display owner treats the panel as failed.
TEST_F(Bridge, WrongLateAndMissingAnswersFailTheDrive) {
    struct Case {
        const char* mode;
        std::string message;
    };
    // Below the late bridge's two seconds, so its answer always misses, and
    // as long as that allows for the bridge's start-up.
    limits_.reply = 1900ms;
    for (const Case& c : {Case{"wrong_ok", "Paper Pure bridge: Paper Pure marker mismatch"},
                          Case{"oversized", "Paper Pure bridge: oversized bridge reply"},
                          Case{"late", "Paper Pure bridge: Paper Pure bridge reply timed out"},
                          Case{"close", "Paper Pure bridge: failed to fill whole buffer"}}) {
        mode(c.mode);
        auto b = open_ok();
        ASSERT_TRUE(b) << c.mode;
        auto r = b->update({0, 0, 8, 8}, 2, 0);
        ASSERT_FALSE(r) << c.mode;
        EXPECT_EQ(r.error().kind, ErrorKind::TimedOut) << c.mode;
        EXPECT_EQ(r.error().text(), c.message) << c.mode;
        EXPECT_EQ(b->last_issued(), 0u) << c.mode;
    }

    // A bridge that went away is seen by the next poll.
    mode("close");
    auto gone = open_ok();
    ASSERT_TRUE(gone);
    ASSERT_FALSE(gone->update({0, 0, 8, 8}, 2, 0));
    ASSERT_TRUE(eventually([&] { return !gone->wait_done(); }));
    // Whether the closed socket or the exit is seen first depends on when
    // the bridge is reaped.
    const std::string seen = gone->wait_done().error().text();
    EXPECT_TRUE(seen == "Paper Pure bridge closed" || seen == "Paper Pure helper exited exit status: 0") << seen;
    EXPECT_TRUE(eventually([&] {
        return !gone->wait_done() && gone->wait_done().error().text() == "Paper Pure helper exited exit status: 0";
    }));
}

TEST_F(Bridge, WaitDoneReadsOnlyWholeCompletionLines) {
    mode("partial");
    auto b = open_ok();
    ASSERT_TRUE(b);
    ASSERT_EQ(*b->update({0, 0, 8, 8}, 2, 0), 1u);
    // The bridge has written the line's start, and no end, once it says so.
    ASSERT_TRUE(eventually([&] { return log_text().find("said part of DONE 1\n") != std::string::npos; }));
    EXPECT_EQ(*b->wait_done(), false);
    EXPECT_EQ(*b->wait_done(), false);
    EXPECT_EQ(b->last_done(), 0u);

    mode("two_done");
    auto two = open_ok();
    ASSERT_TRUE(two);
    ASSERT_EQ(two->update({0, 0, 8, 8}, 2, 0).value_or(0), 1u);
    ASSERT_EQ(two->update({0, 0, 8, 8}, 2, 0).value_or(0), 2u);
    EXPECT_TRUE(eventually([&] { return *two->wait_done(); }));
    EXPECT_EQ(two->last_done(), 2u);

    mode("bad_done");
    auto bad = open_ok();
    ASSERT_TRUE(bad);
    ASSERT_EQ(*bad->update({0, 0, 8, 8}, 2, 0), 1u);
    ASSERT_TRUE(eventually([&] { return !bad->wait_done(); }));
    auto r = bad->wait_done();
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(r.error().text(), "invalid bridge completion");
}

TEST_F(Bridge, AStartThatIsNotReadyFourIsToldToQuit) {
    mode("ready3");
    auto b = PaperPureBridge::open(fd_, map_, kSurfaceBytes, limits_);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().kind, ErrorKind::TimedOut);
    EXPECT_EQ(b.error().text(), "Paper Pure bridge startup: \"READY 3\"");
    EXPECT_EQ(sent(), (std::vector<std::string>{"QUIT"}));

    mode("silent");
    limits_ = {200ms, 300ms};
    const auto t0 = std::chrono::steady_clock::now();
    auto silent = PaperPureBridge::open(fd_, map_, kSurfaceBytes, limits_);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().text(), "Paper Pure bridge startup: Paper Pure bridge reply timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);  // a guard only: a silent bridge is waited for good
}

TEST_F(Bridge, QuitWaitsForTheExitAndKillsABridgeThatStays) {
    mode("exit3");
    auto b = open_ok();
    ASSERT_TRUE(b);
    auto r = b->quit();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Paper Pure helper exited exit status: 3");
    EXPECT_TRUE(b->is_parked());

    mode("hang_on_quit");
    limits_.exit = 300ms;
    auto stays = open_ok();
    ASSERT_TRUE(stays);
    const pid_t pid = *stays->bridge_pid();
    auto killed = stays->quit();
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().kind, ErrorKind::TimedOut);
    EXPECT_EQ(killed.error().text(), "Paper Pure panel shutdown timed out");
    EXPECT_EQ(::kill(pid, 0), -1);
}

// On a stop's way out neither the bridge's answer nor its end is waited for
// longer than what is left of the way out: a bridge that stays is killed
// then, and the panel counts as parked.
TEST_F(Bridge, OnAStopsWayOutABridgeThatStaysIsKilledInTime) {
    limits_ = {120s, 120s};
    for (const char* m : {"hang_on_quit", "stuck"}) {
        SCOPED_TRACE(m);
        mode(m);
        auto b = open_ok();
        ASSERT_TRUE(b);
        const pid_t pid = *b->bridge_pid();
        orvell_platform_linux::way_out::begin(200ms);
        const auto asked = std::chrono::steady_clock::now();
        auto synced = b->update({0, 0, 8, 8}, 2, 0);
        auto quit = b->quit();
        const auto took = std::chrono::steady_clock::now() - asked;
        orvell_platform_linux::way_out::reset_for_tests();
        if (std::string_view(m) == "stuck") {
            ASSERT_FALSE(synced);
            EXPECT_EQ(synced.error().text(), "Paper Pure bridge: Paper Pure bridge reply timed out");
        }
        ASSERT_FALSE(quit);
        EXPECT_EQ(quit.error().text(), "Paper Pure panel shutdown timed out");
        EXPECT_TRUE(b->is_parked());
        EXPECT_FALSE(orvell_testing::running(pid));
        // Which limits applied, not how fast: each is far beyond this.
        EXPECT_LT(took, 60s);
    }
}

TEST_F(Bridge, PreflightRunsTheSelfTest) {
    ::setenv("FAKE_BRIDGE_CHECK_STATUS", "0", 1);
    EXPECT_EQ(*preflight(), kFakeBridge.string() + ": installed vendor library verified");
    ::setenv("FAKE_BRIDGE_CHECK_STATUS", "2", 1);
    EXPECT_EQ(preflight().error().text(), "vendor bridge preflight: exit status: 2");
    ::unsetenv("FAKE_BRIDGE_CHECK_STATUS");
    EXPECT_NE(log_text().find("check"), std::string::npos);
    ::setenv("ORVELL_VENDOR_BRIDGE", "/nonexistent/panel-bridge", 1);
    EXPECT_FALSE(preflight());
}

TEST_F(Bridge, SurfaceMustBeThePanelsAndSnapshotsCopyIt) {
    auto wrong = PaperPureBridge::open(fd_, map_, kSurfaceBytes - 2, limits_);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(wrong.error().text(), "Paper Pure surface geometry");
    EXPECT_EQ(PaperPureBridge::open(fd_, nullptr, kSurfaceBytes, limits_).error().text(),
              "Paper Pure surface geometry");

    auto b = open_ok();
    ASSERT_TRUE(b);
    map_[0] = 0x12;
    map_[kSurfaceBytes - 1] = 0x34;
    std::vector<std::uint8_t> copy(kSurfaceBytes);
    b->snapshot(copy);
    EXPECT_EQ(copy[0], 0x12);
    EXPECT_EQ(copy[kSurfaceBytes - 1], 0x34);
}

}  // namespace
