// slate-session as the service starts it, on the umockdev testbeds: each test
// runs in a mount namespace of its own with an empty /run, so the fixed
// /run/orvell-startup paths stay as the product writes them and no two tests
// share a socket. On the reMarkable 2 the session is the display owner over
// the vendor-bridge back end (the stand-in bridge script), read back with
// `slate-session --shot`.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "long_book.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "session_world.h"
#include "standins.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/services/keyboard.h"
#include "orvell_records/pinlock.h"

namespace {

using namespace session_world;

const fs::path kPowerAsk = POWER_ASK_PROGRAM;

TEST(SessionProgram, ABoardThatIsNoReMarkableIsRefused) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    orvell_testing::TempDir dir;
    for (const char* device : {"kobo-libra2", "unsupported-board"}) {
        Program p(dir.path, on(device, {kSession.string()}), {{"ORVELL_REMARKABLE_ROOT", dir.path.string()}});
        EXPECT_EQ(p.wait(), 1) << device;
        EXPECT_EQ(p.err(), "Error: \"Expected a reMarkable\"\n") << device;
        EXPECT_EQ(p.out(), "") << device;
    }
}

TEST_F(SessionWorld, AShotWithoutASessionFails) {
    auto [status, said] = shot();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "slate-session: --shot: No such file or directory (os error 2)\n");
    std::tie(status, said) = shot({"--shot", "--ignored"});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "slate-session: --shot: No such file or directory (os error 2)\n");
    // One letter more is no screenshot: the session runs (and finds no
    // reMarkable around it).
    std::tie(status, said) = shot({"--shots"});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "Error: \"Expected a reMarkable\"\n");
    EXPECT_FALSE(fs::exists("/run/orvell-startup/shot.pgm"));
}

TEST_F(SessionWorld, HomeOnTheGlassTheShotTheMarkerAndAStop) {
    Program p = session("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();

    // The order of start-up's lines.
    const std::string out = p.out();
    const auto before = out.find("slate-session: touch: the node was opened at ");
    const auto after = out.find(" ms (after ui.show() and the PIN gate)");
    const auto preview = out.find("reMarkable preview: 1404x1872, touch=0..1403,0..1871\n");
    const auto frame = out.find("slate-session: the first frame was on the glass at ");
    ASSERT_NE(before, std::string::npos) << out;
    EXPECT_NE(out.find(" ms (before the UI is built)"), std::string::npos) << out;
    EXPECT_LT(before, after);
    EXPECT_LT(after, preview);
    EXPECT_LT(preview, frame);
    EXPECT_NE(out.find(" ms (home)\n"), std::string::npos) << out;
    const std::string err = p.err();
    EXPECT_NE(err.find("slate-session: touch: /dev/input/event2 is held open for the life of the session"),
              std::string::npos)
        << err;
    EXPECT_EQ(count(err, "is not in this payload, so the boot capture of the touch node was not taken"), 1) << err;
    EXPECT_EQ(err.find("no display owner is bound"), std::string::npos) << err;

    // The package-ready marker holds the session's number, and comes back.
    const fs::path marker = root / "run/package-ready";
    const std::string pid = orvell_testing::slurp(marker);
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(fs::exists("/proc/" + pid + "/exe"));
    EXPECT_EQ(orvell_testing::program_of(std::stoi(pid)), fs::canonical(kSession));
    fs::remove(marker);
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return fs::exists(marker); }, 20ms);
    EXPECT_EQ(orvell_testing::slurp(marker), pid);

    auto [status, said] = shot();
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(
        std::regex_match(said, std::regex("slate-session: [0-9]+ bytes written to /run/orvell-startup/shot.pgm\n")))
        << said;
    if (orvell_testing::have("pamfile")) {
        EXPECT_EQ(orvell_testing::run("pamfile /run/orvell-startup/shot.pgm").value_or(""),
                  "/run/orvell-startup/shot.pgm:\tPGM raw, 1404 by 1872  maxval 255\n");
    }
    // Home's words, read back from the glass.
    if (orvell_testing::have("tesseract")) {
        // One thread: beside other tests' OCR its threads would only wait
        // on each other.
        const std::string words =
            orvell_testing::run(std::string(orvell_testing::kTesseract) + " /run/orvell-startup/shot.pgm - 2>/dev/null")
                .value_or("");
        for (const char* label : {"Home", "My Library", "My Apps", "Settings"})
            EXPECT_NE(words.find(label), std::string::npos) << label << " is not in:\n" << words;
        // The status bar's clock: this machine's clock is past the build's
        // epoch, and no zone is chosen.
        EXPECT_TRUE(std::regex_search(words, std::regex("[0-9]{1,2}:[0-9]{2} ?UTC"))) << words;
    }
    // The bridge drove the session's own frames.
    EXPECT_TRUE(
        std::regex_search(orvell_testing::slurp(dir.path / "bridge.log"), std::regex("got (FULL|UPDATE|FAST) ")));

    EXPECT_EQ(p.stop(), 0) << p.err();
    EXPECT_NE(p.out().find("slate-session: a stop was asked for; quiescing the panel and giving the clock back\n"),
              std::string::npos);
    EXPECT_NE(orvell_testing::slurp(dir.path / "bridge.log").find("got QUIT"), std::string::npos);
}

TEST_F(SessionWorld, ARecordedTapReachesTheWindowThroughTheGlassMirroring) {
    Program p = session("remarkable2", {"touch=session-back-rm2"});
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    ASSERT_TRUE(p.says("touch down: ", 10s)) << p.out();
    const std::string out = p.out();
    // Written from the session window's point (190, 250) through the panel's
    // scale and the reMarkable 2's y mirroring; the point comes back within
    // the rounding of the raw units.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex("touch down: ([0-9]+),([0-9]+) -> LogicalPosition \\{ x: ([0-9.]+), y: ([0-9.]+) \\}\n")))
        << out;
    EXPECT_EQ(m[1], "211");
    EXPECT_EQ(m[2], "1593");
    EXPECT_NEAR(std::stod(m[3]), 190, 1.0);
    EXPECT_NEAR(std::stod(m[4]), 250, 1.0);
    EXPECT_NE(out.find("slate-session: touch: the first raw record this session read was type 3 code 47 value 0 at "),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("slate-session: touch: the first event this session decoded was TouchDown { x: 211, y: 1593 } at "),
        std::string::npos)
        << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("slate-session: touch: the first press this session dispatched was at (189|190),(249|250) on "
                        "screen home at [0-9]+ ms\n")))
        << out;
    EXPECT_EQ(p.stop(), 0);
}

TEST_F(SessionWorld, TheSplashIsDrawnWhenItFitsAndRefusedWhenItDoesNot) {
    if (!orvell_testing::have("pgmramp")) GTEST_SKIP() << "netpbm is not installed";
    const std::string splash = (root / "splash.pgm").string();
    ASSERT_TRUE(orvell_testing::run("pgmramp -diag 1404 1872 > " + orvell_testing::sh(splash)));
    {
        Program p = session("remarkable2");
        ASSERT_TRUE(p.says("screen: home")) << p.err();
        const std::string out = p.out();
        const auto drawn = out.find("slate-session: the splash is on the glass\n");
        ASSERT_NE(drawn, std::string::npos) << p.err();
        EXPECT_LT(drawn, out.find("(before the UI is built)"));
        EXPECT_EQ(p.stop(), 0);
    }
    ASSERT_TRUE(orvell_testing::run("pgmramp -diag 1872 1404 > " + orvell_testing::sh(splash)));
    Program p = session("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    EXPECT_EQ(p.out().find("the splash is on the glass"), std::string::npos);
    EXPECT_NE(p.err().find("slate-session: " + splash +
                           " is 1872x1404 and this panel is 1404x1872, so no splash is drawn.\n"),
              std::string::npos)
        << p.err();
    EXPECT_EQ(p.stop(), 0);
}

// The boot capture: this tree's touch-trace records the touch node's raw
// events, and a tap it records reaches the session's dispatch as well (each
// descriptor of the node reads every event, as on a device). The tap is
// held until Home is up. (That the capture outlives the session is checked
// in the device tests: here umockdev's preload ends it with the testbed.)
TEST_F(SessionWorld, TheBootCaptureRecordsTheTouchNodeAndTheSessionGetsTheTapToo) {
    fs::create_directories(root / "bin");
    fs::copy_file(TOUCH_TRACE_PROGRAM, root / "bin/touch-trace");
    const fs::path taps = dir.path / "taps.events";
    const fs::path home_up = dir.path / "home-up";
    ASSERT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                    " --session-touches remarkable2 " + orvell_testing::sh(taps.string()) +
                                    " until:" + orvell_testing::sh(home_up.string()) + " 190,250"));
    Program p = session("remarkable2", {"touch=" + taps.string()});
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    const std::string out = p.out();
    EXPECT_TRUE(std::regex_search(out, std::regex("slate-session: the boot capture of /dev/input/event2 started at "
                                                  "[0-9]+ ms, writing /run/orvell-startup/touch-boot.txt\n")))
        << out;
    // The replay gives a record only to the descriptors open when it is
    // played, and the capture is a process of its own, which on a busy
    // machine may open the node after Home is up: the tap waits for the
    // capture's header, written once the node is open.
    const fs::path capture = "/run/orvell-startup/touch-boot.txt";
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        return orvell_testing::slurp(capture).contains("\n# opened at ") || p.ended();
    })) << orvell_testing::slurp(capture);
    ASSERT_TRUE(orvell_testing::slurp(capture).contains("\n# opened at ")) << p.err();
    orvell_testing::spill(home_up, "");
    // Window point (190, 250): raw (211, 1593) on the reMarkable 2's glass.
    ASSERT_TRUE(p.says("touch down: 211,1593 -> ")) << p.out();
    bool recorded = false;
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            return recorded =
                       orvell_testing::slurp(capture).find(" 3 53 211\n") != std::string::npos;  // ABS_MT_POSITION_X
        },
        20ms);
    EXPECT_TRUE(recorded) << orvell_testing::slurp(capture);
    EXPECT_EQ(p.stop(), 0);
}

