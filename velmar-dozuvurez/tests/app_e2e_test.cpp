// velmar-dozuvurez end to end on the reMarkable 2 and Paper Pure testbeds:
// the real program, the test display owner (velmar-test-owner) as its
// panel, recorded fingers, keys and a sleep cover, and the signals of the
// supervisor. Outside netns-run the testbed has no Wi-Fi address, so the
// home page asks for it; under it (DozuvUrezNet) the app is on a veth pair
// whose far end holds curl or a second app. Screens are read back with
// netpbm and tesseract.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/app_e2e.h"

#include "driver.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::Child;
using e2e::Env;
using e2e::have;
using e2e::Picture;
using e2e::read_back;
using e2e::Region;
using e2e::within;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

// Text of a region of the picture (the whole of it without one), turned by
// pnmflip first when asked, inverted first when the page is dark.
std::string ocr(const fs::path& png, bool dark = false, std::optional<Region> region = std::nullopt,
                const char* flip = nullptr) {
    return e2e::ocr(png, {.region = region, .dark = dark, .turn = flip ? flip : ""});
}

// The status page's heading alone (window y 360 to 510).
std::string ocr_title(const fs::path& png, bool dark = false) { return ocr(png, dark, Region{64, 360, 1276, 150}); }

// Taps at window points on a 1404 x 1872 glass, one every `gap` from 0.1 s:
// the reMarkable 2's touch y runs against the panel's, the Paper Pure's
// does not.
void write_taps(const fs::path& file, const std::string& device, const std::vector<std::pair<int, int>>& points,
                double gap = 1.5) {
    std::ofstream ev(file);
    ev << "# EVEMU 1.3\n# taps of a test on the " << device << " glass\n";
    double t = 0.1;
    int id = 51;
    for (auto [x, y] : points) {
        const int raw_y = device == "remarkable2" ? 1871 - y : y;
        char line[256];
        std::snprintf(line, sizeof line,
                      "E: %.6f 0003 002f 0\nE: %.6f 0003 0039 %d\nE: %.6f 0003 0035 %d\nE: %.6f 0003 0036 %d\n"
                      "E: %.6f 0000 0000 0\nE: %.6f 0003 0039 -1\nE: %.6f 0000 0000 0\n",
                      t, t, id++, t, x, t, raw_y, t, t + 0.05, t + 0.05);
        ev << line;
        t += gap;
    }
}

// Window points of the controls at 1404 x 1872.
constexpr std::pair<int, int> kRightButton{1000, 1740};  // Send a file, Accept files
constexpr std::pair<int, int> kFirstRow{400, 400};
constexpr std::pair<int, int> kSecondRow{400, 529};
constexpr std::pair<int, int> kBack{300, 60};
constexpr std::pair<int, int> kDetail{702, 1472};

// The owner and the app on a testbed. `umockdev_dir` picks the testbed when
// a test has two; `in_peer` starts the app in the peer namespace.
struct AppRun {
    TempDir dir;
    fs::path log = dir.path / "app.log";
    fs::path root = dir.path / "root";
    bool dark = false;
    e2e::Owner owner;
    const fs::path& glass = owner.glass;
    Child app;

    // The first frame: the page's background in the corner and the header's
    // rule drawn.
    bool drawn() const {
        auto pic = read_back(glass);
        if (!pic) return false;
        return dark ? pic->at(2, 2) == 0 && pic->at(69, 221) > 0 : pic->at(2, 2) == 255 && pic->at(69, 221) < 255;
    }
    ::testing::AssertionResult start(Env env, bool in_peer = false) {
        fs::create_directories(root / "books");
        if (dark) {
            put(dir.path / "prefs/home.conf", "dark-mode=on\n");
            env.push_back({"VELMAR_PREFS_DIR", (dir.path / "prefs").string()});
        }
        if (auto up = owner.start(dir.path); !up) return up;
        env.push_back(owner.display());
        env.push_back({"ORVELL_REMARKABLE_ROOT", root.string()});
        if (!app.start({VELMAR_DOZUVUREZ}, env, log, "/dev/null", in_peer ? "/run/netns/peer" : ""))
            return ::testing::AssertionFailure() << "no app";
        if (!within(orvell_testing::kGuard, [&] { return drawn(); }))
            return ::testing::AssertionFailure() << "no first frame: " << slurp(log);
        return ::testing::AssertionSuccess();
    }
    int exit_status(std::chrono::milliseconds limit) { return app.exit_status(limit); }
    bool shows(const std::string& words, std::chrono::milliseconds limit) const {
        return within(limit, [&] { return ocr_title(glass, dark).find(words) != std::string::npos; });
    }
    // Keeps the picture now on the glass under a name (in DOZUVUREZ_E2E_KEEP
    // too, when set, for a look).
    fs::path keep(const std::string& name) const { return e2e::keep(glass, name, "DOZUVUREZ_E2E_KEEP"); }
};

