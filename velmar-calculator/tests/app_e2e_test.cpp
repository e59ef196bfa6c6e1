// velmar-calculator end to end on the reMarkable 2 testbed: the real
// program, the test display owner (velmar-test-owner) as its panel, recorded
// taps on its keys (testdata/devices/events/calculator-*-rm2), the glass read
// back with netpbm and tesseract, and the supervisor's signals.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::have;
using e2e::Picture;
using e2e::read_back;
using e2e::Region;
using e2e::within;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

// The words in a region of the glass, as tesseract reads them, one line.
// Type over about 60 px is halved first: tesseract takes a 100 px serif
// "4" for an "A".
std::string ocr(const fs::path& png, Region r, bool dark = false) {
    return e2e::ocr(png, {.region = r, .dark = dark, .psm = 7, .halve_above = 100, .trim = true});
}

// Whether a region of the glass is all paper (tesseract reads words into
// a blank box).
bool blank(const fs::path& png, Region r) {
    auto pic = read_back(png);
    if (!pic) return false;
    for (int y = r.top; y < r.top + r.height; ++y)
        for (int x = r.left; x < r.left + r.width; ++x)
            if (pic->at(x, y) != 255) return false;
    return true;
}

// How many pixels of a region are neither black nor white.
int greys(const Picture& pic, Region r) {
    int n = 0;
    for (int y = r.top; y < r.top + r.height; ++y)
        for (int x = r.left; x < r.left + r.width; ++x) n += pic.at(x, y) > 0 && pic.at(x, y) < 255 ? 1 : 0;
    return n;
}

// The reMarkable 2's window: pad top 932, so the expression line is at
// y 700 and the display at 762; the memory line in the header's title row.
constexpr Region kExpression{64, 700, 1276, 56};
constexpr Region kDisplay{64, 762, 1276, 130};
constexpr Region kMemory{702, 139, 638, 52};

// The middle of key i, and a point just inside its face's top left corner.
constexpr int key_x(int i) { return 52 + 325 * (i % 4) + 162; }
constexpr int key_y(int i) { return 952 + 150 * (i / 4) + 75; }
constexpr int corner_x(int i) { return 52 + 325 * (i % 4) + 8; }
constexpr int corner_y(int i) { return 952 + 150 * (i / 4) + 8; }

#define NEED_TESTBED(tb)                                                                                       \
    do {                                                                                                       \
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error(); \
        ASSERT_TRUE(tb.ok()) << tb.error();                                                                    \
        if (!have("tesseract") || !have("pnmcut")) GTEST_SKIP() << "tesseract and netpbm read the glass";      \
    } while (0)

// The app on the test owner, up to its first frame on the glass.
struct AppRun {
    TempDir dir;
    fs::path socket = dir.path / "display.sock", glass = dir.path / "glass.png", log = dir.path / "app.log",
             owner_log = dir.path / "owner.log";
    Child owner, app;

    bool start_owner() {
        const fs::path ready = dir.path / "ready";
        return owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                            ready.string(), "--timeout", "90"},
                           {}, owner_log, owner_log) &&
               within(orvell_testing::kGuard, [&] { return fs::exists(ready); });
    }
    bool start(const Env& extra, const std::string& opened = "1404x1872 surface, 24 keys over 6 rows of 150 px") {
        if (!start_owner()) return false;
        Env env{{"ORVELL_DISPLAY_SOCKET", socket.string()}, {"VELMAR_APP_BACK_LABEL", "My Apps"}};
        env.insert(env.end(), extra.begin(), extra.end());
        if (!app.start({VELMAR_CALCULATOR}, env, log)) return false;
        return within(orvell_testing::kGuard,
                      [&] { return slurp(log).find("velmar-calculator: open on a " + opened) != std::string::npos; });
    }
    // Waits until tesseract reads `want` in the region.
    bool shows(Region r, const std::string& want, std::chrono::milliseconds limit = 8s) {
        return within(limit, [&] { return ocr(glass, r) == want; });
    }
    // CALC_KEEP=DIR keeps a copy of the glass under a name, to look at.
    void keep(const std::string& name) const {
        std::error_code ec;
        if (const char* dir = std::getenv("CALC_KEEP"))
            fs::copy_file(glass, fs::path(dir) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
    }
    int exit_status(std::chrono::milliseconds limit) {
        if (!app.wait(limit) || !WIFEXITED(app.status)) return -1;
        return WEXITSTATUS(app.status);
    }
};