TEST_F(SessionWorld, WithThePinLockOnTheCaptureEndsBeforeTheGate) {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "preferences");
    fs::copy_file(TOUCH_TRACE_PROGRAM, root / "bin/touch-trace");
    orvell_testing::spill(root / "preferences/pin.conf", "#\nlock=on\nlock-salt=00\nlock-hash=00\n");
    Program p = session("remarkable2");
    // Settings no PIN can match: the lock page stays until the recovery
    // file opens it.
    ASSERT_TRUE(p.says("screen: lock")) << p.err();
    EXPECT_FALSE(p.out().contains("screen: home"));
    orvell_testing::spill(root / "preferences/unlock", "");
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    EXPECT_FALSE(fs::exists(root / "preferences/unlock"));
    EXPECT_TRUE(orvell_testing::slurp(root / "preferences/pin.conf").contains("lock=off\n"));
    const std::string out = p.out();
    const auto ended = out.find(
        "slate-session: the boot capture was ended before the PIN gate, so no digit typed there is in "
        "/run/orvell-startup/touch-boot.txt\n");
    ASSERT_NE(ended, std::string::npos) << out;
    EXPECT_LT(out.find("the boot capture of /dev/input/event2 started"), ended);
    EXPECT_LT(ended, out.find("(after ui.show() and the PIN gate)"));
    // Ended, not left to close its file at its bound.
    EXPECT_EQ(orvell_testing::slurp("/run/orvell-startup/touch-boot.txt").find("# closed at "), std::string::npos);
    EXPECT_EQ(p.stop(), 0);
    for (pid_t c : own_children()) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink("/proc/" + std::to_string(c) + "/exe", ec).filename(), "touch-trace");
    }
}

// A fresh install behind the PIN lock: the lock first, the setup's welcome
// once the gate is passed, and Home never drawn before it.
TEST_F(SessionWorld, AFreshInstallShowsTheSetupPastThePinGate) {
    fs::create_directories(root / "preferences");
    fs::remove(dir.path / "prefs/home.conf");
    orvell_testing::spill(root / "preferences/pin.conf", "#\nlock=on\nlock-salt=00\nlock-hash=00\n");
    Program p = session("remarkable2");
    ASSERT_TRUE(p.says("screen: lock")) << p.err();
    // A shot is served by the gate's own loop: answered, it shows the gate
    // still standing after the lock page, with no welcome before it.
    ASSERT_EQ(shot().first, 0) << p.err();
    EXPECT_FALSE(p.out().contains("screen: welcome")) << p.out();
    orvell_testing::spill(root / "preferences/unlock", "");
    ASSERT_TRUE(p.says("screen: welcome")) << p.out() << p.err();
    const std::string out = p.out();
    EXPECT_FALSE(out.contains("screen: home")) << out;
    EXPECT_LT(out.find("screen: lock"), out.find("screen: welcome"));
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// The lock page on the glass, typed on by recorded fingers: three sessions
// over one install root (each testbed replays one file of taps). The keys'
// centres are window points of the keypad (300 x 150 cells from (182, 640):
// 1 to 9, a blank cell, 0, Delete).
class LockWorld : public SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(root / "preferences");
        orvell_records::pinlock::PinSettings set;
        set.lock = true;
        set.salt = "0123456789abcdef";
        // Few rounds: the gate checks each entry on this machine's load.
        set.hash = orvell_records::pinlock::derive("2468", set.salt, 1000);
        orvell_testing::spill(root / "preferences/pin.conf", set.to_text());
    }
    static std::string key(char k) {
        const int i = k == 'D' ? 11 : k == '0' ? 10 : k - '1';
        return std::to_string(332 + 300 * (i % 3)) + "," + std::to_string(715 + 150 * (i / 3));
    }
    Program typing(const std::string& keys) {
        std::string strokes;
        for (char k : keys) strokes += " " + key(k);
        const fs::path taps = dir.path / ("keys-" + keys + ".events");
        EXPECT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                        " --session-touches remarkable2 " + orvell_testing::sh(taps.string()) +
                                        strokes));
        return session("remarkable2", {"touch=" + taps.string()});
    }
    // The four marks on the last shot: '#' filled, 'o' hollow, read at each
    // mark's centre and on its ring.
    static std::string marks() {
        const std::string pgm = orvell_testing::slurp("/run/orvell-startup/shot.pgm");
        std::istringstream head(pgm);
        std::string magic;
        int w = 0, h = 0, max = 0;
        head >> magic >> w >> h >> max;
        const std::size_t at = static_cast<std::size_t>(head.tellg()) + 1;
        if (magic != "P5" || pgm.size() < at + static_cast<std::size_t>(w) * h) return "no picture";
        const auto ink = [&](double x, double y) {
            const double scale = w / 1264.0;
            const auto px = static_cast<std::size_t>(x * scale), py = static_cast<std::size_t>(y * scale);
            return static_cast<unsigned char>(pgm[at + py * w + px]) < 128;
        };
        std::string out;
        for (int i = 0; i < 4; ++i) {
            const double cx = 524 + 72 * i, cy = 488;
            out += !ink(cx - 16.5, cy) ? '?' : ink(cx, cy) ? '#' : 'o';
        }
        return out;
    }
    // Shots until the marks read `want` (the taps come 1.5 s apart).
    bool marks_become(const std::string& want) {
        return orvell_testing::within(
            orvell_testing::kGuard, [&] { return shot().first == 0 && marks() == want; }, 250ms);
    }
    static std::string read_glass() {
        if (!orvell_testing::have("tesseract")) return {};
        // Sparse text: the keypad's framed keys otherwise pull the message
        // line into a block tesseract misreads.
        return orvell_testing::run(std::string(orvell_testing::kTesseract) +
                                   " /run/orvell-startup/shot.pgm - --psm 11 2>/dev/null")
            .value_or("");
    }
    std::string wrong_count() const {
        const std::string gate = orvell_testing::slurp(root / "preferences/pin-gate");
        const auto at = gate.find("wrong=");
        return at == std::string::npos ? std::string() : gate.substr(at + 6, gate.find('\n', at) - at - 6);
    }
};