#define NEED_TESTBED(tb)                                                                                     \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << (tb).error(); \
    ASSERT_TRUE((tb).ok()) << (tb).error()

class DozuvUrezOnDevice : public ::testing::TestWithParam<const char*> {};

TEST_P(DozuvUrezOnDevice, HomePageAsksForWifiAndTheBackControlLeaves) {
    const std::string device = GetParam();
    orvell_testbed::Testbed tb(device);
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({{"VELMAR_APP_BACK_LABEL", "My Apps"}}));
    const fs::path home = r.keep("home-no-wifi-" + device);
    if (have("tesseract")) {
        const std::string text = ocr(home);
        EXPECT_NE(text.find("Connect to Wi-Fi"), std::string::npos) << text;
        EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
        EXPECT_NE(text.find("My Apps"), std::string::npos) << text;
        EXPECT_EQ(text.find("Send a file"), std::string::npos) << text;
    }
    // Past the touch inhibit of the start: a tap on the detail text (nothing),
    // then one on the back control.
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    const fs::path taps = r.dir.path / "taps.events";
    write_taps(taps, device, {kDetail, kBack});
    ASSERT_TRUE(tb.play("touch", taps.string())) << tb.error();
    EXPECT_EQ(r.exit_status(15s), 0) << slurp(r.log);
}

INSTANTIATE_TEST_SUITE_P(Devices, DozuvUrezOnDevice, ::testing::Values("remarkable2", "paper-pure"),
                         [](const auto& info) {
                             return std::string(info.param) == "remarkable2" ? "Rm2" : "PaperPure";
                         });

TEST(DozuvUrezApp, TermEndsWithZeroAndASleepWithoutPanelFileIsFatal) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    {
        AppRun r;
        ASSERT_TRUE(r.start({}));
        r.app.signal(SIGTERM);
        EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    }
    {
        AppRun r;
        ASSERT_TRUE(r.start({}));
        r.app.signal(SIGUSR1);
        EXPECT_EQ(r.exit_status(10s), 1) << slurp(r.log);
        EXPECT_NE(slurp(r.log).find("DozuvUrez: sleep handover needs VELMAR_PANEL_FILE"), std::string::npos)
            << slurp(r.log);
    }
    {
        // No display owner where the socket should be: fatal before any
        // frame.
        TempDir dir;
        Child app;
        ASSERT_TRUE(app.start({VELMAR_DOZUVUREZ},
                              {{"ORVELL_DISPLAY_SOCKET", (dir.path / "none.sock").string()},
                               {"ORVELL_REMARKABLE_ROOT", dir.path.string()}},
                              dir.path / "app.log"));
        EXPECT_EQ(app.exit_status(10s), 1) << slurp(dir.path / "app.log");
        EXPECT_NE(slurp(dir.path / "app.log").find("DozuvUrez: "), std::string::npos) << slurp(dir.path / "app.log");
    }
}