TEST(CalculatorApp, TappedKeysWorkOutTheirSumAndTheBackControlCloses) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({})) << slurp(r.log) << slurp(r.dir.path / "owner.log");
    ASSERT_TRUE(r.shows(kDisplay, "0")) << ocr(r.glass, kDisplay) << slurp(r.log);
    r.keep("first");
    {
        auto pic = read_back(r.glass);
        ASSERT_TRUE(pic);
        // Flat keys: a plain face is paper to its corner, the "=" key ink.
        EXPECT_EQ(pic->at(corner_x(12), corner_y(12)), 255);
        EXPECT_EQ(pic->at(corner_x(23), corner_y(23)), 0);
        EXPECT_EQ(pic->at(key_x(0) - 100, 1871), 255);
        // The first frame is a full update in grey levels: the digit's
        // edges are smoothed.
        EXPECT_GT(greys(*pic, kDisplay), 0);
        // No front light on this device: no "Light" in the header.
        EXPECT_TRUE(blank(r.glass, Region{1404 - 450, 29, 386, 84}));
    }
    EXPECT_EQ(ocr(r.glass, Region{64, 121, 700, 90}), "Calculator");
    EXPECT_EQ(ocr(r.glass, Region{116, 29, 520, 84}), "My Apps");

    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.send("touch", "calculator-sum-rm2")) << tb.error();
    ASSERT_TRUE(r.shows(kDisplay, "4")) << ocr(r.glass, kDisplay) << slurp(r.log);
    r.keep("sum");
    {
        // A key press is a fast update, two-toned from y 149 down: the new
        // digits are black and white only, the title above keeps its greys.
        auto pic = read_back(r.glass);
        ASSERT_TRUE(pic);
        EXPECT_EQ(greys(*pic, kDisplay), 0);
        EXPECT_GT(greys(*pic, Region{64, 121, 600, 25}), 0);
    }
    const std::string expression = ocr(r.glass, kExpression);
    // tesseract reads the "×" as "*x" or "x".
    EXPECT_TRUE(expression.starts_with("12+3") || expression.starts_with("12 + 3")) << expression;
    // The last key's pressed look is gone 250 ms after its tap.
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        auto pic = read_back(r.glass);
        return pic && pic->at(corner_x(12), corner_y(12)) == 255;
    }));

    ASSERT_TRUE(tb.send("touch", "calculator-equals-rm2")) << tb.error();
    r.keep("equals");
    ASSERT_TRUE(r.shows(kDisplay, "24")) << ocr(r.glass, kDisplay) << slurp(r.log);
    EXPECT_TRUE(r.shows(kMemory, "M 24")) << ocr(r.glass, kMemory);
    EXPECT_TRUE(blank(r.glass, kExpression));

    ASSERT_TRUE(tb.send("touch", "calculator-divide-by-zero-rm2")) << tb.error();
    ASSERT_TRUE(r.shows(kDisplay, "Cannot divide by zero")) << ocr(r.glass, kDisplay) << slurp(r.log);

    ASSERT_TRUE(tb.send("touch", "calculator-back-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    const std::string said = slurp(r.log);
    EXPECT_NE(said.find("velmar-calculator: closing."), std::string::npos) << said;
    EXPECT_EQ(said.find("asked to stop."), std::string::npos) << said;
    // (How long a pass took is the benchmark's to measure: on a loaded
    // machine the app rightly says a pass was over its 250 ms.)
}

// Sleep as the session does it: SIGUSR1 gives the panel back and writes
// "sleep"; SIGUSR2 takes it back with the sum still there, a full first
// update, and the taps that came with the wake ignored (they are on the node
// before the wake's signal: one read inside the 800 ms after the wake is the
// app loop's to test pass by pass); SIGTERM then closes with 0.
TEST(CalculatorApp, SleepsOnUsr1WakesOnUsr2AndStopsOnSigterm) {
    if (!have("/usr/bin/kill")) GTEST_SKIP() << "procps's kill sends the signals";
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path panel = r.dir.path / "panel";
    ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}})) << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.send("touch", "calculator-sum-rm2")) << tb.error();
    ASSERT_TRUE(r.shows(kDisplay, "4")) << slurp(r.log);

    const auto kill = [](const char* sig, pid_t pid) {
        return std::system(("/usr/bin/kill -" + std::string(sig) + " " + std::to_string(pid)).c_str()) == 0;
    };
    ASSERT_TRUE(kill("USR1", r.app.pid));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(panel) == "sleep\n"; })) << slurp(r.log);
    // The glass is blanked while the app sleeps, so what shows after the
    // wake was drawn anew. Taps with the wake: "=" and "MS".
    ASSERT_TRUE(tb.send("touch", "calculator-equals-rm2")) << tb.error();
    const std::size_t before_wake = slurp(r.owner_log).size(), said_before_wake = slurp(r.log).size();
    ASSERT_TRUE(kill("USR2", r.app.pid));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.log).find("velmar-calculator: resumed calculation; full wake refresh") != std::string::npos;
    })) << slurp(r.log);
    // The first update after the wake is a full one of the whole glass.
    ASSERT_TRUE(within(orvell_testing::kGuard,
                       [&] { return slurp(r.owner_log).find("update", before_wake) != std::string::npos; }));
    {
        const std::string after = slurp(r.owner_log).substr(before_wake);
        const std::string first =
            after.substr(after.find("update"), after.find('\n', after.find("update")) - after.find("update"));
        EXPECT_NE(first.find(": 0,0 1404x1872 waveform 2 mode 1"), std::string::npos) << first;
    }
    ASSERT_TRUE(r.shows(kDisplay, "4")) << slurp(r.log);
    const std::string expression = ocr(r.glass, kExpression);
    // tesseract reads the "×" as "*x" or "x".
    EXPECT_TRUE(expression.starts_with("12+3") || expression.starts_with("12 + 3")) << expression;
    // A "1" tapped once the wake's inhibit is over is taken after the taps
    // that came with the wake: once it shows, the memory still blank says
    // that their "MS" was not let through.
    ASSERT_TRUE(e2e::past_the_inhibit(r.log, said_before_wake)) << slurp(r.log);
    ASSERT_TRUE(tb.send("touch", "calculator-one-rm2")) << tb.error();
    std::string display;
    ASSERT_TRUE(within(60s, [&] { return (display = ocr(r.glass, kDisplay)) != "4" && !display.empty(); }))
        << display << slurp(r.log);
    EXPECT_TRUE(blank(r.glass, kMemory));

    ASSERT_TRUE(kill("TERM", r.app.pid));
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    const std::string said = slurp(r.log);
    const auto asked = said.find("velmar-calculator: asked to stop.");
    ASSERT_NE(asked, std::string::npos) << said;
    EXPECT_NE(said.find("velmar-calculator: closing.", asked), std::string::npos) << said;
}