TEST_F(LockWorld, AWrongPinIsRefusedDeleteTakesADigitBackAndTheRightPinOpensHome) {
    {
        // A wrong PIN: refused and counted, the marks empty again.
        Program p = typing("1357");
        ASSERT_TRUE(p.says("screen: lock")) << p.err();
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return wrong_count() == "1"; }, 25ms);
        EXPECT_EQ(wrong_count(), "1");
        ASSERT_TRUE(marks_become("oooo")) << marks();
        const std::string words = read_glass();
        for (const char* text : {"Enter your PIN", "Try again"})
            if (!words.empty()) {
                EXPECT_NE(words.find(text), std::string::npos) << text << " is not in:\n" << words;
            }
        EXPECT_FALSE(p.out().contains("screen: home"));
        EXPECT_EQ(p.stop(), 0) << p.err();
    }
    {
        // Three digits and Delete: two marks filled, the message gone, the
        // count kept across the restart.
        Program p = typing("246D");
        ASSERT_TRUE(p.says("screen: lock")) << p.err();
        ASSERT_TRUE(marks_become("##oo")) << marks();
        const std::string words = read_glass();
        if (!words.empty()) {
            EXPECT_EQ(words.find("Try again"), std::string::npos) << words;
        }
        EXPECT_EQ(wrong_count(), "1");
        EXPECT_FALSE(p.out().contains("screen: home"));
        EXPECT_EQ(p.stop(), 0) << p.err();
    }
    // The right PIN: Home, and the count cleared.
    Program p = typing("2468");
    ASSERT_TRUE(p.says("screen: lock")) << p.err();
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    const std::string out = p.out();
    EXPECT_LT(out.find("(for the PIN gate)"), out.find("(after ui.show() and the PIN gate)"));
    // The digits were the lock page's: none reaches Home once it opens.
    EXPECT_EQ(out.find("touch down: "), std::string::npos) << out;
    EXPECT_EQ(wrong_count(), "0");
    auto [status, said] = shot();
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(marks(), "????") << "the lock page is still on the glass";
    const std::string words = read_glass();
    if (!words.empty()) {
        EXPECT_NE(words.find("My Library"), std::string::npos) << words;
    }
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// power-ask against the running session: a power-off the system refused is
// answered "error" and the session carries on with the device notice; the
// next one, accepted, is answered "ok" and ends the session. systemctl is
// the stand-in. (The testbed's charger is online, so its sleeps wait on the
// cable: sleeps are checked in the session's own process.)
TEST_F(SessionWorld, PowerAskIsAnsweredByTheSessionsLoop) {
    const fs::path off_status = dir.path / "off-status";
    orvell_testing::spill(off_status, "1");
    standins_->add("systemctl", "exit $(cat '" + off_status.string() + "')");
    Program p = session("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    struct stat st {};
    ASSERT_EQ(::stat((root / "run/power.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the system may ask";

    const auto ask = [&](const std::string& word) {
        const fs::path sub = dir.path / ("ask-" + std::to_string(asks_++));
        fs::create_directories(sub);
        Program a(sub, on("remarkable2", {kPowerAsk.string(), word}), {{"ORVELL_REMARKABLE_ROOT", root.string()}});
        const auto status = a.wait();
        return std::make_pair(status.value_or(-1), a.err());
    };

    const auto refused = ask("off");
    EXPECT_NE(refused.first, 0);
    EXPECT_NE(refused.second.find("Orvell did not complete the power request"), std::string::npos) << refused.second;
    EXPECT_TRUE(p.says("screen: device-notice")) << p.out() << p.err();
    EXPECT_FALSE(p.ended()) << "a refused power-off leaves the session running";
    EXPECT_EQ(standins_->runs("systemctl").back(), (std::vector<std::string>{"--no-block", "poweroff"}));

    orvell_testing::spill(off_status, "0");
    const auto accepted = ask("off");
    EXPECT_EQ(accepted.first, 0) << accepted.second;
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(standins_->runs("systemctl").size(), 2u);
}

TEST_F(SessionWorld, APanelThatFailsEndsWithStatusSeventy) {
    Program p = session("remarkable2", {}, {{"FAKE_BRIDGE_MODE", "close"}});
    EXPECT_EQ(p.wait(), 70) << p.out() << p.err();
    const std::string err = p.err();
    EXPECT_NE(err.find("slate-session: the panel failed: "), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with(
        "slate-session: this board drives its own panel and the drive failed; ending the session so stock can come "
        "back (exit 70)\n"))
        << err;
}

TEST_F(SessionWorld, AChildsFailedDriveEndsTheSessionWithSeventy) {
    Program p = session("remarkable2", {}, {{"ORVELL_DISPLAY_FAULT", "drive"}});
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    const fs::path sub = dir.path / "app";
    fs::create_directories(sub);
    Program app(sub, on("remarkable2", {VELMAR_TEST_APP}),
                {{"ORVELL_DISPLAY_SOCKET", "/run/orvell-startup/display.sock"}});
    EXPECT_EQ(p.wait(), 70) << p.err();
    const std::string err = p.err();
    EXPECT_NE(err.find("slate-session: the display owner faulted: the bench asked for a drive fault\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("slate-session: the panel failed: the panel failed while Home was in front\n"),
              std::string::npos)
        << err;
}

TEST_F(SessionWorld, ADryRunReportsAndDrivesNothing) {
    if (!orvell_testing::have("pgmramp")) GTEST_SKIP() << "netpbm is not installed";
    ASSERT_TRUE(orvell_testing::run("pgmramp -diag 1404 1872 > " + orvell_testing::sh((root / "splash.pgm").string())));
    Program p = session("remarkable2", {}, {{"ORVELL_DISPLAY_DRY_RUN", "1"}});
    EXPECT_EQ(p.wait(), 1);
    const std::string out = p.out(), err = p.err();
    EXPECT_TRUE(err.ends_with("Error: \"dry run INCOMPLETE: the lines above say what is missing\"\n")) << err;
    EXPECT_NE(out.find("MISSING"), std::string::npos) << out;
    for (const char* never : {"splash", "boot capture", "held open", "screen:", "reMarkable preview"}) {
        EXPECT_EQ(out.find(never), std::string::npos) << never;
        EXPECT_EQ(err.find(never), std::string::npos) << never;
    }
    EXPECT_FALSE(fs::exists("/run/orvell-startup/display.sock"));
    // The report asks the bridge whether it could run; nothing is drawn.
    const std::string bridge = orvell_testing::slurp(dir.path / "bridge.log");
    EXPECT_EQ(bridge.find("got "), std::string::npos) << bridge;
}

TEST_F(SessionWorld, AnEmptyRootIsTheRootItNames) {
    const fs::path cwd = dir.path / "here";
    fs::create_directories(cwd / "run");
    Env all = env;
    all[0].second = "";
    Program p(dir.path, on("remarkable2", {kSession.string()}), all, cwd);
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    EXPECT_NE(p.err().find("slate-session: bin/touch-trace is not in this payload"), std::string::npos) << p.err();
    EXPECT_TRUE(fs::is_directory(cwd / "sleep"));
    EXPECT_EQ(p.stop(), 0);
}

// On the Paper Pure, which senses how it is held: a shell renaming a new
// orientation file into place turns Home half round on the glass, and back.
TEST_F(SessionWorld, ThePaperPureTurnsHomeWithTheOrientationFile) {
    if (!orvell_testing::have("pamflip")) GTEST_SKIP() << "netpbm is not installed";
    const fs::path folder = dir.path / "orientation";
    fs::create_directories(folder);
    Program p = session("paper-pure", {}, {{"VELMAR_ORIENTATION_FILE", (folder / "orientation").string()}});
    // "screen: home" is said once its frame is on the glass.
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    ASSERT_EQ(shot().first, 0);
    fs::copy_file("/run/orvell-startup/shot.pgm", dir.path / "upright.pgm");
    const auto flipped =
        orvell_testing::run("pamflip -r180 " + orvell_testing::sh((dir.path / "upright.pgm").string()));
    ASSERT_TRUE(flipped);

    const auto turn_to = [&](const std::string& word) {
        return orvell_testing::run("cd " + orvell_testing::sh(folder.string()) + " && printf '" + word +
                                   "\\n' > .next && mv .next orientation");
    };
    ASSERT_TRUE(turn_to("portrait-left"));
    ASSERT_TRUE(p.says("slate-session: orientation: Home turns from None to Cw180\n", 10s)) << p.out();
    // The line comes before the turned frame: shots until the glass is
    // Home turned, within a guard.
    std::string turned;
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        ASSERT_EQ(shot().first, 0);
        turned = orvell_testing::slurp("/run/orvell-startup/shot.pgm");
        if (turned == *flipped) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(turned, orvell_testing::slurp(dir.path / "upright.pgm")) << "Home looks the same either way up";
    EXPECT_TRUE(turned == *flipped) << "the glass is not Home turned half round";

    // A landscape word leaves it as it is; portrait-right puts it upright.
    ASSERT_TRUE(turn_to("landscape-buttons-up"));
    ASSERT_TRUE(turn_to("portrait-right"));
    ASSERT_TRUE(p.says("slate-session: orientation: Home turns from Cw180 to None\n", 10s)) << p.out();
    EXPECT_EQ(count(p.out(), "orientation:"), 2);
    EXPECT_EQ(p.stop(), 0);
}

// The real velmar-reader under the install root, its fonts and state in the
// test's folder, and recorded taps of the session's window.
class ReaderWorld : public SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        if (IsSkipped()) return;
        const fs::path face = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
        if (!fs::exists(face)) GTEST_SKIP() << "fonts-noto-core is not installed";
        fs::create_directories(root / "bin");
        fs::create_symlink(VELMAR_READER_PROGRAM, root / "bin/velmar-reader");
        for (const char* d : {"fonts", "card", "state"}) fs::create_directories(dir.path / d);
        fs::create_symlink(face, dir.path / "fonts" / face.filename());
    }
    // What the reader the session starts needs on this machine, then the
    // layout's own places.
    Env reader_env(const Env& layout = {}) {
        Env reader = {{"VELMAR_READER_FONTS", (dir.path / "fonts").string()},
                      {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                      {"VELMAR_READER_CARD_FONTS", (dir.path / "card").string()},
                      {"VELMAR_READER_STATE_DIR", (dir.path / "state").string()},
                      {"VELMAR_READER_NO_CACHE", "1"}};
        reader.insert(reader.end(), layout.begin(), layout.end());
        return reader;
    }
    // The session with the strokes (window points, 1.5 s apart) replayed.
    Program with_taps(const std::string& strokes) {
        const fs::path taps = dir.path / "taps.events";
        // Through an emulator a screen can take longer than the usual 1.5 s
        // to come after a tap, and the next tap would land on the one before.
        // (3 s: nine taps stay inside the patience of the wait for the book.)
        const std::string gap = orvell_testing::emulator() ? " --gap 3" : "";
        EXPECT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                        " --session-touches" + gap + " remarkable2 " +
                                        orvell_testing::sh(taps.string()) + " " + strokes));
        return session("remarkable2", {"touch=" + taps.string()}, reader_env());
    }
    // What the session's display owner says of each frame a client sent.
    static constexpr const char* kReceived = "velmar-ui: display: owner: received ";
    static bool err_says(Program& p, const std::string& text) {
        (void)orvell_testing::within(orvell_testing::kGuard,
                                     [&] { return p.err().find(text) != std::string::npos || p.ended(); });
        return p.err().find(text) != std::string::npos;
    }
    // The book the library asked for, once the reader drew it on the
    // session's owner with the environment the session gives it; the
    // reader's number.
    pid_t reader_in_front(Program& p, fs::path* opened, const std::string& from = "library") {
        // Behind a replayed walk: its strokes alone take a good part of the
        // usual patience, and a busy machine stretches the start before them.
        if (!p.says("slate-session: opening ", orvell_testing::kGuard)) {
            ADD_FAILURE() << p.out() << p.err();
            return -1;
        }
        std::smatch m;
        const std::string out = p.out();
        if (!std::regex_search(out, m, std::regex("slate-session: opening (.+)\n"))) return -1;
        *opened = m[1].str();
        EXPECT_EQ(opened->parent_path(), fs::canonical(root / "books"));
        EXPECT_LT(out.find("screen: " + from), out.find("slate-session: opening ")) << out;
        if (!err_says(p, "velmar-reader: first frame on the glass ")) {
            ADD_FAILURE() << p.err();
            return -1;
        }
        const std::string err = p.err();
        if (!std::regex_search(err, m, std::regex("velmar-ui: display: the claim was taken by pid ([0-9]+)\n"))) {
            ADD_FAILURE() << err;
            return -1;
        }
        const pid_t reader = std::stoi(m[1].str());
        EXPECT_EQ(orvell_testing::program_of(reader), fs::canonical(VELMAR_READER_PROGRAM));
        std::string environ = orvell_testing::slurp("/proc/" + std::to_string(reader) + "/environ");
        std::replace(environ.begin(), environ.end(), '\0', '\n');
        const std::vector<std::string> lines = {
            "ORVELL_SLATE_SESSION=1", "VELMAR_OPEN=" + opened->string(), "VELMAR_OPEN_FROM=" + from,
            "VELMAR_APP_BACK_LABEL=" + std::string(from == "home" ? "Home" : "My Library"),
            "ORVELL_DISPLAY_SOCKET=/run/orvell-startup/display.sock"};
        for (const std::string& line : lines)
            EXPECT_NE(("\n" + environ).find("\n" + line + "\n"), std::string::npos) << line << " in\n" << environ;
        // The owner handed the reader's frame on to the panel.
        EXPECT_NE(err.find("velmar-ui: display: owner: received ", err.find("the claim was taken by pid")),
                  std::string::npos)
            << err;
        return reader;
    }
    // The strokes that leave the reader in front by its Back control: held
    // until the reader's first frame (leave_by_back releases them), a tap
    // in the page's middle third for the bars, then, held until the bars
    // are on the glass, one on "Back to My Books" at the top left. (The
    // reader's window takes the bars' controls with the frame that draws
    // them: a tap read before that frame is the page's.)
    std::string back_strokes() const {
        return " until:" + (dir.path / "reader-up").string() + " 632,900 until:" + (dir.path / "bars-up").string() +
               " 150,100";
    }
    // The reader is left by its Back control; the session takes the panel
    // back on the library; what tesseract reads on the glass then.
    std::string leave_by_back(Program& p, pid_t reader) {
        // The reader drops touches for 800 ms once its input is open, just
        // after its first frame (it says where they end); a slow machine
        // (the sanitizer build) can reach that after the strokes would have
        // come.
        EXPECT_TRUE(err_says(p, "velmar-reader: first frame on the glass")) << p.err();
        EXPECT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); },
                                                          p.err().find("velmar-reader: first frame on the glass")))
            << p.err();
        orvell_testing::spill(dir.path / "reader-up", "");
        EXPECT_TRUE(err_says(p, "the middle third: the bars are up")) << p.err();
        // The bars on the glass: a frame the session's owner took after the
        // tap that raised them.
        EXPECT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
            const std::string err = p.err();
            return err.find(kReceived, err.find("the middle third: the bars are up")) != std::string::npos || p.ended();
        })) << p.err();
        orvell_testing::spill(dir.path / "bars-up", "");
        // Started by the session, the reader parks on Back: it gives the
        // panel back, and the session ends it.
        EXPECT_TRUE(err_says(p, "velmar-reader: Back: giving the panel back")) << p.err();
        EXPECT_TRUE(err_says(p, "reader closed: stopped by the session (exited with status 0)\n")) << p.err();
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return ::kill(reader, 0) != 0; }, 10ms))
            << "the reader did not end";
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return count(p.out(), "screen: library") >= 2; }, 20ms);
        EXPECT_EQ(count(p.out(), "screen: library"), 2) << p.out();
        EXPECT_EQ(p.out().find("screen: home", p.out().find("slate-session: opening ")), std::string::npos);
        EXPECT_FALSE(p.ended());
        auto [status, said] = shot();
        EXPECT_EQ(status, 0) << said;
        if (!orvell_testing::have("tesseract")) return {};
        const std::string words =
            orvell_testing::run(std::string(orvell_testing::kTesseract) + " /run/orvell-startup/shot.pgm - 2>/dev/null")
                .value_or("");
        // No notice of a failed book.
        EXPECT_EQ(words.find("Could not open"), std::string::npos) << words;
        return words;
    }
    // The reader asked to stop (SIGTERM), as the session's own stop does:
    // walks written on demand keep to it, since a node written that way
    // is one stream that the session's descriptor beside the reader reads
    // as well. The session takes the panel back on the library; what
    // tesseract reads on the glass then.
    std::string leave_by_term(Program& p, pid_t reader) {
        EXPECT_EQ(::kill(reader, SIGTERM), 0);
        EXPECT_TRUE(err_says(p, "reader closed: exited with status 0\n")) << p.err();
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return count(p.out(), "screen: library") >= 2; }, 20ms);
        EXPECT_EQ(count(p.out(), "screen: library"), 2) << p.out();
        EXPECT_FALSE(p.ended());
        auto [status, said] = shot();
        EXPECT_EQ(status, 0) << said;
        if (!orvell_testing::have("tesseract")) return {};
        const std::string words =
            orvell_testing::run(std::string(orvell_testing::kTesseract) + " /run/orvell-startup/shot.pgm - 2>/dev/null")
                .value_or("");
        EXPECT_EQ(words.find("Could not open"), std::string::npos) << words;
        return words;
    }
    void add_books(int copies) {
        for (const char* name : {"sample-pandoc.epub", "sample-calibre.epub", "small.epub"}) {
            fs::copy_file(kTestdata / "books" / name, root / "books" / name);
            for (int i = 1; i <= copies; ++i)
                fs::copy_file(kTestdata / "books" / name, root / "books" / ("copy-" + std::to_string(i) + "-" + name));
        }
    }
};

