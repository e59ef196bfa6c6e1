// The focus timer end to end, as it runs on a reMarkable 2: the real
// program on the device testbed, the test display owner as its panel,
// recorded taps written from window points, the supervisor's signals, and
// the glass read back (pixels, and words through netpbm and tesseract).
#include "app/app.h"
#include "view/view.h"
#include "layout/layout.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "orvell_platform_linux/child.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/app_e2e.h"
#include "pomodoro_window/window.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

// Whole seconds since t, rounded up: what the test's own clock saw go by.
int seconds_since(std::chrono::steady_clock::time_point t) {
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - t).count());
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace e2e = velmar_ui::e2e;
using e2e::Child;
using e2e::grey_at;
using orvell_testing::slurp;
using orvell_testing::TempDir;

std::string quote(const std::string& s) { return orvell_testing::sh(s); }

std::string ocr(const fs::path& png, int left, int top, int width, int height, int psm = 7,
                const std::string& flip = {}) {
    return e2e::ocr(png, {.region = e2e::Region{left, top, width, height}, .psm = psm, .turn = flip});
}

// Polled every 50 ms: each look reads the glass whole.
template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    return e2e::within(limit, done, 50ms);
}

// Window regions of a 1404 x 1872 upright window.
constexpr int kDialX = (1404 - 720) / 2, kDialY = 407;
std::string countdown(const fs::path& png) { return ocr(png, kDialX + 30, kDialY + 244, 660, 190); }
std::string status_line(const fs::path& png) { return ocr(png, 64, 1159, 1276, 64); }
std::string bottom_line(const fs::path& png) { return ocr(png, 64, 399 + 1872 - 510, 1276, 55); }
std::string question(const fs::path& png) { return ocr(png, 106, 721 + 45, 1192, 165, 6); }
std::string short_break_value(const fs::path& png) { return ocr(png, 64 + 916, 280 + 165, 220, 140); }

// The minutes and seconds a countdown shows; -1 when none is read.
int seconds_shown(const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(^|\\D)(\\d{2}):(\\d{2})(\\D|$)"))) return -1;
    return std::stoi(m[2]) * 60 + std::stoi(m[3]);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The owner, the app's folders and the app itself on one testbed.
struct Rig {
    TempDir dir;
    fs::path socket = dir.path / "display.sock", glass = dir.path / "glass.png", ready = dir.path / "ready";
    fs::path data = dir.path / "data", panel_file = dir.path / "panel", log = dir.path / "app.log";
    fs::path updates = dir.path / "updates.txt";
    Child owner;

    // VELMAR_KEEP_SHOTS=DIR keeps each glass shown to a test there.
    void keep(const std::string& name) const {
        if (const char* to = std::getenv("VELMAR_KEEP_SHOTS"); to && fs::exists(glass)) {
            std::error_code ec;
            fs::copy_file(glass, fs::path(to) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
        }
    }

    bool start_owner() {
        if (!owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                          ready.string(), "--timeout", "110"},
                         {}, dir.path / "owner.log", updates))
            return false;
        return within(60s, [&] { return fs::exists(ready); });
    }
    bool start_app(Child& app, const fs::path& app_log, std::vector<std::pair<std::string, std::string>> env = {}) {
        fs::remove(glass);
        env.insert(env.end(), {{"ORVELL_DISPLAY_SOCKET", socket.string()},
                               {"VELMAR_APP_BACK_LABEL", "My Apps"},
                               {"VELMAR_DATA_DIR", data.string()},
                               {"VELMAR_PANEL_FILE", panel_file.string()}});
        if (!app.start({VELMAR_POMODORO}, env, app_log)) return false;
        // The first update is on the glass: the main button's ink.
        const bool up = within(orvell_testing::kGuard,
                               [&] { return grey_at(glass, 530, 1260) == 0 && grey_at(glass, 300, 1300) == 255; });
        keep("start");
        return up;
    }
    // Past the start's touch inhibit, as the app's log says it.
    void settle() const { ASSERT_TRUE(velmar_ui::e2e::past_the_inhibit(log)) << slurp(log); }
};

#define NEED_TESTBED(tb)                                                                                   \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error(); \
    ASSERT_TRUE(tb.ok()) << tb.error()

