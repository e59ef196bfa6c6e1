// panel-bridge as the session runs it: the test build (the stand-in plug-in,
// Qt's offscreen platform, the software scene graph) on the umockdev
// testbeds, driven over its socket.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

#include <cstring>
#include <regex>

#include "bridge_run.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/panel/display.h"

namespace {

using bridge_test::BridgeProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

#define REQUIRE_UMOCKDEV() \
    if (!bridge_test::have_umockdev()) GTEST_SKIP() << "umockdev is not installed"

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// A session's side: its surface filled with a pattern, and the files the
// stand-in writes.
struct Session {
    orvell_testing::TempDir dir;
    velmar_ui::display::Surface surface = *velmar_ui::display::Surface::create(1404, 1872, std::nullopt);
    fs::path log = dir.path / "standin.log";
    fs::path grab = dir.path / "standin.grab";

    Session() { paint(1); }
    void paint(unsigned seed) {
        auto* px = surface.pixels();
        for (std::size_t i = 0; i < 1404u * 1872u; ++i)
            px[i] = static_cast<std::uint16_t>((i * 2654435761u + seed * 977u) >> 9);
    }
    std::string path() const { return bridge_test::surface_path(surface.fd()); }
    std::string surface_bytes() const {
        return std::string(reinterpret_cast<const char*>(surface.data()), surface.size());
    }
    Env env(Env more = {}) const {
        more.emplace_back("ORVELL_STANDIN_LOG", log.string());
        more.emplace_back("ORVELL_STANDIN_GRAB", grab.string());
        return more;
    }
    std::unique_ptr<BridgeProcess> start(const std::string& device = "remarkable2", Env more = {}) {
        return std::make_unique<BridgeProcess>(device, PANEL_BRIDGE_TEST_PROGRAM, std::vector<std::string>{path()},
                                               env(std::move(more)), dir.path / "bridge.err");
    }
    std::vector<std::string> standin() const { return lines_of(orvell_testing::slurp(log)); }
};

TEST(PanelBridgeProgram, UsageIsOneArgument) {
    orvell_testing::TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a", "b"}, {"--check", "x"}}) {
        BridgeProcess p("", PANEL_BRIDGE_TEST_PROGRAM, args, {}, dir.path / "err");
        EXPECT_EQ(p.wait(), 2);
        EXPECT_EQ(p.err(), "usage: panel-bridge SURFACE\n");
    }
}

TEST(PanelBridgeProgram, TheCheckVerifiesThePluginOnItsTwoBoardsOnly) {
    REQUIRE_UMOCKDEV();
    orvell_testing::TempDir dir;
    struct Case {
        const char* device;
        const char* program;
        int status;
    };
    const std::vector<Case> cases = {
        {"remarkable2", PANEL_BRIDGE_TEST_PROGRAM, 0},
        {"paper-pure", PANEL_BRIDGE_TEST_PROGRAM, 0},
        {"remarkable1", PANEL_BRIDGE_TEST_PROGRAM, 2},
        {"unsupported-board", PANEL_BRIDGE_TEST_PROGRAM, 2},
        // The device build: this machine has no vendor plug-in to open.
        {"remarkable2", PANEL_BRIDGE_DEVICE_PROGRAM, 2},
    };
    for (const auto& c : cases) {
        BridgeProcess p(c.device, c.program, {"--check"}, {}, dir.path / "err");
        EXPECT_EQ(p.wait(), c.status) << c.device << " " << c.program;
        EXPECT_EQ(p.err(), "") << c.device;
    }
}

TEST(PanelBridgeProgram, APluginThatIsNotTheAcceptedReleaseIsRefused) {
    REQUIRE_UMOCKDEV();
    // The device build, given a plug-in at its path, still wants the
    // vendor's digest; none is built in here, so nothing is accepted. The
    // test build's own check is the stand-in's digest (the unit tests).
    orvell_testing::TempDir dir;
    BridgeProcess p("paper-pure", PANEL_BRIDGE_DEVICE_PROGRAM, {"--check"}, {}, dir.path / "err");
    EXPECT_EQ(p.wait(), 2);
}