// The reader parks behind the session it finds as its parent, by the
// parent's command line in /proc; under qemu's binfmt_misc that line names
// the emulator ("arm-binfmt-P"), so the reader closes the book where a
// device's would park. The walks that leave the reader or sleep in it wait
// for the parking.
#define SKIP_WHERE_THE_READER_CANNOT_PARK()                    \
    if (const auto e = orvell_testing::emulator())             \
    GTEST_SKIP() << "the reader would see the emulator " << *e \
                 << " as its parent, not the session, and "    \
                    "close the book rather than park"

// Home's navigation bar to My Library, a book row tapped, and the real
// velmar-reader drawing the book on the session's own display owner; when
// the reader is left by its Back control (the session's descriptor beside
// it reads the same taps, as on a device), the session is back on the
// library with no notice.
TEST_F(ReaderWorld, ABookRowTappedInTheLibraryOpensTheReaderInFrontAndTheLibraryComesBack) {
    SKIP_WHERE_THE_READER_CANNOT_PARK();
    add_books(0);
    // First by file name, last but one by title: the library's first row
    // ("Sample Book", calibre's, ahead of pandoc's by path) is not the
    // first file.
    fs::copy_file(kTestdata / "books/small.epub", root / "books/a-small.epub");
    // "My Library" on the navigation bar, then the first book row (rows
    // from 320, 242.5 high; the tap left of the row's menu).
    Program p = with_taps("474,1616 500,441" + back_strokes());
    fs::path opened;
    const pid_t reader = reader_in_front(p, &opened);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(opened, fs::canonical(root / "books/sample-calibre.epub"));
    const std::string words = leave_by_back(p, reader);
    if (!words.empty()) {
        EXPECT_NE(words.find("Unread"), std::string::npos) << words;
    }
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// Home's shelf, in title order, against the file order of the Books
// folder: its first cover is calibre's "Sample Book", though "a-small"
// comes first by file name; a tap on it opens that book, and the session
// comes back to Home.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(ReaderWorld, TheCoverTappedOnHomesShelfIsTheBookThatOpens) {
    add_books(0);
    fs::copy_file(kTestdata / "books/small.epub", root / "books/a-small.epub");
    Program p = driven("remarkable2", reader_env());
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(tap("207,411"));  // the shelf's first cover
    fs::path opened;
    const pid_t reader = reader_in_front(p, &opened, "home");
    ASSERT_GT(reader, 0);
    EXPECT_EQ(opened, fs::canonical(root / "books/sample-calibre.epub"));
    EXPECT_EQ(::kill(reader, SIGTERM), 0);
    EXPECT_TRUE(err_says(p, "reader closed: exited with status 0\n")) << p.err();
    const auto home_again = [&] {
        const std::string out = p.out();
        const auto back = out.find("(after the reader exited)");
        return back != std::string::npos && out.find("screen: home", back) != std::string::npos;
    };
    orvell_testing::within(orvell_testing::kGuard, home_again, 20ms);
    EXPECT_TRUE(home_again()) << p.out();
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// A start after a whole scan draws Home from the records that scan kept and
// scans the card after its first frame. Over a card that changed since (the
// shelf's first book removed, a new one whose place is first), Home is put
// right once that scan is done: the cover then first on the shelf is the
// new book, and it is the book that opens.
TEST_F(ReaderWorld, OverAChangedCardHomeIsPutRightAndItsFirstCoverIsTheNewBookThatOpens) {
    add_books(0);
    fs::copy_file(kTestdata / "books/small.epub", root / "books/a-small.epub");
    const fs::path kept = root / "cache/home-start";
    {
        Program first = session("remarkable2", {}, reader_env());
        ASSERT_TRUE(first.says("screen: home")) << first.out() << first.err();
        ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] { return fs::exists(kept); }, 20ms));
        EXPECT_EQ(first.stop(), 0) << first.err();
    }
    const std::string before = orvell_testing::slurp(kept);
    ASSERT_NE(before.find("/sample-calibre.epub\t"), std::string::npos) << before;
    fs::remove(root / "books/sample-calibre.epub");
    fs::copy_file(kTestdata / "books/sample-pandoc.epub", root / "books/a-sample.epub");

    Program p = driven("remarkable2", reader_env());
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    // The scan is done once it kept the changed card's records, in the
    // same step that wrote Home again.
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return orvell_testing::slurp(kept) != before; }, 20ms));
    EXPECT_EQ(orvell_testing::slurp(kept).find("/sample-calibre.epub\t"), std::string::npos);
    ASSERT_TRUE(tap("207,411"));  // the shelf's first cover
    fs::path opened;
    const pid_t reader = reader_in_front(p, &opened, "home");
    ASSERT_GT(reader, 0);
    EXPECT_EQ(opened, fs::canonical(root / "books/a-sample.epub"));
    EXPECT_EQ(::kill(reader, SIGTERM), 0);
    EXPECT_TRUE(err_says(p, "reader closed: exited with status 0\n")) << p.err();
    EXPECT_EQ(p.stop(), 0) << p.err();
}
#endif