TEST(PomodoroEndToEnd, RecordedTapsStartAdjustAskBeforeStartingOverAndLeave) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    Rig rig;
    ASSERT_TRUE(rig.start_owner()) << slurp(rig.dir.path / "owner.log");
    Child app;
    ASSERT_TRUE(rig.start_app(app, rig.log)) << slurp(rig.log);
    EXPECT_TRUE(has(status_line(rig.glass), "Ready when you are")) << status_line(rig.glass);
    EXPECT_EQ(seconds_shown(countdown(rig.glass)), 1500) << countdown(rig.glass);
    rig.settle();

    // Start: the focus runs and the countdown moves, by no more than the
    // test's own clock has seen go by.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(tb.send("touch", "pomodoro-start-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(status_line(rig.glass), "Time for one thing"); })) << slurp(rig.log);
    ASSERT_TRUE(within(60s, [&] {
        const int s = seconds_shown(countdown(rig.glass));
        return s < 1500 && s >= 1500 - 1 - seconds_since(started);
    })) << countdown(rig.glass);

    // Settings, one more minute of short break.
    ASSERT_TRUE(tb.send("touch", "pomodoro-settings-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(short_break_value(rig.glass), "5 min"); })) << slurp(rig.log);
    ASSERT_TRUE(tb.send("touch", "pomodoro-short-plus-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(short_break_value(rig.glass), "6 min"); }))
        << short_break_value(rig.glass);
    rig.keep("settings");
    // Its last sentence names no one device (the sheet's text from
    // (64, 280), this line 699 down in it, three lines at most).
    std::istringstream lines(ocr(rig.glass, 64, 280 + 699, 1276, 110, 6));
    std::string sleeping;
    for (std::string word; lines >> word;) sleeping += (sleeping.empty() ? "" : " ") + word;
    EXPECT_TRUE(has(sleeping, "appears when you wake the device.")) << sleeping;
    // Back on the main screen, the coming break is the longer one.
    ASSERT_TRUE(tb.send("touch", "pomodoro-back-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(bottom_line(rig.glass), "Next: 6 minutes of rest"); }))
        << bottom_line(rig.glass);

    // Break while the focus runs only asks; Keep timer keeps it running.
    ASSERT_TRUE(tb.send("touch", "pomodoro-break-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(question(rig.glass), "Start over?"); })) << question(rig.glass);
    rig.keep("confirm");
    ASSERT_TRUE(tb.send("touch", "pomodoro-keep-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(status_line(rig.glass), "Time for one thing"); })) << slurp(rig.log);
    EXPECT_FALSE(has(question(rig.glass), "Start over?"));

    // Back leaves, the focus still running in the file.
    ASSERT_TRUE(tb.send("touch", "pomodoro-back-rm2")) << tb.error();
    ASSERT_TRUE(app.wait(10s)) << slurp(rig.log);
    ASSERT_TRUE(WIFEXITED(app.status));
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(rig.log);
    const std::string saved = slurp(rig.data / "timer.json");
    EXPECT_TRUE(has(saved, "\"minutes\":[25,6,15]")) << saved;
    EXPECT_TRUE(has(saved, "\"phase\":0,\"status\":1")) << saved;
    // What jq and Python's reader make of the program's own file.
    const std::string file = quote((rig.data / "timer.json").string());
    if (std::system("command -v jq >/dev/null") == 0) {
        std::FILE* jq = ::popen(("jq -cS . " + file).c_str(), "r");
        std::string sorted;
        char buf[4096];
        while (jq && std::fgets(buf, sizeof buf, jq)) sorted += buf;
        if (jq) ::pclose(jq);
        EXPECT_EQ(sorted, saved + "\n");
    }
    if (std::system("command -v python3 >/dev/null") == 0) {
        EXPECT_EQ(std::system(("python3 -m json.tool " + file + " >/dev/null").c_str()), 0);
    }

    // The updates the panel got: the first full (waveform 2); a running
    // second as a partial update of the countdown's rows alone, in two tones
    // (the direct waveform) inside its zone.
    const std::string updates = slurp(rig.updates);
    EXPECT_TRUE(std::regex_search(updates, std::regex("^update 1: 0,0 1404x1872 waveform 2 mode 1"))) << updates;
    bool second = false;
    const std::regex partial("update \\d+: (\\d+),(\\d+) (\\d+)x(\\d+) waveform 1 mode 0");
    for (auto it = std::sregex_iterator(updates.begin(), updates.end(), partial); it != std::sregex_iterator(); ++it) {
        const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
        second = second || (x >= kDialX + 110 && x + w <= kDialX + 610 && y >= kDialY + 244 && y + h <= kDialY + 434);
    }
    EXPECT_TRUE(second) << updates;
}

TEST(PomodoroEndToEnd, ARunningFocusOutlivesLeavingAndAKill) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    auto started = std::chrono::steady_clock::now();
    Rig rig;
    ASSERT_TRUE(rig.start_owner()) << slurp(rig.dir.path / "owner.log");
    {
        Child app;
        ASSERT_TRUE(rig.start_app(app, rig.log)) << slurp(rig.log);
        rig.settle();
        started = std::chrono::steady_clock::now();
        ASSERT_TRUE(tb.send("touch", "pomodoro-start-rm2")) << tb.error();
        ASSERT_TRUE(within(60s, [&] { return has(status_line(rig.glass), "Time for one thing"); })) << slurp(rig.log);
        ASSERT_TRUE(tb.send("touch", "pomodoro-back-rm2")) << tb.error();
        ASSERT_TRUE(app.wait(10s)) << slurp(rig.log);
        EXPECT_EQ(WEXITSTATUS(app.status), 0);
    }
    // Closed for a while (3 s, or VELMAR_E2E_AWAY seconds, for a user's
    // minute), then opened again: still running, the time gone by taken off
    // (at least the time away, at most what the test's clock saw since the
    // start).
    const char* away_env = std::getenv("VELMAR_E2E_AWAY");
    const int away = away_env ? std::atoi(away_env) : 3;
    std::this_thread::sleep_for(std::chrono::seconds(away));
    {
        Child app;
        ASSERT_TRUE(rig.start_app(app, rig.dir.path / "again.log")) << slurp(rig.dir.path / "again.log");
        EXPECT_TRUE(has(status_line(rig.glass), "Time for one thing")) << status_line(rig.glass);
        const int left = seconds_shown(countdown(rig.glass));
        rig.keep("reopened");
        EXPECT_GE(left, 1500 - 1 - seconds_since(started)) << countdown(rig.glass);
        EXPECT_LE(left, 1500 - away) << countdown(rig.glass);
        // Killed outright: nothing to save, the file from the start holds.
        app.signal(SIGKILL);
        ASSERT_TRUE(app.wait(5s));
    }
    std::this_thread::sleep_for(2s);
    {
        Child app;
        ASSERT_TRUE(rig.start_app(app, rig.dir.path / "third.log")) << slurp(rig.dir.path / "third.log");
        EXPECT_TRUE(has(status_line(rig.glass), "Time for one thing")) << status_line(rig.glass);
        const int left = seconds_shown(countdown(rig.glass));
        EXPECT_GE(left, 1500 - 1 - seconds_since(started)) << countdown(rig.glass);
        EXPECT_LE(left, 1498 - away) << countdown(rig.glass);
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(5s));
        EXPECT_EQ(WEXITSTATUS(app.status), 0);
    }
}

TEST(PomodoroEndToEnd, SleepSavesAndTheWakeDropsTheQuestionAndRedrawsWhole) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    if (!fs::exists("/usr/bin/kill")) GTEST_SKIP() << "procps kill is needed";
    Rig rig;
    ASSERT_TRUE(rig.start_owner()) << slurp(rig.dir.path / "owner.log");
    Child app;
    ASSERT_TRUE(rig.start_app(app, rig.log)) << slurp(rig.log);
    rig.settle();
    ASSERT_TRUE(tb.send("touch", "pomodoro-start-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(status_line(rig.glass), "Time for one thing"); })) << slurp(rig.log);
    ASSERT_TRUE(tb.send("touch", "pomodoro-break-rm2")) << tb.error();
    ASSERT_TRUE(within(60s, [&] { return has(question(rig.glass), "Start over?"); })) << question(rig.glass);
    fs::remove(rig.data / "timer.json");

    ASSERT_TRUE(app.send("USR1"));
    ASSERT_TRUE(within(60s, [&] { return has(slurp(rig.panel_file), "sleep"); })) << slurp(rig.log);
    EXPECT_TRUE(has(slurp(rig.data / "timer.json"), "\"status\":1")) << slurp(rig.data / "timer.json");
    const auto before = slurp(rig.updates).size();

    ASSERT_TRUE(app.send("USR2"));
    ASSERT_TRUE(within(60s, [&] { return has(slurp(rig.log), "velmar-pomodoro: resumed; deadline retained\n"); }))
        << slurp(rig.log);
    ASSERT_TRUE(within(60s, [&] { return slurp(rig.updates).size() > before; }));
    const std::string after = slurp(rig.updates).substr(before);
    EXPECT_TRUE(std::regex_search(after, std::regex("^update \\d+: 0,0 1404x1872 waveform 2 mode 1"))) << after;
    ASSERT_TRUE(within(60s, [&] { return has(status_line(rig.glass), "Time for one thing"); }));
    EXPECT_FALSE(has(question(rig.glass), "Start over?"));
    ASSERT_TRUE(app.send("TERM"));
    ASSERT_TRUE(app.wait(5s));
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(rig.log);
}

TEST(PomodoroEndToEnd, TurningTheDeviceLaysTheWindowOutWideInAFullUpdate) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    Rig rig;
    ASSERT_TRUE(rig.start_owner()) << slurp(rig.dir.path / "owner.log");
    const fs::path orientation = rig.dir.path / "orientation";
    { std::ofstream(orientation) << "portrait-right\n"; }
    Child app;
    ASSERT_TRUE(
        rig.start_app(app, rig.log, {{"VELMAR_AUTO_ROTATE", "1"}, {"VELMAR_ORIENTATION_FILE", orientation.string()}}))
        << slurp(rig.log);
    const auto before = slurp(rig.updates).size();
    { std::ofstream(orientation) << "landscape-buttons-down\n"; }
    // Read again within half a second: the window turned, drawn whole.
    std::string after;
    EXPECT_TRUE(within(60s,
                       [&] {
                           after = slurp(rig.updates).substr(before);
                           return std::regex_search(after, std::regex("^update \\d+: 0,0 1404x1872 waveform 2 mode 1"));
                       }))
        << after << slurp(rig.log);
    // The wide layout's status line (794, 524), 994 wide on a 1872 x 1404
    // window, read off the glass turned back.
    const auto wide_status = [&] {
        return ocr(rig.glass, 794, 524, 994, 64, 7, "-r90") + ocr(rig.glass, 794, 524, 994, 64, 7, "-r270");
    };
    EXPECT_TRUE(has(wide_status(), "Ready when you are")) << wide_status();
    rig.keep("wide");
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait(5s));
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(rig.log);
}

// Started as the session starts it (the child runner: its own group, the
// default signal dispositions), with a home.conf that has something to say:
// the first line the app writes, the preferences' own, carries the app's
// tag, and so does every other.
TEST(PomodoroEndToEnd, TheFirstLineCarriesTheAppsOwnTag) {
    namespace child = orvell_platform_linux::child;
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    Rig rig;
    ASSERT_TRUE(rig.start_owner()) << slurp(rig.dir.path / "owner.log");
    orvell_testing::put(rig.dir.path / "prefs" / "home.conf", "dark-mode=yes\n");
    auto started =
        child::start({.argv = {VELMAR_POMODORO},
                      .env = child::environment_with(
                          {"ORVELL_DISPLAY_SOCKET=" + rig.socket.string(), "VELMAR_DATA_DIR=" + rig.data.string(),
                           "VELMAR_PREFS_DIR=" + (rig.dir.path / "prefs").string(),
                           "VELMAR_PANEL_FILE=" + rig.panel_file.string(), "VELMAR_AUTO_ROTATE=0"})});
    ASSERT_TRUE(started) << started.error().text();
    std::optional<child::Outcome> ended;
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        ended = started->pump();
        return ended || grey_at(rig.glass, 530, 1260) == 0;
    })) << started->error_output();
    ASSERT_FALSE(ended) << ended->describe() << "\n" << ended->err;
    started->signal_group(SIGTERM);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return (ended = started->pump()).has_value(); }));
    EXPECT_EQ(ended->status, 0) << ended->describe();
    const std::string said = ended->err;
    const std::string first = said.substr(0, said.find('\n'));
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(^\[ *\d+\.\d{3}\] velmar-pomodoro: home\.conf: dark-mode=)")))
        << said;
    EXPECT_FALSE(has(said, "velmar-launcher2")) << said;
}