TEST(PanelBridgeProgram, FramesGoThroughTheVendorQueueAndShowTheSurface) {
    REQUIRE_UMOCKDEV();
    Session s;
    auto b = s.start();
    ASSERT_EQ(b->line(), "READY 4") << b->err();
    const auto startup = s.standin();
    EXPECT_EQ(startup, std::vector<std::string>{"instance"});
    EXPECT_FALSE(fs::exists(s.grab));

    // A full frame: the ghost removal, then the frame, then the queue.
    ASSERT_TRUE(b->send("FULL 7\n"));
    EXPECT_EQ(b->line(), "OK 7");
    EXPECT_EQ(b->line(), "DONE 7");
    EXPECT_EQ(s.standin(), (std::vector<std::string>{"instance", "ghost mode=4", "sync mode=4"}));
    EXPECT_TRUE(orvell_testing::slurp(s.grab) == s.surface_bytes()) << "the panel shows something else";

    // A partial one of a changed surface.
    s.paint(2);
    ASSERT_TRUE(b->send("UPDATE 8\n"));
    EXPECT_EQ(b->line(), "OK 8");
    EXPECT_EQ(b->line(), "DONE 8");
    EXPECT_TRUE(orvell_testing::slurp(s.grab) == s.surface_bytes()) << "the second frame is not on the panel";
    ASSERT_TRUE(b->send("FAST 9\n"));
    EXPECT_EQ(b->line(), "OK 9");
    EXPECT_EQ(b->line(), "DONE 9");

    ASSERT_TRUE(b->send("SYNC 9\n"));
    EXPECT_EQ(b->line(), "OK 9");
    ASSERT_TRUE(b->send("QUIT\n"));
    EXPECT_EQ(b->wait(), 0);
    EXPECT_EQ(s.standin(), (std::vector<std::string>{"instance", "ghost mode=4", "sync mode=4", "sync mode=4",
                                                     "sync mode=4", "sync mode=4"}));

    const std::string err = b->err();
    // The diagnostics name what the plug-in offers.
    EXPECT_NE(err.find("panel-bridge: mode Mode.UI=4\n"), std::string::npos) << err;
    EXPECT_NE(err.find("panel-bridge: mode Quality.Normal=1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("panel-bridge: framebuffer method scheduleGhostRemoval()\n"), std::string::npos) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex("panel-bridge: marker 7 full queue drained in [0-9]+ ms\n"))) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex("panel-bridge: marker 8 partial queue drained in [0-9]+ ms\n")))
        << err;
}

TEST(PanelBridgeProgram, TheSavedUiModeIsPutBackBeforeEveryFrame) {
    REQUIRE_UMOCKDEV();
    Session s;
    auto b = s.start("paper-pure", {{"ORVELL_STANDIN_VARIANT", "drift"}});
    ASSERT_EQ(b->line(), "READY 4") << b->err();
    for (std::string marker : {"1", "2", "3"}) {
        ASSERT_TRUE(b->send("UPDATE " + marker + "\n"));
        EXPECT_EQ(b->line(), "OK " + marker);
        EXPECT_EQ(b->line(), "DONE " + marker);
    }
    // The plug-in moved the mode to 1 after every frame; every frame saw 4.
    EXPECT_EQ(s.standin(), (std::vector<std::string>{"instance", "sync mode=4", "sync mode=4", "sync mode=4"}));
}

TEST(PanelBridgeProgram, MalformedInputEndsTheBridgeWith4) {
    REQUIRE_UMOCKDEV();
    const std::vector<std::string> cases = {
        "UPDATE 0\n",          "UPDATE x\n", "UPDATE 1 2\n", "JUMP 5\n", "SYNC\n", "QUIT 1\n",
        "SYNC 1\nSYNC 2\n",  // two lines in one receive
        std::string(129, 'A'),
    };
    for (const auto& c : cases) {
        Session s;
        auto b = s.start();
        ASSERT_EQ(b->line(), "READY 4") << b->err();
        ASSERT_TRUE(b->send(c));
        EXPECT_EQ(b->wait(), 4) << c;
        EXPECT_EQ(s.standin(), std::vector<std::string>{"instance"}) << c;  // nothing was drawn
    }
    // 128 bytes without a newline: still waiting for the rest.
    Session s;
    auto b = s.start();
    ASSERT_EQ(b->line(), "READY 4") << b->err();
    ASSERT_TRUE(b->send(std::string(128, 'A')));
    EXPECT_EQ(b->wait(300ms), std::nullopt);
    b->hang_up();
    EXPECT_EQ(b->wait(), 0);
}

TEST(PanelBridgeProgram, SurfacesAndPluginObjectsItRefuses) {
    REQUIRE_UMOCKDEV();
    Session s;
    // No grow seal: the session could shrink it under the renderer.
    const int fd = ::memfd_create("orvell-panel", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(::ftruncate(fd, 5256576), 0);
    ASSERT_EQ(::fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK), 0);
    {
        BridgeProcess p("remarkable2", PANEL_BRIDGE_TEST_PROGRAM, {bridge_test::surface_path(fd)}, s.env(),
                        s.dir.path / "err");
        EXPECT_EQ(p.wait(), 2);
        EXPECT_FALSE(fs::exists(s.log));  // refused before the plug-in was loaded
    }
    ::close(fd);
    for (const char* variant : {"mode3", "no-instance", "plain"}) {
        auto b = s.start("remarkable2", {{"ORVELL_STANDIN_VARIANT", variant}});
        EXPECT_EQ(b->wait(), 2) << variant;
        EXPECT_EQ(b->line(1s), std::nullopt) << variant;  // never ready
    }
}

TEST(PanelBridgeProgram, TheKernelWakeLockIsHeldWhileAFrameIsOnItsWay) {
    REQUIRE_UMOCKDEV();
    for (bool asked : {true, false}) {
        Session s;
        const fs::path kernel = s.dir.path / "power";
        orvell_testing::put(kernel / "wake_lock", "");
        orvell_testing::put(kernel / "wake_unlock", "");
        auto b = s.start("remarkable2", asked ? Env{{"ORVELL_KERNEL_WAKE_LOCK", kernel.string()}} : Env{});
        ASSERT_EQ(b->line(), "READY 4") << b->err();
        ASSERT_TRUE(b->send("FULL 1\n"));
        EXPECT_EQ(b->line(), "OK 1");
        EXPECT_EQ(b->line(), "DONE 1");
        ASSERT_TRUE(b->send("QUIT\n"));
        EXPECT_EQ(b->wait(), 0);
        EXPECT_EQ(orvell_testing::slurp(kernel / "wake_lock"), asked ? "orvell-panel-bridge 30000000000" : "");
        EXPECT_EQ(orvell_testing::slurp(kernel / "wake_unlock"), asked ? "orvell-panel-bridge" : "");
    }
}

// A bridge whose parent is init would never hear of the session's death:
// started by the first process of a PID namespace of its own, it refuses.
TEST(PanelBridgeProgram, ABridgeWhoseParentIsInitRefusesToStart) {
    REQUIRE_UMOCKDEV();
    if (!orvell_testing::run("unshare -pf true")) GTEST_SKIP() << "no PID namespaces here";
    Session s;
    auto through = [&](std::vector<std::string> wrapper) {
        std::vector<std::string> args = wrapper;
        args.insert(args.end(), {"/bin/sh", "-c", "\"$0\" \"$1\"; exit $?", PANEL_BRIDGE_TEST_PROGRAM, s.path()});
        const std::string program = args.front();
        args.erase(args.begin());
        return std::make_unique<BridgeProcess>("remarkable2", program, args, s.env(), s.dir.path / "err");
    };
    auto orphan = through({"/usr/bin/unshare", "-pf"});
    EXPECT_EQ(orphan->wait(), 2);
    EXPECT_FALSE(fs::exists(s.log));  // it stopped before the plug-in was loaded
    // The same start under an ordinary parent comes up.
    auto child = through({});
    EXPECT_EQ(child->line(), "READY 4") << child->err();
}

TEST(PanelBridgeProgram, EndsOnASignalTheEndOfInputAndItsParentsDeath) {
    REQUIRE_UMOCKDEV();
    for (int sig : {SIGTERM, SIGINT}) {
        Session s;
        auto b = s.start();
        ASSERT_EQ(b->line(), "READY 4") << b->err();
        const auto bridge = b->program_pid();
        ASSERT_TRUE(bridge);
        ASSERT_EQ(::kill(*bridge, sig), 0);
        EXPECT_EQ(b->wait(), 0) << sig;
    }
    {
        Session s;
        auto b = s.start();
        ASSERT_EQ(b->line(), "READY 4") << b->err();
        b->hang_up();
        EXPECT_EQ(b->wait(), 0);
    }
    // The session (here the testbed's runner) dies without a word.
    Session s;
    auto b = s.start();
    ASSERT_EQ(b->line(), "READY 4") << b->err();
    ASSERT_EQ(::kill(b->pid(), SIGKILL), 0);
    EXPECT_TRUE(b->closed_within(10s));
}

}  // namespace
