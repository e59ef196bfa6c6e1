// AppStart: the tag set first and the stop handlers installed; the panel
// named in its failure; the orientation followed at start with its lines
// (or quietly, or for some words only); the back label's three rules; and
// every way of ending said as an app's table says it, with its status and
// whether the app's closing steps follow; and an app on AppBase opened on
// its start-up and run to its status.
#include "velmar_ui/toolkit/app_start.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/way_out.h"
#include "velmar_ui/services/orient.h"

namespace velmar_ui::toolkit {
namespace {

namespace fs = std::filesystem;

// What this process writes to standard error while one lives.
class Said {
public:
    Said() : path_(fs::temp_directory_path() / ("velmar-app-start-" + std::to_string(::getpid()))) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~Said() {
        restore();
        fs::remove(path_);
    }
    // What was written, with the stamps ("[   12.345] ") cut from each line.
    std::string text() {
        std::fflush(stderr);
        std::ifstream in(path_);
        std::string out, line;
        while (std::getline(in, line)) {
            if (line.starts_with("[") && line.find("] ") != std::string::npos)
                line = "~" + line.substr(line.find("] ") + 2);
            out += line + "\n";
        }
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path path_;
    int saved_ = -1;
};

Result<fb::Framebuffer> memory_panel(const fs::path&) {
    return fb::Framebuffer::over_memory(fb::Layout{1404, 1872, 16, 1404 * 2});
}

TEST(AppStart, TheTagComesFirstThenTheStopHandlers) {
    auto start = AppStart::begin({.tag = "app-start-test"});
    ASSERT_TRUE(start);
    EXPECT_EQ(orvell_platform_linux::log::tag(), "app-start-test");
    appsleep::STOP_ASKED.store(false);
    ::raise(SIGTERM);
    EXPECT_TRUE(appsleep::STOP_ASKED.load());
    appsleep::STOP_ASKED.store(false);
    {
        Said said;
        start->say("one");
        start->log("two");
        EXPECT_EQ(said.text(), "~app-start-test: one\n~app-start-test: two\n");
    }
    auto plain = AppStart::begin({.tag = "app-start-test", .voice = {.prefix = "Test: ", .stamped = false}});
    ASSERT_TRUE(plain);
    Said said;
    plain->say("three");
    plain->log("four");
    EXPECT_EQ(said.text(), "Test: three\n~app-start-test: four\n");
}

// A second start in one process (a test program that starts its app in two
// tests) is its own: the stop that ended the first, and the way out it
// began, do not end the second at its first pass.
TEST(AppStart, ASecondStartForgetsTheFirstsStop) {
    ASSERT_TRUE(AppStart::begin({.tag = "app-start-test"}));
    ::raise(SIGTERM);
    ASSERT_TRUE(appsleep::STOP_ASKED.load());
    ASSERT_TRUE(orvell_platform_linux::way_out::begun());
    ASSERT_TRUE(AppStart::begin({.tag = "app-start-test"}));
    EXPECT_FALSE(appsleep::STOP_ASKED.load());
    EXPECT_FALSE(orvell_platform_linux::way_out::begun());
    EXPECT_EQ(appsleep::pending_signal(), -1);
}

TEST(AppStart, ThePanelItNames) {
    ::unsetenv("VELMAR_FB");
    EXPECT_EQ(AppStart::panel_path({}), "/dev/fb0");
    ::setenv("VELMAR_FB", "", 1);
    EXPECT_EQ(AppStart::panel_path({}), "/dev/fb0");
    ::setenv("VELMAR_FB", "/dev/fb1", 1);
    EXPECT_EQ(AppStart::panel_path({}), "/dev/fb1");
    AppDevice device;
    device.panel.emplace("/tmp/fb-test", memory_panel);
    EXPECT_EQ(AppStart::panel_path(device), "/tmp/fb-test");
    ::unsetenv("VELMAR_FB");
}

TEST(AppStart, APanelThatWillNotOpenIsSaidNamedOrNot) {
    AppDevice device;
    device.panel.emplace("/tmp/no-such-panel", [](const fs::path&) -> Result<fb::Framebuffer> {
        return orvell_platform::fail(orvell_platform::ErrorKind::NotFound, "no panel here");
    });
    for (const bool named : {true, false}) {
        auto start = AppStart::begin({.tag = "app-start-test", .panel_named = named});
        ASSERT_TRUE(start);
        Said said;
        EXPECT_FALSE(start->open_platform(device));
        const std::string text = said.text();
        EXPECT_EQ(text.starts_with("~app-start-test: cannot open /tmp/no-such-panel: "), named) << text;
        EXPECT_NE(text.find("no panel here"), std::string::npos) << text;
    }
}

TEST(AppStart, TheBackLabelByEachRule) {
    struct Case {
        const char* value;  // nullptr: unset
        BackLabel rule;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {nullptr, BackLabel::WhenSet, std::nullopt},
        {nullptr, BackLabel::WhenNotBlank, std::nullopt},
        {"", BackLabel::WhenSet, ""},
        {"", BackLabel::WhenNotEmpty, std::nullopt},
        {"", BackLabel::WhenNotBlank, std::nullopt},
        {"  \t", BackLabel::WhenNotEmpty, "  \t"},
        {"  \t", BackLabel::WhenNotBlank, std::nullopt},
        {" Home ", BackLabel::WhenNotBlank, " Home "},
        {"Home", BackLabel::WhenSet, "Home"},
    };
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("VELMAR_APP_BACK_LABEL", c.value, 1);
        else
            ::unsetenv("VELMAR_APP_BACK_LABEL");
        auto start = AppStart::begin({.tag = "app-start-test", .back_label = c.rule});
        ASSERT_TRUE(start);
        EXPECT_EQ(start->back_label(), c.label) << (c.value ? c.value : "(unset)") << " " << int(c.rule);
    }
    ::unsetenv("VELMAR_APP_BACK_LABEL");
}

TEST(AppStart, EveryEndingAsTheTableSaysIt) {
    using Ending = AppLoop::Ending;
    struct Case {
        Ending why;
        std::string said;
        Ended ended;
    };
    // The rows most apps keep.
    auto start = AppStart::begin({.tag = "app-start-test"});
    ASSERT_TRUE(start);
    const Case usual[] = {
        {Ending::Left, "", {0, true}},
        {Ending::StopRequested, "", {0, true}},
        {Ending::Stopped, "~app-start-test: asked to stop.\n", {0, true}},
        {Ending::LostIdleWork, "~app-start-test: lost idle work ownership: why\n", {0, true}},
        {Ending::HandoverFailed, "~app-start-test: sleep handover failed: why\n", {1, false}},
        {Ending::DrawFailed, "~app-start-test: an update failed: why\n", {1, false}},
    };
    for (const Case& c : usual) {
        Said said;
        const Ended ended = start->ended({.why = c.why, .detail = "why"});
        EXPECT_EQ(said.text(), c.said) << int(c.why);
        EXPECT_EQ(ended.status, c.ended.status) << int(c.why);
        EXPECT_EQ(ended.closes, c.ended.closes) << int(c.why);
    }
    // An app of its own words: nothing for a stop, the idle-work line
    // stamped with the tag, a failure's detail alone in its voice, and its
    // closing steps after a failed update.
    AppStartOptions own{.tag = "app-start-test", .voice = {.prefix = "Test: ", .stamped = false}};
    own.ends.stopped = {};
    own.ends.lost_idle_work.stamped_tag = true;
    own.ends.handover_failed = {.detail = true, .status = 1, .closes = false};
    own.ends.draw_failed = {.detail = true, .status = 1};
    auto mine = AppStart::begin(own);
    ASSERT_TRUE(mine);
    const Case theirs[] = {
        {Ending::Stopped, "", {0, true}},
        {Ending::LostIdleWork, "~app-start-test: lost idle work ownership: why\n", {0, true}},
        {Ending::HandoverFailed, "Test: why\n", {1, false}},
        {Ending::DrawFailed, "Test: why\n", {1, true}},
    };
    for (const Case& c : theirs) {
        Said said;
        const Ended ended = mine->ended({.why = c.why, .detail = "why"});
        EXPECT_EQ(said.text(), c.said) << int(c.why);
        EXPECT_EQ(ended.status, c.ended.status) << int(c.why);
        EXPECT_EQ(ended.closes, c.ended.closes) << int(c.why);
    }
}

// An app on AppBase: its start-up walked before its own steps, the options
// it was opened with kept, and its run's status; 1 (its run never reached)
// when its own start-up fails.
struct Opened {
    int status = 0;
    bool starts = true;
};

class FramedApp : public AppBase<FramedApp, Opened> {
    friend AppBase;

public:
    static inline int runs = 0;
    static inline std::string tag_at_start;
    int run() {
        ++runs;
        return options_.status;
    }

private:
    using AppBase::AppBase;
    bool start() {
        tag_at_start = orvell_platform_linux::log::tag();
        start_.say("starting");
        return options_.starts;
    }
};

TEST(AppBase, OpensOnTheStartUpThenRunsToItsStatus) {
    struct Case {
        Opened options;
        int status;
        int runs;
    };
    const Case cases[] = {{{.status = 0}, 0, 1}, {{.status = 3}, 3, 1}, {{.status = 0, .starts = false}, 1, 0}};
    for (const Case& c : cases) {
        FramedApp::runs = 0;
        FramedApp::tag_at_start.clear();
        Said said;
        EXPECT_EQ(FramedApp::main({.tag = "app-base-test"}, c.options), c.status) << c.options.status;
        EXPECT_EQ(FramedApp::runs, c.runs) << c.options.status;
        EXPECT_EQ(FramedApp::tag_at_start, "app-base-test");
        EXPECT_EQ(said.text(), "~app-base-test: starting\n");
    }
    EXPECT_TRUE(FramedApp::open({.tag = "app-base-test"}, {.status = 5}));
    EXPECT_FALSE(FramedApp::open({.tag = "app-base-test"}, {.starts = false}));
}

// The loop's hooks from an app's methods of their names, with the hooks'
// arguments; a hook the app has no method for keeps the loop's default.
class WiredApp : public AppBase<WiredApp, Opened> {
    friend AppBase;

public:
    WiredApp(AppStart start, Opened options) : AppBase(std::move(start), options) {}
    void wire_into(AppLoopHooks& h) { wire(h); }
    std::string calls;
    int run() { return 0; }

private:
    bool start() { return true; }
    void save() { calls += "save;"; }
    Flow actions() {
        calls += "actions;";
        return {.update = Update::Full, .leave = true};
    }
    void page_key(AppLoopHooks::EventKind key, bool long_press) {
        calls += std::string("page_key ") + (key == AppLoopHooks::EventKind::PageForward ? "forward" : "back") +
                 (long_press ? " long;" : ";");
    }
    void orientation_error(const std::string& error) { calls += "orientation " + error + ";"; }
    void drawn(Update u) const { const_cast<WiredApp*>(this)->calls += "drawn " + std::to_string(int(u)) + ";"; }
    WaitPlan wait() const { return {.timeout_ms = 250, .extra = {7}, .may_idle = false}; }
};

TEST(AppBase, WiresTheHooksTheAppHasMethodsFor) {
    auto start = AppStart::begin({.tag = "app-base-test"});
    ASSERT_TRUE(start);
    WiredApp app(std::move(*start), {});
    AppLoopHooks h;
    app.wire_into(h);
    ASSERT_TRUE(h.save && h.actions && h.page_key && h.orientation_error && h.drawn && h.wait);
    for (const bool set :
         {bool(h.resumed), bool(h.pass_started), bool(h.swipe_may_start), bool(h.swiped), bool(h.touch),
          bool(h.moves_reach_window), bool(h.power_key), bool(h.event), bool(h.may_idle_sleep), bool(h.turning),
          bool(h.turned), bool(h.snapshot), bool(h.typing_zones)})
        EXPECT_FALSE(set);
    h.save();
    const Flow flow = h.actions();
    h.page_key(AppLoopHooks::EventKind::PageForward, true);
    h.orientation_error("sideways");
    h.drawn(Update::Fast);
    EXPECT_EQ(app.calls, "save;actions;page_key forward long;orientation sideways;drawn 1;");
    EXPECT_EQ(flow.update, Update::Full);
    EXPECT_TRUE(flow.leave);
    const WaitPlan plan = h.wait();
    EXPECT_EQ(plan.timeout_ms, 250);
    EXPECT_EQ(plan.extra, std::vector<int>{7});
    EXPECT_FALSE(plan.may_idle);
}

// The loop's Input: the one the caller makes, as it made it; a failure said
// and none; else one of no devices.
TEST(AppStart, TheLoopsInputIsTheCallersElseOneOfNoDevices) {
    namespace input = orvell_platform_linux::input;
    auto start = AppStart::begin({.tag = "app-start-test"});
    ASSERT_TRUE(start);
    auto given = start->loop_input([] {
        auto in = input::Input::detached(input::InputKind::Basic, nullptr);
        in.x_max = 1263;
        return orvell_platform::Result<input::Input>(std::move(in));
    });
    ASSERT_TRUE(given);
    EXPECT_EQ(given->x_max, 1263);
    Said said;
    EXPECT_FALSE(start->loop_input([] {
        return orvell_platform::Result<input::Input>(
            orvell_platform::fail(orvell_platform::ErrorKind::Unsupported, "no touch layer here"));
    }));
    EXPECT_NE(said.text().find("app-start-test: no touch layer here"), std::string::npos) << said.text();
    auto plain = start->loop_input();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->devices().empty());
}

// The platform makes the process's one host, so the orientation's cases
// share one platform, turned back between them.
TEST(AppStart, TheOrientationAtStartWithItsLines) {
    const fs::path dir = fs::temp_directory_path() / ("velmar-app-start-o-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    ::unsetenv("VELMAR_APP_READY_FILE");
    ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
    ::setenv("VELMAR_ORIENTATION_FILE", (dir / "orientation").c_str(), 1);
    // Set before the platform's threads run; the cases below replace it.
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    auto start = AppStart::begin({.tag = "app-start-test"});
    ASSERT_TRUE(start);
    AppDevice device;
    device.panel.emplace("/dev/fb0", memory_panel);
    auto platform = start->open_platform(device);
    ASSERT_TRUE(platform);
    AppPlatform& p = **platform;
    const auto upright = [&] {
        p.shell().panel_mut().set_rotation(fb::Rotation::None);
        p.resize(1404, 1872);
    };
    const auto orientation = [&](std::string_view word) { std::ofstream(dir / "orientation") << word << "\n"; };
    // The word that turns this panel a quarter.
    std::uint8_t quarter = 0;
    while (quarter < 3 && orient::rotation_for(quarter, orvell_platform::native_portrait()) != fb::Rotation::Cw90)
        ++quarter;
    const std::string sideways(orient::word(quarter));

    // Auto-rotation off: the file is not read.
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    orientation(sideways);
    {
        Said said;
        EXPECT_FALSE(start->follow_orientation(p).orientation);
        EXPECT_EQ(said.text(), "");
        EXPECT_EQ(p.width(), 1404);
    }
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    // Quietly: nothing said.
    {
        Said said;
        const OrientationRead read = start->follow_orientation(p, {.quiet = true});
        EXPECT_TRUE(read.turned);
        EXPECT_EQ(said.text(), "");
        EXPECT_EQ(p.width(), 1872);
    }
    upright();
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    {
        Said said;
        EXPECT_TRUE(start->follow_orientation(p).turned);
        EXPECT_EQ(said.text(), "~app-start-test: the device is " + sideways + ", so that is the way up\n");
    }
    upright();
    // A word start-up does not name turns nothing it refuses and says nothing.
    {
        Said said;
        const OrientationRead read =
            start->follow_orientation(p, {.accept = [](int w, int h) { return w < h; },
                                          .named = [quarter](std::uint8_t o) { return o != quarter; }});
        EXPECT_FALSE(read.turned);
        EXPECT_EQ(said.text(), "");
        EXPECT_EQ(p.width(), 1404);
    }
    orientation("sideways");
    {
        Said said;
        EXPECT_FALSE(start->follow_orientation(p).orientation);
        const std::string text = said.text();
        EXPECT_TRUE(text.starts_with("~app-start-test: the orientation file says ")) << text;
    }
    ::unsetenv("VELMAR_AUTO_ROTATE");
    ::unsetenv("VELMAR_ORIENTATION_FILE");
    ::unsetenv("VELMAR_PANEL_FILE");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmar_ui::toolkit