// A timer.json that does not read is set aside and said so; one that
// cannot be opened ends the start; a last save that fails ends with 1.
TEST(PomodoroEndToEnd, BadFilesAtTheStartAndAFailedLastSave) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    Rig rig;
    ASSERT_TRUE(rig.start_owner()) << slurp(rig.dir.path / "owner.log");
    fs::create_directories(rig.data);
    // Bytes that are not UTF-8: kept aside, a fresh timer, the notice.
    const std::string bad = "{\"version\":1,\"boot_id\":\"\xff\xfe\"}";
    { std::ofstream(rig.data / "timer.json", std::ios::binary) << bad; }
    {
        Child app;
        ASSERT_TRUE(rig.start_app(app, rig.log)) << slurp(rig.log);
        EXPECT_EQ(slurp(rig.data / "save.invalid"), bad);
        EXPECT_TRUE(has(bottom_line(rig.glass), "Saved timer could not be read. Starting fresh."))
            << bottom_line(rig.glass);
        // The folder gone and a file in its place: the last save fails.
        fs::remove_all(rig.data);
        std::ofstream(rig.data) << "not a folder";
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait(5s));
        EXPECT_EQ(WEXITSTATUS(app.status), 1);
        EXPECT_TRUE(has(slurp(rig.log), "velmar-pomodoro: save on exit: ")) << slurp(rig.log);
    }
    // A timer.json that cannot be read at all (a folder): the start ends,
    // the folder left as it was.
    fs::remove(rig.data);
    fs::create_directories(rig.data / "timer.json");
    Child app;
    const fs::path log = rig.dir.path / "unreadable.log";
    ASSERT_TRUE(app.start({VELMAR_POMODORO},
                          {{"ORVELL_DISPLAY_SOCKET", rig.socket.string()}, {"VELMAR_DATA_DIR", rig.data.string()}},
                          log));
    ASSERT_TRUE(app.wait(10s));
    EXPECT_EQ(WEXITSTATUS(app.status), 1);
    EXPECT_TRUE(has(slurp(log), "velmar-pomodoro: cannot read saved timer: ")) << slurp(log);
    EXPECT_TRUE(fs::is_directory(rig.data / "timer.json"));
    EXPECT_FALSE(fs::exists(rig.data / "save.invalid"));
}

