/*
 * Runs an app against a mocked Kobo: umockdev supplies the devices, a plain file serves as the
 * panel, and a recorder holds the ioctl calls made. run() keeps the app on the calling thread
 * while a second thread sends each step's touch, waits for its effect and at the end stops the app
 * with SIGTERM. Effects are read from the panel file by OCR, from the recorded calls or from the
 * light's brightness files. Settings reach the app through environment variables, so they must be
 * set before the app reads them.
 */
#include "velmar_ui/testing/kobo_light_rig.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

namespace velmar_ui::e2e::kobo {

namespace fb = velmar_ui::fb;

// Working in a constructor lets this take effect, as a member, before the members declared after
// it are built.
LightRig::Preset::Preset(const std::function<void(const fs::path& dir)>& environment) {
    ::setenv("VELMAR_FB_ROTATE", "", 1);
    ::setenv("VELMAR_ORIENTATION_FILE", (dir.path / "orientation").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    // Runs last, so the caller's settings override the three above.
    if (environment) environment(dir.path);
}

LightRig::LightRig(bool words, const std::function<void(const fs::path& dir)>& environment)
    : preset_(environment),
      testbed_("kobo-libra2"),
      profile_(orvell_platform::require_supported()),
      fb0_(dir_.path / "fb0") {
    // Only one reason is kept, the missing tesseract ahead of the missing preload, and tesseract
    // matters only to tests that read words.
    if (words && !orvell_testing::have("tesseract"))
        skip_ = "tesseract reads the panel";
    else if (!orvell_testbed::preload_active())
        skip_ = "umockdev's preload is needed: " + testbed_.error();
}

::testing::AssertionResult LightRig::ready() const {
    if (!testbed_.ok()) return ::testing::AssertionFailure() << testbed_.error();
    if (!profile_) return ::testing::AssertionFailure() << profile_.error().text();
    if (!orvell_platform::capabilities().frontlight) return ::testing::AssertionFailure() << "no front light";
    return ::testing::AssertionSuccess();
}

// The opener captures the profile pointer, not the rig. A profile that was not found becomes null
// here and an error only once the opener is called. Each opening goes through plain_device(),
// which empties the file, so the panel starts all zero again.
std::pair<fs::path, appsleep::PanelOpener> LightRig::panel(std::uint32_t width, std::uint32_t height) {
    const orvell_platform::DeviceProfile* profile = profile_ ? *profile_ : nullptr;
    return {fb0_, [profile, width, height](const fs::path& p) -> orvell_platform::Result<fb::Framebuffer> {
                if (!profile) return orvell_platform::fail(orvell_platform::ErrorKind::Unsupported, "no profile");
                return fb::Framebuffer::open_mapped(*profile, p, plain_device(p, width, height));
            }};
}

// Writes to a file in dir_, not the one Preset named, and points the variable at it. Later calls
// change just the file's text, which an app that is already running can read anew.
void LightRig::hold(const char* word) {
    orvell_testing::put(dir_.path / "orientation", std::string(word) + "\n");
    ::setenv("VELMAR_ORIENTATION_FILE", (dir_.path / "orientation").c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
}

void LightRig::unturned() {
    ::setenv("VELMAR_FB_ROTATE", "0", 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
}

std::string LightRig::words(const PanelRead& how) const { return ocr_panel(fb0_, dir_.path / "panel", how); }

// Cuts one recording into a file per tap, so that a walk can send them one by one. A name without
// a slash is looked up among the testbed's recordings; anything else is taken as a path.
std::vector<std::string> LightRig::taps_of(const std::string& recording) const {
    const fs::path path = recording.find('/') == std::string::npos
                              ? fs::path(orvell_testbed::devices_dir()) / "events" / (recording + ".events")
                              : fs::path(recording);
    std::ifstream in(path);
    std::string head, line;
    std::vector<std::string> taps;
    double last = -1;
    while (std::getline(in, line)) {
        if (!line.starts_with("E: ")) {
            // Lines before the first event describe the device and go in front of every piece;
            // other lines that are not events are dropped.
            if (taps.empty()) head += line + "\n";
            continue;
        }
        const double at = std::stod(line.substr(3));
        // A pause of more than half a second starts a new tap: events at 1.00, 1.08 and 2.10 make
        // two files. Quicker touches, such as a double tap, stay together.
        if (taps.empty() || at - last > 0.5) taps.emplace_back();
        taps.back() += line + "\n";
        last = at;
    }
    std::vector<std::string> files;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const fs::path file = dir_.path / (path.stem().string() + "-" + std::to_string(i) + ".events");
        orvell_testing::put(file, head + taps[i]);
        files.push_back(file.string());
    }
    return files;
}

// The path is returned even when the generator failed; the failure is noted by the EXPECT.
std::string LightRig::stroke(const std::string& name, const std::string& points) const {
    const fs::path out = dir_.path / (name + ".events");
    const std::string cmd = "python3 " + orvell_testing::sh(orvell_testbed::devices_dir() + "/generate.py") +
                            " --session-touches kobo-libra2 " + orvell_testing::sh(out.string()) + " " +
                            orvell_testing::sh(points);
    EXPECT_TRUE(orvell_testing::run(cmd)) << cmd;
    return out.string();
}

bool LightRig::send(const std::string& name, const std::string& points) {
    // The recording is made before the wait, so the script's running time does not fall between
    // the end of the wait and the touch. If the wait fails, nothing is sent.
    const std::string events = stroke(name, points);
    return orvell_testing::wait_past_the_inhibit(said) && testbed_.send("touch", events);
}

void LightRig::keep_pictures(const char* variable, std::string prefix) {
    const char* folder = std::getenv(variable);
    // With the variable unset pictures_ is empty, and reads() puts its pictures in the rig's own
    // folder.
    pictures_ = folder ? fs::path(folder) : fs::path();
    picture_prefix_ = std::move(prefix);
}

bool LightRig::reads(const std::vector<std::string>& want, const std::vector<std::string>& gone, std::string& words,
                     std::chrono::milliseconds limit) {
    return reads(
        [&](const std::string& seen) {
            for (const auto& w : want)
                if (seen.find(w) == std::string::npos) return false;
            for (const auto& g : gone)
                if (seen.find(g) != std::string::npos) return false;
            return true;
        },
        words, limit);
}

bool LightRig::reads(const std::function<bool(const std::string&)>& done, std::string& words,
                     std::chrono::milliseconds limit) {
    // The number grows once per call of reads(), so the tries within one call overwrite one
    // picture while each call keeps its own: prefix "dim-" gives dim-0.pgm, then dim-1.pgm.
    const fs::path picture =
        (pictures_.empty() ? dir_.path : pictures_) / (picture_prefix_ + std::to_string(pictures_read_++));
    // Each try stores its text in words, so after a timeout the caller still has the last reading
    // to show.
    return within(
        limit, [&] { return done(words = ocr_panel(fb0_, picture, reading)); }, 50ms);
}

namespace {

// The region a call sends to the panel; none for a call that is no update.
std::optional<orvell_platform_linux::mxcfb::MxcfbRect> update_region(
    const orvell_platform_linux::mxcfb::IoctlCall& call) {
    orvell_platform_linux::mxcfb::MxcfbRect region;
    // The size check keeps memcpy within the recorded bytes, and copying avoids reading a struct
    // from bytes that may not be aligned for it.
    if (call.request != orvell_platform_linux::mxcfb::MXCFB_SEND_UPDATE_KOBO || call.bytes.size() < sizeof region)
        return std::nullopt;
    std::memcpy(&region, call.bytes.data(), sizeof region);
    return region;
}

}  // namespace

// True once an update larger than a single pixel was sent; a 1 x 1 update does not count as a
// drawn frame. The product is taken in 64 bits so that it cannot wrap.
bool LightRig::drawn() const {
    for (const auto& call : recorder_.calls())
        if (const auto region = update_region(call); region && std::uint64_t{region->width} * region->height > 1)
            return true;
    return false;
}

void LightRig::say_where_the_walk_stopped(std::size_t step) const {
    // The glass as the step last looked, kept beside the test, and the
    // panel's last updates: what a walk that fails on a busy machine needs
    // to tell a frame never drawn from one drawn and not driven.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "walk";
    // Parameterized tests have slashes in their names, which would be taken for folders in the
    // path.
    std::ranges::replace(name, '/', '_');
    const fs::path kept = fs::current_path() / ("walk-" + name + "-step" + std::to_string(step) + ".pgm");
    // The picture the step's last reading of the words made, read its way
    // (upright or turned); one read as reads() reads, where none was.
    std::error_code ec;
    // The file words() writes, as ocr_panel() adds ".pgm" to "panel".
    const fs::path looked = dir_.path / "panel.pgm";
    const bool pictured = fs::exists(looked, ec) ? fs::copy_file(looked, kept, fs::copy_options::overwrite_existing, ec)
                                                 : panel_picture(fb0_, kept, reading);
    std::string updates;
    const auto all = recorder_.calls();
    // Comparing first keeps the unsigned subtraction from wrapping: 10 calls start at 4, 3 calls
    // at 0. Calls that are no update are passed over, so fewer than six may be listed.
    for (std::size_t k = all.size() > 6 ? all.size() - 6 : 0; k < all.size(); ++k) {
        const auto r = update_region(all[k]);
        if (!r) continue;
        updates += " (" + std::to_string(r->left) + ", " + std::to_string(r->top) + ", " + std::to_string(r->width) +
                   " x " + std::to_string(r->height) + ")";
    }
    std::cerr << "walk: step " << step << " did not see its effect; the panel's last updates:"
              << (updates.empty() ? " none" : updates) << " of " << all.size() << " calls, "
              << calls_at_touch_ << " before the step's touch; the glass: "
              << (pictured ? kept.string() : std::string("(no picture)")) << "\n";
}

// SIGTERM is sent whether the walk succeeded or stopped early, so the app must answer it by
// returning; otherwise the signal ends the test process. A step that times out is only printed,
// not failed here, so the caller has to compare walked_ with the number of steps.
int LightRig::run(const std::function<int()>& app, std::vector<Step> steps) {
    walked_ = 0;
    // Sized before the thread starts, so that the steps write to strings that no longer move.
    seen_.assign(steps.size(), {});
    std::thread finger([&] {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Step& step = steps[i];
            if (!step.touch.empty()) {
                // Touches are swallowed until the instant the last inhibit
                // line names (the start's, or a wake's): every touch waits
                // for it, as send's strokes do.
                if (!orvell_testing::wait_past_the_inhibit(said)) {
                    ADD_FAILURE() << "the app never said until when it drops touches";
                    break;
                }
                // Taken just before the touch, so redrawn() compares against the calls made up to
                // then. A step without a touch keeps the earlier count.
                calls_at_touch_ = calls();
                if (!testbed_.send(step.role, step.touch)) {
                    ADD_FAILURE() << "the touch " << step.touch << " was not sent: " << testbed_.error();
                    break;
                }
            }
            // The first step also waits for drawn(), checked first, so no reading is made before
            // the app's first real frame.
            const bool came = within(
                step.limit, [&] { return (i > 0 || drawn()) && step.shows(seen_[i]); }, 200ms);
            if (!came) {
                say_where_the_walk_stopped(i);
                break;
            }
            ++walked_;
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = app();
    finger.join();
    return status;
}

// The returned check refers to the rig, which must outlive it, but copies the word and the reading
// options. It leaves the text it read in seen.
std::function<bool(std::string&)> shows(const LightRig& rig, const std::string& word, const PanelRead& how) {
    return [&rig, word, how](std::string& seen) { return (seen = rig.words(how)).find(word) != std::string::npos; };
}

// An empty reading counts as hidden, including the one ocr_panel() gives when there is no picture.
std::function<bool(std::string&)> hides(const LightRig& rig, const std::string& word, const PanelRead& how) {
    return [&rig, word, how](std::string& seen) { return (seen = rig.words(how)).find(word) == std::string::npos; };
}

std::function<bool(std::string&)> shows_all(const LightRig& rig, std::vector<std::string> words, const PanelRead& how) {
    return reads(
        rig,
        [words = std::move(words)](const std::string& seen) {
            return std::ranges::all_of(words, [&](const std::string& w) { return seen.find(w) != std::string::npos; });
        },
        how);
}

std::function<bool(std::string&)> reads(const LightRig& rig, std::function<bool(const std::string&)> done,
                                        const PanelRead& how) {
    return [&rig, done = std::move(done), how](std::string& seen) { return done(seen = rig.words(how)); };
}

std::function<bool(std::string&)> redrawn(const LightRig& rig) {
    return [&rig](std::string&) { return rig.calls() > rig.calls_at_touch(); };
}

// The text before has to be taken from leds() ahead of the change; any difference in either light
// passes.
std::function<bool(std::string&)> leds_leave(const std::string& before) {
    return [before](std::string& seen) { return (seen = leds()) != before; };
}

}  // namespace velmar_ui::e2e::kobo
