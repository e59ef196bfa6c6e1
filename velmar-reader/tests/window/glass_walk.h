// What the tests that drive the real reader by taps share: the program on a
// reMarkable 2 testbed under the test display owner, fingers written at run
// time from window points (testdata/devices/generate.py) and sent when the
// screen they are meant for is up, the glass read back (its greys, its words
// through tesseract).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "orvell_platform/fd.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "velmar_ui/testing/app_e2e.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace reader_test {

namespace glass {
namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The reMarkable 2's panel, which the reader's window covers (at scale 1).
constexpr int W = 1404, H = 1872;

class GlassWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
        if (!e2e::have("tesseract")) GTEST_SKIP() << "tesseract is needed to read the glass";
        ASSERT_TRUE(tb.ok()) << tb.error();
        auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
        ASSERT_TRUE(started) << started.error().text();
        owner = std::move(*started);
    }

    void TearDown() override {
        if (reader.pid > 0 && reader.status == -1) {
            reader.signal(SIGTERM);
            if (!reader.wait(30s)) {
                const std::string cmd = "gdb -p " + std::to_string(reader.pid) +
                                        " -batch -ex 'thread apply all bt' > '" + (w.dir / "stuck.txt").string() +
                                        "' 2>&1";
                (void)std::system(cmd.c_str());
                ADD_FAILURE() << "the stop was not answered:\n" << said() << slurp(w.dir / "stuck.txt");
            }
        }
    }

    // Starts the reader on the book, with the variables given on top of the
    // world's; waits for its first frame and for touches to count.
    ::testing::AssertionResult start_reader(const e2e::Env& more = {}) {
        if (auto started = launch_reader(more); !started) return started;
        if (!owner->wait_for_updates(1, 90s)) return ::testing::AssertionFailure() << "no first frame:\n" << said();
        // The faces are the start's last step that logs, when they were not
        // current; the touches' first moment follows either way.
        if (!orvell_testing::within(90s, [&] {
                const std::string s = said();
                return s.find("face: after the first frame") != std::string::npos ||
                       s.find("touches are dropped until") != std::string::npos;
            }))
            return ::testing::AssertionFailure() << "the start never finished:\n" << said();
        return ::testing::AssertionSuccess();
    }
    // Starts the reader as start_reader does, waiting for nothing.
    ::testing::AssertionResult launch_reader(const e2e::Env& more = {}) {
        e2e::Env env;
        for (const auto& [k, v] : w.env())
            if (v) env.emplace_back(k, *v);
        env.emplace_back("ORVELL_DISPLAY_SOCKET", owner->socket_path().string());
        env.emplace_back("VELMAR_OPEN", book.string());
        env.emplace_back("VELMAR_ORIENTATION_FILE", (w.dir / "orientation").string());
        if (auto lock = watch_idle(env); !lock) return lock;
        for (const auto& kv : more) env.push_back(kv);
        // Unset what a session would set: this reader has no launcher.
        for (const char* gone : {"VELMAR_START_PARKED", "ORVELL_SLATE_SESSION", "VELMAR_READER_NO_CACHE",
                                 "VELMAR_READER_FONT_PX", "VELMAR_READER_STORAGE_MB", "VELMAR_OPEN_TO"})
            ::unsetenv(gone);
        if (!reader.start({VELMAR_READER_PROGRAM}, env, log))
            return ::testing::AssertionFailure() << "the reader would not start";
        return ::testing::AssertionSuccess();
    }
    // The lock the reader holds while it works, named in its environment,
    // for settled() to look at.
    ::testing::AssertionResult watch_idle(e2e::Env& env) {
        idle_lock =
            orvell_platform::UniqueFd(::open((w.dir / "idle.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!idle_lock) return ::testing::AssertionFailure() << "no idle-work lock file in " << w.dir.path;
        env.emplace_back("ORVELL_IDLE_WORK_LOCK", (w.dir / "idle.lock").string());
        return ::testing::AssertionSuccess();
    }
    std::string said() const { return slurp(log); }
    bool logged(const std::string& text, std::chrono::milliseconds limit = 60s) const {
        return orvell_testing::within(limit, [&] { return said().find(text) != std::string::npos; });
    }

    // A tap at a window point: written for this glass (the generator takes
    // points of the session's window, 1264 wide, scaled to the panel) and
    // sent once touches count; the number of updates before it, or nothing
    // when it could not be sent.
    std::optional<std::size_t> tap(int x, int y) {
        const float to_session = 1264.0f / W;
        return stroke(std::to_string(x * to_session) + "," + std::to_string(y * to_session), x, y);
    }
    // A stroke of the generator's (a drag, fingers held or pinching) in the
    // session's window points, sent as tap() sends its tap; (x, y), where
    // it lands, for the double-tap rule.
    std::optional<std::size_t> stroke(const std::string& fingers, int x, int y) {
        if (!orvell_testing::wait_past_the_inhibit([&] { return said(); })) {
            ADD_FAILURE() << "touches never came to count:\n" << said();
            return std::nullopt;
        }
        if (last_tap && std::abs(last_tap->first - x) < 10 && std::abs(last_tap->second - y) < 10)
            e2e::past_a_double_click();
        last_tap = {x, y};
        const fs::path events = w.dir / ("tap" + std::to_string(++taps) + ".events");
        const std::string cmd = "python3 '" + orvell_testbed::devices_dir() +
                                "/generate.py' --session-touches remarkable2 '" + events.string() + "' " +
                                orvell_testing::sh(fingers) + " >/dev/null 2>&1";
        const std::size_t before = owner->updates().size();
        if (std::system(cmd.c_str()) != 0) {
            ADD_FAILURE() << "the touches were not written: " << cmd;
            return std::nullopt;
        }
        if (!tb.send("touch", events.string()) || !tb.wait_read("touch", 30s)) {
            ADD_FAILURE() << "the touches were not read: " << tb.error();
            return std::nullopt;
        }
        return before;
    }
    // Taps and waits for the update the tap brings, drawn to its end.
    bool tap_and_see(int x, int y) {
        const auto before = tap(x, y);
        return before && owner->wait_for_updates(*before + 1, 30s) && settled();
    }
    // The reader has drawn all it means to for now: it is back in its wait
    // for input with nothing else to do (no page to draw, no animation, no
    // timer of the window), which is when it lets go of its shared hold on
    // the idle-work lock, and it has read every touch sent. The test takes
    // the lock as the power daemon does, exclusively and without blocking,
    // and looks at the touch node while it holds it: the reader cannot take
    // the lock back meanwhile, and it reads its input only once it has.
    // Its updates are on the glass by then: the owner copies an update's
    // rows before it answers it.
    bool settled() {
        const bool idle = orvell_testing::within(orvell_testing::kGuard, [&] {
            if (::flock(idle_lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
            const bool read = tb.wait_read("touch", 0ms);
            ::flock(idle_lock.get(), LOCK_UN);
            return read;
        });
        EXPECT_TRUE(idle) << "the reader never came to rest:\n" << said();
        return idle;
    }
    // The glass as a picture, kept where VELMAR_READER_SHOTS says.
    fs::path shot(const std::string& name) {
        const fs::path png = w.dir / (name + ".png");
        EXPECT_TRUE(owner->write_png(png));
        e2e::keep(png, name, "VELMAR_READER_SHOTS");
        return png;
    }
    int grey(int x, int y) const {
        const auto g = owner->grey();
        return g.size() == std::size_t(W) * H ? g[std::size_t(y) * W + std::size_t(x)] : -1;
    }

    orvell_testbed::Testbed tb{"remarkable2"};
    EngineWorld w;
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
    fs::path book, log = w.dir / "reader.log";
    e2e::Child reader;
    orvell_platform::UniqueFd idle_lock;
    std::optional<std::pair<int, int>> last_tap;
    int taps = 0;
};

}  // namespace glass
}  // namespace reader_test
