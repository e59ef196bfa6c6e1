// The apps' Kobo light tests on one rig: the app's loop runs in this
// process on the Kobo Libra 2 testbed (the only device with a front light),
// its panel the EPDC calls over a plain file mapped as the framebuffer
// (kobo_rig.h), the front light the testbed's two LED controllers. A finger
// on a thread of the test waits for the app's first frame, then walks the
// app's steps, each a touch sent once the last one's effect is on the panel
// (a busy machine reads the panel slowly, so a recording's own pauses
// promise nothing) and past the app's last touch inhibit (the instant its
// line on this process's standard error names), and ends the app with
// SIGTERM. An app's test is its steps, rows of a table, and what it expects
// of what each step saw.
//
// The life-cycle's handlers live once per process: one run per process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_ui/services/appsleep.h"
#include "velmar_ui/testing/kobo_rig.h"

namespace velmar_ui::e2e::kobo {

using namespace std::chrono_literals;

// One step of a walk: a touch, then what shows its effect.
struct Step {
    // An event file (a recording under testdata/devices/events by name, or
    // a file the test wrote); empty: no touch, only the wait.
    std::string touch = {};
    // The node it goes to ("touch", "keys").
    std::string role = "touch";
    // True once the touch's effect is there; `seen` keeps what was last
    // read (the panel's words, the LEDs) for the test to look at.
    std::function<bool(std::string& seen)> shows = {};
    std::chrono::milliseconds limit = 60s;
};

class LightRig {
    // The variables hold() and unturned() set, in the environment before the
    // testbed's and the tap's threads start, which they then replace in
    // place (a variable added beside a running thread may move the
    // environment under it): no turn asked (VELMAR_FB_ROTATE empty), the
    // rig's own orientation file (none written until hold()), auto-rotation
    // on, as on a fresh Libra 2.
    struct Preset {
        orvell_testing::TempDir dir;
        explicit Preset(const std::function<void(const fs::path& dir)>& environment);
    } preset_;

public:
    // The testbed, the device profile, the EPDC recorder and a scratch
    // folder. `words`: the test reads the panel with tesseract.
    // `environment` sets the test's own variables, given the scratch folder,
    // before the rig's threads start; later it replaces them only.
    explicit LightRig(bool words = true, const std::function<void(const fs::path& dir)>& environment = {});
    LightRig(const LightRig&) = delete;
    LightRig& operator=(const LightRig&) = delete;

    // Why the test cannot run here (no umockdev preload, no tesseract);
    // empty when it can.
    const std::string& skip() const { return skip_; }
    // The testbed is up on a supported profile with a front light.
    ::testing::AssertionResult ready() const;

    orvell_testbed::Testbed& testbed() { return testbed_; }
    const orvell_platform::DeviceProfile& profile() const { return **profile_; }
    const fs::path& dir() const { return dir_.path; }
    fs::path operator/(const std::string& name) const { return dir_.path / name; }
    const fs::path& fb0() const { return fb0_; }

    // The app's panel: the EPDC calls over a plain file of width x height
    // (the Libra 2's panel as it is built, unless the app stands it up).
    std::pair<fs::path, appsleep::PanelOpener> panel(std::uint32_t width = kWidth, std::uint32_t height = kHeight);
    // The device held this way: the orientation file names the word and
    // auto-rotation follows it.
    void hold(const char* word);
    // The panel drawn as the window lies (VELMAR_FB_ROTATE=0), auto-rotation off.
    void unturned();

    // Whether the app has driven the panel with a frame: an update beyond
    // the one unchanged pixel its open sends to take the updates over (the
    // frame is in the panel's memory by then, written before its update);
    // its panel calls so far, and when the walk's last touch was sent.
    bool drawn() const;
    std::size_t calls() const { return recorder_.calls().size(); }
    std::size_t calls_at_touch() const { return calls_at_touch_; }
    // The panel's words as `how` reads them.
    std::string words(const PanelRead& how = {}) const;

    // The taps of a recording, each a recording of its own in the scratch
    // folder (a tap starts where the last one's records are more than half
    // a second behind).
    std::vector<std::string> taps_of(const std::string& recording) const;
    // A tap or stroke at window points of the Kobo's glass, written by the
    // testbeds' generator (generate.py --session-touches).
    std::string stroke(const std::string& name, const std::string& points) const;
    // That stroke sent to the touch node once touches count again (the last
    // touch inhibit the app said is over); false when any of it failed.
    bool send(const std::string& name, const std::string& points);

    // How reads() reads the panel.
    PanelRead reading = {};
    // Each picture reads() reads is kept, numbered, in the folder the
    // variable names (else the scratch folder), its name led by `prefix`.
    void keep_pictures(const char* variable, std::string prefix);
    // Waits until the panel reads every word of `want` and none of `gone`,
    // or `done` holds of its words; the last reading in `words`.
    bool reads(const std::vector<std::string>& want, const std::vector<std::string>& gone, std::string& words,
               std::chrono::milliseconds limit = 20s);
    bool reads(const std::function<bool(const std::string&)>& done, std::string& words,
               std::chrono::milliseconds limit = 20s);

    // Runs the app in this process while the finger walks on its own
    // thread: the first frame (the first step's effect), then each further
    // step, its touch sent past the last touch inhibit the app said (until
    // the instant its line names). The app's exit status;
    // `walked` tells how many steps saw their effect.
    int run(const std::function<int()>& app, std::vector<Step> steps);
    std::size_t walked() const { return walked_; }
    // What each step last saw, in order.
    const std::vector<std::string>& seen() const { return seen_; }

    // The app's lines, its touch inhibits among them: its loop runs in this
    // process and says them on standard error.
    orvell_testing::StderrTap said;

private:
    // Says on standard error where a walk stopped: the panel's last
    // updates, and the glass kept as a picture beside the test.
    void say_where_the_walk_stopped(std::size_t step) const;

    orvell_testbed::Testbed testbed_;
    orvell_platform::Result<const orvell_platform::DeviceProfile*> profile_;
    orvell_platform_linux::mxcfb::IoctlRecorder recorder_;
    orvell_testing::TempDir& dir_ = preset_.dir;
    fs::path fb0_;
    std::string skip_;
    fs::path pictures_;
    std::string picture_prefix_ = "panel-";
    int pictures_read_ = 0;
    std::size_t walked_ = 0;
    std::atomic<std::size_t> calls_at_touch_ = 0;
    std::vector<std::string> seen_;
};

// A step's wait: the panel's words, read as `how` says, hold `word` (or, with
// `gone`, no longer do).
std::function<bool(std::string&)> shows(const LightRig& rig, const std::string& word, const PanelRead& how = {});
std::function<bool(std::string&)> hides(const LightRig& rig, const std::string& word, const PanelRead& how = {});
// The same, for a step whose read is checked for several words: the panel
// can be read between the changed rows of one update, so the step waits
// until the read holds every word that is asked of it afterwards.
std::function<bool(std::string&)> shows_all(const LightRig& rig, std::vector<std::string> words,
                                            const PanelRead& how = {});
// The panel's words, read as `how` says, meet `done`.
std::function<bool(std::string&)> reads(const LightRig& rig, std::function<bool(const std::string&)> done,
                                        const PanelRead& how = {});
// The panel was updated after the step's touch.
std::function<bool(std::string&)> redrawn(const LightRig& rig);
// The LEDs' levels differ from `before`.
std::function<bool(std::string&)> leds_leave(const std::string& before);

}  // namespace velmar_ui::e2e::kobo