TEST(DozuvUrezApp, SleepsOnUsr1AndReconnectsAfterUsr2) {
    if (!have("/usr/bin/kill")) GTEST_SKIP() << "procps's kill sends the signals";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path panel = r.dir.path / "panel";
    ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}}));
    ASSERT_TRUE(r.app.send("USR1"));  // as procps's kill sends it
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(panel) == "sleep\n"; })) << slurp(r.log);
    ASSERT_TRUE(r.app.send("USR2"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.log).find("resumed page; full wake refresh") != std::string::npos;
    })) << slurp(r.log);
    if (have("tesseract") && have("pamcut")) {
        // No Wi-Fi on the testbed: the reconnect keeps trying and says so.
        EXPECT_TRUE(r.shows("Reconnecting after sleep", 60s)) << ocr_title(r.glass);
    }
    // A stop while asleep ends without the panel.
    ASSERT_TRUE(r.app.send("USR1"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(panel) == "sleep\n"; }));
    ASSERT_TRUE(r.app.send("TERM"));
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// The power key and the sleep cover put the app to sleep only while it
// holds the power hold, and the hold is given back before the panel is.
TEST(DozuvUrezApp, PowerKeyAndCoverSleepOnlyWhileTheHoldIsHeld) {
    struct Case {
        const char* role;
        const char* events;
        bool held_elsewhere;
    };
    for (const Case c : {Case{"power", "power", false}, Case{"cover-switch", "cover-close", false},
                         Case{"power", "power", true}, Case{"cover-switch", "cover-close", true}}) {
        SCOPED_TRACE(std::string(c.role) + (c.held_elsewhere ? ", hold taken by another" : ""));
        orvell_testbed::Testbed tb("remarkable2");
        NEED_TESTBED(tb);
        ASSERT_TRUE(tb.plug("cover-switch")) << tb.error();
        AppRun r;
        const fs::path panel = r.dir.path / "panel", hold = r.dir.path / "nosuspend";
        // A live holder (this test) keeps the hold from the app.
        if (c.held_elsewhere) put(hold, std::to_string(::getpid()) + "\n");
        ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}, {"VELMAR_POWER_INHIBIT_FILE", hold.string()}}));
        const std::string holder = (c.held_elsewhere ? std::to_string(::getpid()) : std::to_string(r.app.pid)) + "\n";
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(hold) == holder; }))
            << slurp(hold) << slurp(r.log);
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
        ASSERT_TRUE(tb.play(c.role, c.events)) << tb.error();
        if (c.held_elsewhere) {
            // A power key the app has read, after the key or the cover that
            // came first: the passes up to the one that read it went by
            // without a sleep (the cover is looked at only while the app
            // holds the hold; the key is read always).
            if (std::string_view(c.role) != "power") {
                ASSERT_TRUE(tb.play("power", "power")) << tb.error();
            }
            ASSERT_TRUE(tb.wait_read("power", 60s)) << tb.error();
            EXPECT_FALSE(fs::exists(panel)) << slurp(r.log);
            EXPECT_EQ(slurp(hold), holder);
        } else {
            ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(panel) == "sleep\n"; })) << slurp(r.log);
            EXPECT_FALSE(fs::exists(hold)) << "the hold outlived the panel";
        }
        r.app.signal(SIGTERM);
        EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    }
}