// Asleep and awake in the reader behind the PIN, on the reMarkable 2
// testbed (its charger is online, so the face stays on the glass until the
// power key): the lock page after the wake is drawn whole over the face,
// nothing of the face above its title, though the window's last frame was
// the hand-over page, which differs from the lock page only in its middle.
// The glass is the bridge's copy of the surface at its last update (the
// session serves no shot while it sleeps). Each key waits for what the one
// before brought.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(ReaderWorld, AfterAWakeInTheReaderTheLockPageIsDrawnWholeOverTheFace) {
    SKIP_WHERE_THE_READER_CANNOT_PARK();
    add_books(0);
    const fs::path power = kTestdata / "devices/events/power.events";
    const fs::path glass = dir.path / "glass.raw";
    const auto picture = [&] {
        const std::string raw = orvell_testing::slurp(glass);
        std::string grey(raw.size() / 2, '\0');
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<char>(((static_cast<unsigned char>(raw[2 * i]) >> 1) & 0x0F) * 17);
        return grey;
    };
    // Dark pixels in the panel's top rows, above the lock page's title.
    const auto dark_on_top = [](const std::string& grey) {
        int n = 0;
        for (std::size_t i = 0; i < std::size_t(280) * 1404 && i < grey.size(); ++i)
            if (static_cast<unsigned char>(grey[i]) < 128) ++n;
        return n;
    };
    Env extra = reader_env();
    extra.emplace_back("FAKE_BRIDGE_GLASS", glass.string());
    Program p = driven("remarkable2", extra);
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(tap("207,411"));  // the shelf's first cover
    fs::path opened;
    ASSERT_GT(reader_in_front(p, &opened, "home"), 0);

    orvell_records::pinlock::PinSettings set;
    set.lock = true;
    set.salt = "0123456789abcdef";
    set.hash = orvell_records::pinlock::derive("2468", set.salt, 1000);
    fs::create_directories(root / "preferences");
    orvell_testing::spill(root / "preferences/pin.conf", set.to_text());
    ASSERT_TRUE(send("power", power));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return p.err().contains("the sleep face stays on the glass"); }, 20ms);
    ASSERT_TRUE(p.err().contains("the sleep face stays on the glass")) << p.err();
    const std::string face = picture();
    ASSERT_GT(dark_on_top(face), 0) << "the face has nothing in the top rows to be left behind";

    ASSERT_TRUE(send("power", power));
    ASSERT_TRUE(p.says("screen: lock")) << p.out() << p.err();
    std::string lock = picture();
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return lock != face; },
        [&] {
            std::this_thread::sleep_for(50ms);
            lock = picture();
        });
    EXPECT_EQ(dark_on_top(lock), 0) << "the face is left above the lock page";
    // A second process paints the shared surface black and asks for the
    // whole panel while the lock page is up: it is told not now, and the
    // glass keeps the lock page (the session draws its page whole again).
    {
        namespace display = velmar_ui::display;
        auto other = display::Client::connect(display::kSessionSocket, 1404, 1872);
        ASSERT_TRUE(other) << other.error().message;
        std::fill_n(other->surface().pixels(), std::size_t{1404} * 1872, std::uint16_t{0});
        auto verdict = other->ask(display::RequestKind::Update, 0, 0, 0, 1404, 1872, 257, 0, 0);
        ASSERT_TRUE(verdict) << verdict.error().message;
        EXPECT_EQ(verdict->kind, display::Verdict::Kind::NotNow);
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return picture() == lock; }, 50ms))
            << "the glass is not the lock page after another process asked for the panel";
    }
    // The PIN on the keypad (300 x 150 cells from (182, 640)): the reader's
    // page again.
    ASSERT_TRUE(tap("632,715 332,865 932,865 632,1015", 0.3));  // 2, 4, 6, 8
    ASSERT_TRUE(err_says(p, "velmar-reader: back on page ")) << p.err();
    EXPECT_EQ(p.stop(), 0) << p.err();
}
#endif