// With auto-rotation on, the orientation file turns the pad: landscape at
// start, then portrait when the file says so; a word the app does not know
// is logged and changes nothing.
TEST(CalculatorApp, TheOrientationFileTurnsThePad) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const fs::path orientation = r.dir.path / "orientation";
    std::ofstream(orientation) << "landscape-buttons-down\n";
    ASSERT_TRUE(r.start({{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}},
                        "1872x1404 surface, 24 keys over 6 rows of 149 px"))
        << slurp(r.log);
    EXPECT_NE(slurp(r.log).find("velmar-calculator: the device is landscape-buttons-down, so that is the way up"),
              std::string::npos)
        << slurp(r.log);
    std::ofstream(orientation) << "portrait-right\n";
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.log).find("velmar-calculator: turned to portrait-right, a 1404x1872 surface with 150 px rows") !=
               std::string::npos;
    })) << slurp(r.log);
    // The portrait pad is on the glass: the "=" key's face at its place.
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        auto pic = read_back(r.glass);
        return pic && pic->width == 1404 && pic->at(corner_x(23), corner_y(23)) == 0 &&
               pic->at(corner_x(22), corner_y(22)) == 255;
    }));
    EXPECT_TRUE(r.shows(kDisplay, "0"));
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// Dark mode from the Home preferences: the page black with white texts, the
// plain keys black and the "=" key white; the keys still count.
TEST(CalculatorApp, DarkModeFromTheHomePreferences) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    fs::create_directories(r.dir.path / "prefs");
    std::ofstream(r.dir.path / "prefs/home.conf") << "dark-mode=on\n";
    ASSERT_TRUE(r.start({{"VELMAR_PREFS_DIR", (r.dir.path / "prefs").string()}})) << slurp(r.log);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        auto pic = read_back(r.glass);
        return pic && pic->at(2, 2) == 0;
    })) << slurp(r.log);
    r.keep("dark");
    auto pic = read_back(r.glass);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->at(corner_x(12), corner_y(12)), 0);
    EXPECT_EQ(pic->at(corner_x(23), corner_y(23)), 255);
    EXPECT_EQ(ocr(r.glass, Region{64, 121, 700, 90}, true), "Calculator");
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(tb.send("touch", "calculator-sum-rm2")) << tb.error();
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return ocr(r.glass, kDisplay, true) == "4"; }))
        << ocr(r.glass, kDisplay, true);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// A sleep asked where the session gave no panel file cannot hand the panel
// over: the program says so and ends with 1, without its closing line.
TEST(CalculatorApp, ASleepWithoutAPanelFileEndsWith1) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    ASSERT_TRUE(r.start({})) << slurp(r.log);
    ::kill(r.app.pid, SIGUSR1);
    EXPECT_EQ(r.exit_status(10s), 1) << slurp(r.log);
    const std::string said = slurp(r.log);
    EXPECT_NE(said.find("velmar-calculator: sleep handover failed: sleep handover needs VELMAR_PANEL_FILE"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("closing."), std::string::npos) << said;
}

TEST(CalculatorApp, WithoutAPanelItSaysWhyAndExitsWith1) {
    TempDir dir;
    Child app;
    ASSERT_TRUE(app.start(
        {VELMAR_CALCULATOR},
        {{"ORVELL_DISPLAY_SOCKET", (dir.path / "none.sock").string()}, {"VELMAR_FB", (dir.path / "fb9").string()}},
        dir.path / "app.log"));
    ASSERT_TRUE(app.wait(10s));
    ASSERT_TRUE(WIFEXITED(app.status));
    EXPECT_EQ(WEXITSTATUS(app.status), 1);
    const std::string said = slurp(dir.path / "app.log");
    EXPECT_NE(said.find("velmar-calculator: cannot open "), std::string::npos) << said;
    EXPECT_EQ(said.find("closing."), std::string::npos) << said;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