// The shortest idle timer the power settings can ask for is a minute, so
// this test waits one.
TEST(DozuvUrezApp, IdleMinutesSleepAfterAMinuteWithoutTouch) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path panel = r.dir.path / "panel", hold = r.dir.path / "nosuspend";
    put(r.root / "preferences/power.conf", "# power\nidle_minutes = 1\nidle_minutes = 0\n");
    const auto t0 = Clock::now();
    ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}, {"VELMAR_POWER_INHIBIT_FILE", hold.string()}}));
    ASSERT_TRUE(within(90s, [&] { return slurp(panel) == "sleep\n"; })) << slurp(r.log);
    EXPECT_GE(Clock::now() - t0, 60s);
    EXPECT_FALSE(fs::exists(hold));
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// With auto-rotation on, the app turns its picture when the orientation
// file changes: the page reads upright only once the glass is turned back.
TEST(DozuvUrezApp, TurnsWithTheOrientationFile) {
    if (!have("tesseract") || !have("pnmflip")) GTEST_SKIP() << "tesseract and netpbm read the screen";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path orientation = r.dir.path / "orientation";
    put(orientation, "portrait-right\n");
    ASSERT_TRUE(r.start({{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}));
    // The header's rule, laid out along the window's width, stands across
    // the glass's x upright and along its y turned (window y 221 is glass
    // x 1182 after a quarter turn clockwise).
    auto rule_along_y = [](const Picture& pic) {
        for (int y = 70; y < 1800; ++y)
            if (pic.at(1182, y) == 255) return false;
        return true;
    };
    auto upright = read_back(r.keep("upright"));
    ASSERT_TRUE(upright);
    EXPECT_LT(upright->at(700, 221), 255);
    EXPECT_FALSE(rule_along_y(*upright));
    put(orientation, "landscape-buttons-up\n");
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        auto pic = read_back(r.glass);
        return pic && rule_along_y(*pic);
    })) << slurp(r.log);
    // Turned back counter-clockwise, the landscape page reads as before.
    EXPECT_NE(ocr(r.keep("turned"), false, std::nullopt, "-r90").find("Connect to Wi-Fi"), std::string::npos);
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// The colours of a page, read back with netpbm: the background, the
// header's rule (the divider grey) and a primary button (the foreground).
void expect_colours(const fs::path& png, bool dark, std::pair<int, int> primary) {
    auto pic = read_back(png);
    ASSERT_TRUE(pic) << png;
    EXPECT_EQ(pic->width, 1404);
    EXPECT_EQ(pic->height, 1872);
    const int bg = dark ? 0 : 255, fg = dark ? 255 : 0;
    EXPECT_EQ(pic->at(2, 2), bg) << png;
    const int rule = pic->at(700, 221);
    EXPECT_TRUE(rule > 0 && rule < 255) << png << ": rule " << rule;
    EXPECT_EQ(pic->at(primary.first, primary.second), fg) << png;
}

class DozuvUrezNet : public ::testing::TestWithParam<bool> {};

// Under netns-run: wlan0 is 10.77.0.1 here, and the testbed's wlan0 has its
// carrier, so the app comes up visible; curl in the peer namespace offers a
// book, a recorded finger taps Accept files, and the book lands in Books /
// Inbox. The home, request and transfer pages are kept and read back.
TEST_P(DozuvUrezNet, ReceivesABookFromCurlAfterATapOnAccept) {
    if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "run through dozuvurez/tests/net/netns-run";
    if (!have("tesseract") || !have("pamcut")) GTEST_SKIP() << "tesseract and netpbm read the screen";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    r.dark = GetParam();
    const std::string mode = r.dark ? "-dark" : "-light";
    ASSERT_TRUE(r.start({}));
    const fs::path inbox = r.root / "books/Inbox";
    ASSERT_TRUE(r.shows("Ready to receive", 20s)) << ocr_title(r.glass, r.dark) << slurp(r.log);
    const fs::path home = r.keep("home" + mode);
    expect_colours(home, r.dark, {760, 1700});  // Send a file
    EXPECT_NE(ocr(home, r.dark).find("Send a file"), std::string::npos) << ocr(home, r.dark);

    const fs::path book = fs::path(ORVELL_TESTDATA_BOOKS) / "small.epub";
    const std::string sha = velmar_dozuvurez::test::digest(book.string());
    velmar_dozuvurez::test::CurlSender curl(r.dir.path / "curl");
    ASSERT_TRUE(curl.ok);
    nlohmann::json files = {{"f1",
                             {{"id", "f1"},
                              {"fileName", "small.epub"},
                              {"size", fs::file_size(book)},
                              {"fileType", "application/epub+zip"},
                              {"sha256", sha}}}};
    auto offer = curl.offer(files);
    ASSERT_TRUE(r.shows("Receive from Curl?", 20s)) << ocr_title(r.glass, r.dark) << slurp(r.log);
    const fs::path request = r.keep("request" + mode);
    expect_colours(request, r.dark, {760, 1700});  // Accept files
    const std::string asked = ocr(request, r.dark);
    EXPECT_NE(asked.find("Decline"), std::string::npos) << asked;
    EXPECT_NE(asked.find("small.epub"), std::string::npos) << asked;

    const fs::path tap = r.dir.path / "accept.events";
    write_taps(tap, "remarkable2", {kRightButton});
    ASSERT_TRUE(tb.play("touch", tap.string())) << tb.error();
    auto [body, code] = velmar_dozuvurez::test::CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << body << slurp(r.log);
    // Accepted, nothing uploaded yet: the transfer page with its strip.
    ASSERT_TRUE(r.shows("Receiving files", 20s)) << ocr_title(r.glass, r.dark) << slurp(r.log);
    const fs::path transfer = r.keep("transfer" + mode);
    {
        auto pic = read_back(transfer);
        ASSERT_TRUE(pic);
        const int strip = pic->at(700, 360 + 1872 - 615 + 8), bg = r.dark ? 0 : 255;
        EXPECT_NE(strip, bg) << "no progress strip";
        EXPECT_EQ(pic->at(700, 360 + 1872 - 615 - 4), bg);
        EXPECT_NE(ocr(transfer, r.dark).find("Cancel transfer"), std::string::npos) << ocr(transfer, r.dark);
    }
    auto granted = nlohmann::json::parse(body);
    auto up = curl.upload(granted["sessionId"], "f1", granted["files"]["f1"], book.string());
    EXPECT_EQ(up.second, 200) << up.first;
    ASSERT_TRUE(r.shows("Transfer complete", 20s)) << ocr_title(r.glass, r.dark) << slurp(r.log);
    EXPECT_EQ(velmar_dozuvurez::test::digest((inbox / "small.epub").string()), sha);
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.exit_status(15s), 0) << slurp(r.log);
}