// The power key just after the first frame of a book whose count takes
// seconds (600 parts, no cache, and the reader held between the steps): the
// reader holds the key in front and hands the panel back for a sleep at
// once, so the session's sleep face is up before the book is counted; after the wake the glass shows the page
// the reader slept on (one it turned to, so not the page it opened on).
// The input is played from files, each press behind a gate (every reader
// of a node gets every record, the reader as well as the session's
// descriptor beside it).
TEST_F(ReaderWorld, ThePowerKeyWhileABigBookIsCountedSleepsAndTheWakeShowsItsPage) {
    SKIP_WHERE_THE_READER_CANNOT_PARK();
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    // The gates are kept by the fan-out's replay alone (umockdev's reads
    // them as comments).
    if (const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT"); !fanout || !*fanout)
        GTEST_SKIP() << "ORVELL_TESTBED_FANOUT is not set (ctest sets it)";
    const fs::path made = reader_test::long_book(dir.path, 600);
    ASSERT_FALSE(made.empty());
    fs::copy_file(made, root / "books/long.epub");
    const auto gate = [&](const char* name) { return dir.path / (std::string("gate-") + name); };
    const fs::path taps = dir.path / "taps.events", keys = dir.path / "power.events";
    // Home's only cover, then the page's right third.
    ASSERT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                    " --session-touches remarkable2 " + orvell_testing::sh(taps.string()) + " " +
                                    orvell_testing::sh("until:" + gate("cover").string()) + " 207,411 " +
                                    orvell_testing::sh("until:" + gate("turn").string()) + " 1200,900"));
    std::string presses = "# EVEMU 1.3\n# the power key: the sleep, the wake\n";
    for (const auto& [t, name] : {std::pair{0, "sleep"}, {1, "wake"}}) {
        char line[400];
        std::snprintf(line, sizeof line,
                      "# hold-until %d.000000 %s\nE: %d.100000 0001 0074 1\nE: %d.100000 0000 0000 0\n"
                      "E: %d.200000 0001 0074 0\nE: %d.200000 0000 0000 0\n",
                      t, gate(name).c_str(), t, t, t, t);
        presses += line;
    }
    orvell_testing::spill(keys, presses);
    const fs::path glass = dir.path / "glass.raw";
    // The page between its header and its footer, as the bridge's last
    // update left the glass (two bytes a pixel, the grey in bits 1 to 4).
    const auto page_rows = [&] {
        const std::string raw = orvell_testing::slurp(glass);
        constexpr std::size_t width = 1404, top = 150, bottom = 1872 - 150;
        std::string grey;
        for (std::size_t i = top * width; i < bottom * width && 2 * i < raw.size(); ++i)
            grey.push_back(static_cast<char>((static_cast<unsigned char>(raw[2 * i]) >> 1) & 0x0F));
        return grey;
    };
    const auto open = [&](const char* name) { orvell_testing::spill(gate(name), ""); };
    constexpr const char* kDrawn = "velmar-ui: display: owner: received ";

    Env extra = reader_env();
    extra.emplace_back("FAKE_BRIDGE_GLASS", glass.string());
    Program p = session("remarkable2", {"touch=" + taps.string(), "power=" + keys.string()}, extra);
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    open("cover");
    fs::path opened;
    const pid_t reader = reader_in_front(p, &opened, "home");
    ASSERT_GT(reader, 0);
    EXPECT_EQ(opened, fs::canonical(root / "books/long.epub"));
    // The reader held (stopped) once its loop has first read its input,
    // which its first turn says (while the book is counted it is not
    // quiet): the count, which the loop runs between its turns, goes no
    // further than the steps below let the reader run, whatever the
    // machine's speed.
    ASSERT_TRUE(err_says(p, "velmar-reader: not quiet, so the idle work lock stays held")) << p.err();
    ASSERT_TRUE(orvell_testing::hold(reader)) << p.err();
    const struct LetGo {
        pid_t pid;
        ~LetGo() { orvell_testing::let_go(pid); }
    } let_go_at_the_end{reader};
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); },
                                                      p.err().find("velmar-reader: first frame on the glass")))
        << p.err();
    const std::string first = page_rows();
    // A step: the gate opened; once the replay says its records wait for
    // the reader, the reader let go until the line the step brings, then
    // held again.
    const auto held_step = [&](const char* name, const std::string& line) {
        open(name);
        if (!orvell_testing::within(orvell_testing::kGuard,
                                    [&] { return fs::exists(gate(name).string() + ".played"); })) {
            ADD_FAILURE() << "the " << name << " gate was never played";
            return false;
        }
        orvell_testing::let_go(reader);
        const bool came = err_says(p, line);
        EXPECT_TRUE(orvell_testing::hold(reader));
        return came;
    };

    // A turn, once its frame reached the glass (the owner says so after
    // the bridge answered it).
    const int drawn = count(p.err(), kDrawn);
    ASSERT_TRUE(held_step("turn", "velmar-reader: page 2, turn 1")) << p.err();
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return count(p.err(), kDrawn) > drawn; }, 20ms))
        << p.err();
    const std::string turned = page_rows();
    ASSERT_NE(turned, first) << "the turn left the page's lines as they were";

    // The sleep, before the count has ended: the reader held once it gave
    // the panel back, while the session puts the device to sleep.
    ASSERT_TRUE(held_step("sleep", "velmar-reader: the panel is free (sleep)")) << p.err();
    ASSERT_TRUE(err_says(p, "the sleep face stays on the glass")) << p.err();
    {
        const std::string err = p.err();
        EXPECT_LT(err.find("velmar-reader: the power key: giving the panel back for a sleep"),
                  err.find("the sleep face stays on the glass"))
            << err;
        EXPECT_LT(err.find("the sleep face stays on the glass"), err.find("velmar-reader: the count went in ")) << err;
    }
    EXPECT_NE(page_rows(), turned) << "the sleep left the page on the glass";

    // The wake: the same page, its lines on the glass.
    orvell_testing::let_go(reader);
    open("wake");
    ASSERT_TRUE(err_says(p, "velmar-reader: back on page 2 of ")) << p.err();
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return page_rows() == turned; }, 20ms))
        << "the glass after the wake is not the page the reader slept on";
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// The library walked by the session's own handlers: Filter and its
// "Unread", the pager's down chevron, the overflow's "Cover view", the
// Authors grouping, its first author ("Test Author", ahead of "Unknown")
// and that author's first book, which the reader opens.
TEST_F(ReaderWorld, TheLibraryWalkedByTapsOpensABookOfTheChosenAuthor) {
    SKIP_WHERE_THE_READER_CANNOT_PARK();
    add_books(2);
    Program p =
        with_taps("474,1616 100,268 200,472 1193,1499 1200,269 1000,381 251,167 400,387 500,420" + back_strokes());
    fs::path opened;
    const pid_t reader = reader_in_front(p, &opened);
    ASSERT_GT(reader, 0);
    // Calibre's sample is by "Unknown"; the other two by "Test Author",
    // whose group lists its unread books by title, ties in file order.
    EXPECT_EQ(opened, fs::canonical(root / "books/copy-1-sample-pandoc.epub"));
    // "Cover view" went to Home's preferences, which keep the library's
    // view.
    EXPECT_NE(
        orvell_testing::run("grep -rl '^library-view=cover$' " + orvell_testing::sh(dir.path.string())).value_or(""),
        "")
        << "the cover view was not kept";
    // Back in the author's group: its header and its books, no other
    // author's.
    const std::string words = leave_by_back(p, reader);
    if (!words.empty()) {
        EXPECT_NE(words.find("Test Author"), std::string::npos) << words;
        EXPECT_EQ(words.find("Unknown"), std::string::npos) << words;
    }
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// A book read in the real reader, started by the session with the device's
// layout (the reader's data in the install root's "data", its state and
// thumbnails in "cache", where the session reads them): three turns of a
// page turner's forward key, then the reader leaves; the library row and
// Home's card show the progress it saved. (The turner, not the glass: the
// session keeps the touch node open beside the reader.) Each tap and key
// waits for what the one before brought.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(ReaderWorld, ABookReadInTheReaderShowsItsProgressInTheLibraryAndOnHome) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    fs::copy_file(kTestdata / "books/sample-pandoc.epub", root / "books/sample-pandoc.epub");
    Program p = driven("remarkable2",
                       reader_env({{"VELMAR_DATA_DIR", (root / "data").string()},
                                   {"VELMAR_READER_STATE_DIR", (root / "cache").string()}}),
                       {"page-turner"});
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(tap("474,1616"));  // My Library
    ASSERT_TRUE(p.says("screen: library")) << p.out();
    ASSERT_TRUE(tap("500,441"));  // the book's row
    fs::path opened;
    const pid_t reader = reader_in_front(p, &opened);
    ASSERT_GT(reader, 0);
    // KEY_VOLUMEDOWN (114) down and up: the turner's forward key.
    const fs::path forward = dir.path / "forward.events";
    orvell_testing::spill(forward,
                          "# EVEMU 1.3\n# a page turner's forward key\nE: 0.000000 0001 0072 1\n"
                          "E: 0.000000 0000 0000 0\nE: 0.100000 0001 0072 0\nE: 0.100000 0000 0000 0\n");
    for (int turn = 1; turn <= 3; ++turn) {
        ASSERT_TRUE(send("page-turner", forward));
        ASSERT_TRUE(err_says(p, ", turn " + std::to_string(turn) + ", ")) << p.err();
    }
    const std::string library = leave_by_term(p, reader);

    // What the reader saved as it left: the book's share read.
    const std::string err = p.err();
    std::string percent;
    const std::regex saved("Home's record for this book is ([^\n]+)\\.home at ([0-9]+) per cent");
    for (std::sregex_iterator it(err.begin(), err.end(), saved), end; it != end; ++it) {
        EXPECT_EQ(fs::path((*it)[1].str()).parent_path(), root / "data");
        percent = (*it)[2].str();
    }
    ASSERT_FALSE(percent.empty()) << err;
    ASSERT_GT(std::stoi(percent), 3) << "three pages on is more than the first page's share";
    EXPECT_TRUE(std::regex_search(library, std::regex("(^|\\D)" + percent + "% Read"))) << library;

    ASSERT_TRUE(tap("158,1616"));  // Home
    const auto home_again = [&] {
        const std::string out = p.out();
        return out.find("screen: home", out.find("(after the reader exited)")) != std::string::npos;
    };
    orvell_testing::within(orvell_testing::kGuard, home_again, 20ms);
    ASSERT_TRUE(home_again()) << p.out();
    auto [status, said] = shot();
    ASSERT_EQ(status, 0) << said;
    const std::string home =
        orvell_testing::run(std::string(orvell_testing::kTesseract) + " /run/orvell-startup/shot.pgm - 2>/dev/null")
            .value_or("");
    EXPECT_TRUE(std::regex_search(home, std::regex("(^|\\D)" + percent + "% Read"))) << home;
    EXPECT_EQ(p.stop(), 0) << p.err();
}
#endif