// The app's own updates, in this process on a test owner: a full update
// asks for waveform 2 (9 in dark mode) over the whole panel; a running
// second goes as partial updates of the changed rows alone, those outside
// the two-tone zones (a ring segment) asking for 257 (10 in dark mode).
TEST(PomodoroPaint, FullAndFastUpdatesAskForTheirWaveformsLightAndDark) {
    // The owner's socket is named before the testbed's and the owner's
    // threads run: a variable added beside them may move the environment.
    TempDir dir;
    ::setenv("ORVELL_DISPLAY_SOCKET", (dir.path / "paint.sock").c_str(), 1);
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    auto owner = velmar_ui::display::TestOwner::start(dir.path / "paint.sock");
    ASSERT_TRUE(owner) << owner.error().text();
    auto platform = velmar_ui::toolkit::AppPlatform::open({.log_tag = "velmar-pomodoro"});
    ASSERT_TRUE(platform) << platform.error().text();
    auto& p = **platform;
    auto window = velmar_pomodoro::ui::TimerWindow::create(p.host());
    ASSERT_TRUE(window) << window.error().text();
    using namespace velmar_pomodoro;
    const Now start{.wall = 100000, .boot = 1000, .offset = 0, .boot_id = "id\n"};
    Timer t = Timer::make(start);
    t.toggle(start);
    TimerView view, shown;
    view.surface_width = 1404;
    view.surface_height = 1872;
    view.ring_paths = ring_segment_paths();
    Now now = start;
    update_view(view, t, now);
    view.apply(*window);
    shown = view;
    for (const bool dark : {false, true}) {
        // 24:36 (light) or 24:11 (dark): the next second puts a segment out.
        now.boot = start.boot + (dark ? 49 : 24);
        update_view(view, t, now);
        view.dark_mode = dark;
        view.apply(*window, &shown);
        shown = view;
        std::size_t before = (*owner)->updates().size();
        ASSERT_TRUE(send_update(p, Redraw::Full, dark, false));
        ASSERT_TRUE((*owner)->wait_for_updates(before + 1, 5s));
        const auto full = (*owner)->updates().back();
        EXPECT_EQ(full.waveform, dark ? 9u : 2u);
        EXPECT_EQ(full.mode, 1u);
        EXPECT_EQ(full.region.height, 1872u);
        // The countdown and one segment change.
        now.boot += 1;
        update_view(view, t, now);
        view.apply(*window, &shown);
        shown = view;
        before = (*owner)->updates().size();
        ASSERT_TRUE(send_update(p, Redraw::Fast, dark, false));
        // Each update is answered by the owner once it has counted it:
        // all of the pass's updates are counted when send_update returns.
        ASSERT_TRUE((*owner)->wait_for_updates(before + 1, 5s));
        const auto all = (*owner)->updates();
        bool ring = false;
        for (std::size_t i = before; i < all.size(); ++i) {
            EXPECT_EQ(all[i].mode, 0u);
            EXPECT_LT(all[i].region.height, 400u);
            ring = ring || (all[i].waveform == (dark ? 10u : 257u) && all[i].region.top < kDialY + 60);
        }
        std::string seen;
        for (std::size_t i = before; i < all.size(); ++i)
            seen += std::to_string(all[i].region.top) + "+" + std::to_string(all[i].region.height) + " w" +
                    std::to_string(all[i].waveform) + "; ";
        EXPECT_TRUE(ring) << dark << ": " << seen;
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