// Tried as a new user would: two apps, one here and one in the peer
// namespace, each on its own testbed and display. The sender taps Send a
// file, the book and the other device; the receiver is asked and taps
// Accept files. Both chooser pages are kept and read back.
TEST_P(DozuvUrezNet, OneAppSendsABookToTheOther) {
    if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "run through dozuvurez/tests/net/netns-run";
    // The sender finds the receiver by its announcements.
    if (const auto why = dozuvurez::test::multicast_unavailable()) GTEST_SKIP() << "no multicast here: " << *why;
    if (!have("tesseract") || !have("pamcut")) GTEST_SKIP() << "tesseract and netpbm read the screen";
    const bool dark = GetParam();
    const std::string mode = dark ? "-dark" : "-light";
    orvell_testbed::Testbed rtb("remarkable2");
    NEED_TESTBED(rtb);
    AppRun receiver;
    receiver.dark = dark;
    ASSERT_TRUE(receiver.start({{"UMOCKDEV_DIR", rtb.root()}}));
    orvell_testbed::Testbed stb("remarkable2");
    NEED_TESTBED(stb);
    AppRun sender;
    sender.dark = dark;
    const fs::path book = fs::path(ORVELL_TESTDATA_BOOKS) / "small.epub";
    fs::create_directories(sender.root / "books");
    fs::copy_file(book, sender.root / "books/small.epub");
    ASSERT_TRUE(sender.start({{"UMOCKDEV_DIR", stb.root()}}, true));
    ASSERT_TRUE(receiver.shows("Ready to receive", 20s)) << slurp(receiver.log);
    ASSERT_TRUE(sender.shows("Ready to receive", 20s)) << slurp(sender.log);

    // Each tap is made once the one before has brought its page: Send a
    // file (the file chooser, its header "books"), the book (under the Inbox
    // folder the app made: folders come first; the device chooser, "Send
    // to"), then the device, again until the receiver asks, as the peer may
    // not be listed yet (once the send has begun the home page is back,
    // where that point is plain text).
    int strokes = 0;
    const auto tap = [&](std::pair<int, int> at) {
        const fs::path file = sender.dir.path / ("tap-" + std::to_string(strokes++) + ".events");
        write_taps(file, "remarkable2", {at});
        return stb.send("touch", file.string());
    };
    auto header = [&] { return ocr(sender.glass, dark, Region{64, 121, 1276, 190}); };
    std::string seen;
    ASSERT_TRUE(tap(kRightButton)) << stb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return (seen = header()).find("books") != std::string::npos; }))
        << seen;
    const fs::path files = sender.keep("file-chooser" + mode);
    ASSERT_TRUE(tap(kSecondRow)) << stb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return (seen = header()).find("Send to") != std::string::npos; }))
        << seen;
    const fs::path devices = sender.keep("device-chooser" + mode);
    for (const auto& png : {files, devices}) {
        auto pic = read_back(png);
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->at(2, 2), dark ? 0 : 255) << png;
        // The first row's divider.
        const int line = pic->at(700, 340 + 125);
        EXPECT_TRUE(line > 0 && line < 255) << png << ": " << line;
    }
    const std::string listed = ocr(files, dark);
    EXPECT_NE(listed.find("Inbox"), std::string::npos) << listed;
    EXPECT_NE(listed.find("small.epub"), std::string::npos) << listed;
    EXPECT_LT(listed.find("Inbox"), listed.find("small.epub")) << listed;
    const std::string chooser = ocr(devices, dark);
    EXPECT_NE(chooser.find("small.epub"), std::string::npos) << chooser;

    bool asked = false;
    within(
        orvell_testing::kGuard, [&] { return asked; },
        [&] {
            ASSERT_TRUE(tap(kFirstRow)) << stb.error();
            asked = receiver.shows("Receive from Orvell?", 6s);
        });
    ASSERT_TRUE(asked) << ocr_title(receiver.glass, dark) << slurp(receiver.log) << slurp(sender.log);
    EXPECT_NE(ocr(receiver.keep("request-from-app" + mode), dark).find("small.epub"), std::string::npos);
    const fs::path accept = receiver.dir.path / "accept.events";
    write_taps(accept, "remarkable2", {kRightButton});
    ASSERT_TRUE(rtb.play("touch", accept.string())) << rtb.error();
    ASSERT_TRUE(receiver.shows("Transfer complete", 20s)) << ocr_title(receiver.glass, dark) << slurp(receiver.log);
    ASSERT_TRUE(sender.shows("Transfer complete", 20s)) << ocr_title(sender.glass, dark) << slurp(sender.log);
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] {
        return ocr(sender.glass, dark).find("Sent small.epub to Orvell") != std::string::npos;
    })) << ocr(sender.glass, dark);
    EXPECT_EQ(velmar_dozuvurez::test::digest((receiver.root / "books/Inbox/small.epub").string()),
              velmar_dozuvurez::test::digest(book.string()));
    for (AppRun* r : {&sender, &receiver}) {
        r->app.signal(SIGTERM);
        EXPECT_EQ(r->exit_status(15s), 0) << slurp(r->log);
    }
}