// Ten pandoc books, each with a cover netpbm draws here (black, its number
// in white), the library paged by taps: every row's thumbnail on each of its
// two pages comes to hold its book's cover, made by the real reader's
// thumbnail mode, not the placeholder. Each tap waits for what the one
// before brought.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(ReaderWorld, EveryLibraryPageShowsItsBooksCovers) {
    for (const char* tool : {"pandoc", "pbmtext", "pnmtopng", "pamcut", "pamsumm", "tesseract"})
        if (!orvell_testing::have(tool)) GTEST_SKIP() << tool << " is not installed";
    const fs::path made = dir.path / "made";
    fs::create_directories(made);
    orvell_testing::spill(made / "book.md", "# One\n\nThe keeper lit the lamp.\n");
    for (int i = 1; i <= 10; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        const fs::path cover = made / ("cover-" + n + ".png");
        ASSERT_TRUE(orvell_testing::run("pbmtext -builtin bdf 'BOOK " + n +
                                        "' | pnminvert | pamscale 6 2>/dev/null | "
                                        "pnmpad -black -width 600 -height 900 -halign 0.5 -valign 0.5 | pnmtopng > " +
                                        orvell_testing::sh(cover.string())));
        ASSERT_TRUE(orvell_testing::run(
            "LC_ALL=C.UTF-8 pandoc -o " + orvell_testing::sh((root / "books" / ("book-" + n + ".epub")).string()) +
            " --metadata title='Book " + n + "' --metadata author='Mara Olsen' --epub-cover-image=" +
            orvell_testing::sh(cover.string()) + " " + orvell_testing::sh((made / "book.md").string()) + " 2>&1"));
    }
    // The mean grey inside each of the five rows' thumbnail boxes (window
    // x 100 to 200, y 380 to 510 in the first row, rows 242.5 apart): a
    // black cover is dark, the placeholder's book glyph on paper light.
    const auto thumbnails = [&] {
        std::vector<double> greys;
        if (shot().first != 0) return greys;
        const double k = 1404.0 / 1264;
        for (int row = 0; row < 5; ++row) {
            const auto px = [k](double v) { return std::to_string(static_cast<int>(v * k)); };
            const std::string mean = orvell_testing::run("pamcut -left " + px(100) + " -top " + px(380 + 242.5 * row) +
                                                         " -width " + px(100) + " -height " + px(130) +
                                                         " /run/orvell-startup/shot.pgm | pamsumm -mean -brief")
                                         .value_or("255");
            greys.push_back(std::stod(mean));
        }
        return greys;
    };
    const auto all_covered = [&](std::vector<double>* seen) {
        return orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                *seen = thumbnails();
                return seen->size() == 5 && std::ranges::all_of(*seen, [](double g) { return g < 100; });
            },
            100ms);
    };
    const auto words = [] {
        // Sparse text: the keypad's framed keys otherwise pull the message
        // line into a block tesseract misreads.
        return orvell_testing::run(std::string(orvell_testing::kTesseract) +
                                   " /run/orvell-startup/shot.pgm - --psm 11 2>/dev/null")
            .value_or("");
    };
    Program p = driven("remarkable2", reader_env());
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(tap("474,1616"));  // My Library
    ASSERT_TRUE(p.says("screen: library")) << p.out();
    std::vector<double> seen;
    EXPECT_TRUE(all_covered(&seen)) << ::testing::PrintToString(seen);
    std::string page = words();
    EXPECT_NE(page.find("Book 01"), std::string::npos) << page;
    EXPECT_NE(page.find("Book 05"), std::string::npos) << page;

    ASSERT_TRUE(tap("1192,1478"));  // the pager's down chevron
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return page.find("Book 06") != std::string::npos; },
        [&] {
            std::this_thread::sleep_for(100ms);
            if (shot().first == 0) page = words();
        });
    ASSERT_NE(page.find("Book 06"), std::string::npos) << "the second page never came: " << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("Book 10(\\D|$)"))) << page;
    EXPECT_TRUE(all_covered(&seen)) << ::testing::PrintToString(seen);
    EXPECT_EQ(p.stop(), 0) << p.err();
}
#endif

// A touch panel whose x axis is one value: the same board, its range edited.
TEST_F(SessionWorld, ATouchPanelWithoutRangesIsRefused) {
    const fs::path devices = dir.path / "devices";
    fs::create_directories(devices);
    fs::copy_file(kTestdata / "devices/run", devices / "run");
    fs::copy(kTestdata / "devices/remarkable2", devices / "remarkable2-flat", fs::copy_options::recursive);
    const fs::path ioctl = devices / "remarkable2-flat/event2.ioctl";
    std::string text = orvell_testing::slurp(ioctl);
    const std::string range = "EVIOCGABS(53) 0 00000000000000007B05";
    const auto at = text.find(range);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, range.size(), "EVIOCGABS(53) 0 00000000000000000000");
    orvell_testing::spill(ioctl, text);
    Program p(dir.path, {(devices / "run").string(), "remarkable2-flat", "--", kSession.string()}, env);
    EXPECT_EQ(p.wait(), 1);
    EXPECT_TRUE(p.err().ends_with("Error: \"Missing touch axis ranges\"\n")) << p.err();
}

// As the client of a display owner already running, the session has no
// owner of its own: books and apps could not be handed the panel.
TEST_F(SessionWorld, AsAClientOfAnotherOwnerTheSessionSaysWhatItCannotDo) {
    const fs::path sock = dir.path / "owner.sock";
    const fs::path sub = dir.path / "owner";
    fs::create_directories(sub);
    Program owner(sub, {VELMAR_TEST_OWNER, "--socket", sock.string(), "--ready", (sub / "ready").string()}, {});
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return fs::exists(sub / "ready"); }, 10ms);
    ASSERT_TRUE(fs::exists(sub / "ready")) << owner.err();
    Program p = session("remarkable2", {}, {{"ORVELL_DISPLAY_SOCKET", sock.string()}});
    ASSERT_TRUE(p.says("screen: home")) << p.err();
    EXPECT_NE(p.err().find("slate-session: this board's panel is ours and no display owner is bound, so books and "
                           "apps cannot open in this session\n"),
              std::string::npos)
        << p.err();
    EXPECT_FALSE(fs::exists("/run/orvell-startup/display.sock"));
    EXPECT_EQ(p.stop(), 0);
    // The owner drew the session's frame.
    EXPECT_NE(owner.out().find("update 1: "), std::string::npos) << owner.out();
}