// Under netns-run the wake ends in a reconnect: the service started again
// on wlan0, "Ready to receive" back, and the power hold taken again.
TEST(DozuvUrezNetWake, ReconnectsAndTakesTheHoldAgainAfterAWake) {
    if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "run through dozuvurez/tests/net/netns-run";
    if (!have("tesseract") || !have("pamcut")) GTEST_SKIP() << "tesseract and netpbm read the screen";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path panel = r.dir.path / "panel", hold = r.dir.path / "nosuspend";
    ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}, {"VELMAR_POWER_INHIBIT_FILE", hold.string()}}));
    ASSERT_TRUE(r.shows("Ready to receive", 20s)) << slurp(r.log);
    r.app.signal(SIGUSR1);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(panel) == "sleep\n"; })) << slurp(r.log);
    EXPECT_FALSE(fs::exists(hold));
    r.app.signal(SIGUSR2);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.log).find("resumed page; full wake refresh") != std::string::npos;
    })) << slurp(r.log);
    ASSERT_TRUE(r.shows("Ready to receive", 20s)) << ocr_title(r.glass) << slurp(r.log);
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(hold) == std::to_string(r.app.pid) + "\n"; }))
        << slurp(hold);
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

INSTANTIATE_TEST_SUITE_P(Modes, DozuvUrezNet, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