// Thirteen pandoc-made books with Russian titles, a collection made and
// filled by recorded fingers alone: My Library, the overflow's "New
// collection", its name typed on the on-screen keyboard (the keys where
// velmar-ui's layout puts them), the keyboard's action key, then the
// chooser's next chevron twice: the glass shows the last of three pages,
// with the one book left for it.
TEST_F(SessionWorld, ANewCollectionsChooserTurnedToItsLastPageByTaps) {
    if (!orvell_testing::have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    if (orvell_testing::run("tesseract --list-langs 2>&1").value_or("").find("rus") == std::string::npos)
        GTEST_SKIP() << "tesseract's Russian data (tesseract-ocr-rus) is not installed";
    const char* titles[] = {"Анна Каренина", "Белые ночи", "Бесы",  "Война и мир",  "Герой нашего времени",
                            "Горе от ума",   "Двойник",    "Идиот", "Мёртвые души", "Обломов",
                            "Отцы и дети",   "Ревизор",    "Шинель"};
    const fs::path text = dir.path / "book.md";
    write_file(text.string(), "# Глава первая\n\nВсе счастливые семьи похожи друг на друга.\n");
    for (std::size_t i = 0; i < std::size(titles); ++i) {
        const fs::path epub = root / "books" / ("book-" + std::to_string(i) + ".epub");
        // pandoc reads its arguments in the locale's encoding.
        ASSERT_TRUE(orvell_testing::run("LC_ALL=C.UTF-8 pandoc -o " + orvell_testing::sh(epub.string()) +
                                        " --metadata title=" + orvell_testing::sh(titles[i]) +
                                        " --metadata author='Лев Толстой' " + orvell_testing::sh(text.string()) +
                                        " 2>&1"));
    }
    namespace kb = velmar_ui::keyboard;
    const auto caps = kb::Keyboard::make("Done").caps();
    std::string strokes = "474,1616 1200,269 1000,563";  // My Library, the overflow, "New collection"
    auto key = [&](auto&& is) {
        for (const auto& cap : caps) {
            if (is(cap)) {
                strokes += " " + std::to_string(cap.touch.x + cap.touch.width / 2) + "," +
                           std::to_string(cap.touch.y + cap.touch.height / 2);
                return true;
            }
        }
        return false;
    };
    for (const char c : std::string("klassika"))
        ASSERT_TRUE(key([&](const kb::Cap& cap) { return cap.text == std::string(1, c); })) << c;
    ASSERT_TRUE(key([](const kb::Cap& cap) { return cap.kind == kb::Kind::Action; }));
    strokes += " 250,1390 250,1390";  // the chooser's next chevron, twice
    const fs::path taps = dir.path / "taps.events";
    ASSERT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                    " --session-touches remarkable2 " + orvell_testing::sh(taps.string()) + " " +
                                    strokes));
    Program p = session("remarkable2", {"touch=" + taps.string()});
    // The recording starts with the session: the first tap may come before
    // Home's first frame.
    ASSERT_TRUE(p.says("screen: library")) << p.out();
    // Fourteen strokes 1.5 s apart, then the last page drawn.
    const fs::path collections = root / "data/collections.tab";
    std::string words;
    // The glass is read only after the first twenty seconds, which the
    // strokes take.
    int rounds = 0;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return std::regex_search(words, std::regex("Page 3 of 3(\\D|$)")); },
        [&] {
            std::this_thread::sleep_for(1s);
            if (rounds++ < 20 || shot().first != 0) return;
            words = orvell_testing::run(std::string(orvell_testing::kTesseract) +
                                        " /run/orvell-startup/shot.pgm - -l rus+eng 2>/dev/null")
                        .value_or("");
        });
    EXPECT_TRUE(std::regex_search(words, std::regex("Page 3 of 3(\\D|$)"))) << words << p.out();
    EXPECT_NE(words.find("klassika"), std::string::npos) << words;
    EXPECT_NE(words.find("Шинель"), std::string::npos) << words;
    EXPECT_EQ(words.find("Анна"), std::string::npos) << words;
    // Made, not yet filled: the file names the collection.
    EXPECT_NE(orvell_testing::slurp(collections).find("klassika"), std::string::npos);
    EXPECT_EQ(p.stop(), 0) << p.err();
}

}  // namespace

#ifdef TESTBED_DRIVE_PROGRAM
namespace flood {

namespace display = velmar_ui::display;

int connect_raw() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, display::kSessionSocket);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// What the session wrote of one kind: its lines, and the numbers its count
// lines ("{n} more like this in the last {s} s: ...") give.
struct Said {
    int written = 0;
    long counted = 0;
    int count_lines = 0;
};
Said said_of(const std::string& err, const std::string& kind) {
    Said out;
    std::istringstream lines(err);
    static const std::regex more(R"(\] velmar-ui: (\d+) more like this in the last \d+ s: display: (.*)$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, more)) {
            if (m[2].str().starts_with(kind)) {
                out.counted += std::stol(m[1].str());
                ++out.count_lines;
            }
        } else if (line.contains("] velmar-ui: display: " + kind)) {
            ++out.written;
        }
    }
    return out;
}

}  // namespace flood

// A process of the session's own user that sends the display owner frames
// it refuses (another protocol version) as fast as it is answered, then
// opens connection after connection, each taking the panel's claim and
// going once answered: of each
// kind the session's log keeps a hundred lines in ten seconds and counts the
// rest, every frame written or counted, while an honest client is answered
// and a tap still opens My Library.
TEST_F(SessionWorld, RefusedFramesAndVanishingClientsAreCountedNotWrittenEach) {
    using namespace flood;
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    const auto t0 = std::chrono::steady_clock::now();

    auto frame = display::Request{display::RequestKind::Attach}.encode();
    frame[4] = 3;  // protocol version 3
    frame[5] = 0;
    std::string batch;
    for (int i = 0; i < 100; ++i) batch.append(reinterpret_cast<const char*>(frame.data()), frame.size());
    const int fd = connect_raw();
    ASSERT_GE(fd, 0) << std::strerror(errno);
    long refused = 0;
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(write_all(fd, batch));
        std::string replies(100 * display::kReplySize, '\0');
        ASSERT_EQ(::recv(fd, replies.data(), replies.size(), MSG_WAITALL), static_cast<ssize_t>(replies.size()));
        for (int i = 0; i < 100; ++i) {
            auto r = display::Reply::decode(std::span(
                reinterpret_cast<const std::uint8_t*>(replies.data()) + i * display::kReplySize, display::kReplySize));
            if (r && r->kind == display::ReplyKind::Refused) ++refused;
        }
    }
    ::close(fd);
    EXPECT_EQ(refused, 20000);

    // Gone right after its answer: each takes the panel's claim with an
    // update, and its socket's end gives the claim back.
    const auto update = display::Request{display::RequestKind::Update, 0, 0, 0, 8, 8, 257, 0, 0}.encode();
    const std::string one(reinterpret_cast<const char*>(update.data()), update.size());
    for (int i = 0; i < 2000; ++i) {
        const int c = connect_raw();
        ASSERT_GE(c, 0) << std::strerror(errno);
        ASSERT_TRUE(write_all(c, one));
        char reply[display::kReplySize];
        ASSERT_EQ(::recv(c, reply, sizeof reply, MSG_WAITALL), static_cast<ssize_t>(sizeof reply));
        ::close(c);
    }
    // The honest ones: a client is answered, the user's tap is taken.
    {
        auto honest = display::Client::connect(display::kSessionSocket, 1404, 1872);
        ASSERT_TRUE(honest) << honest.error().message;
        auto verdict = honest->ask(display::RequestKind::Update, 0, 0, 0, 1404, 1872, 257, 0, 0);
        ASSERT_TRUE(verdict) << verdict.error().message;
    }
    ASSERT_TRUE(tap("474,1616"));  // My Library
    EXPECT_TRUE(p.says("screen: library")) << p.out();
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(p.stop(), 0) << p.err();

    const std::string err = p.err();
    const long windows = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() / 10 + 2;
    const Said frames = said_of(err, "a client sent a frame this owner cannot read");
    EXPECT_EQ(frames.written + frames.counted, refused) << err.substr(0, 4000);
    EXPECT_LE(frames.written, 100 * windows);
    EXPECT_GE(frames.count_lines, 1);
    for (const char* kind : {"the claim was taken by pid", "the claim held by pid"}) {
        const Said gone = said_of(err, kind);
        EXPECT_LE(gone.written, 100 * windows) << kind;
        EXPECT_GE(gone.written + gone.counted, 1000) << kind;
    }
    // 22,000 such lines would be some 4 MB.
    EXPECT_LT(err.size(), 256u << 10) << "the session wrote " << err.size() << " bytes";
}
#endif
