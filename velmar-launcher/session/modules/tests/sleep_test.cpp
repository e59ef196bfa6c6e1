/*
 * Checks the parts of going to sleep, restarting and powering off that need no real device:
 * finding the charger, holding the sleep lock, judging a wake or a refused suspend from numbers,
 * and drawing the face before systemctl is asked. Files the code would find on the device are
 * written to a temporary folder, and systemctl is a script placed on the path. Panels are either a
 * framebuffer in memory, whose sent updates can be counted, or a client of a display owner inside
 * the test, whose glass can be compared with a freshly composed face.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "modules/power_states.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "standins.h"
#include "velmar_ui/services/face.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::modules::power_states;
using orvell_platform::RemarkableGeneration;
using orvell_testing::slurp;

// Returns the first table entry of that generation, or null if there is none. Asked for None, it
// gives the first entry that is not a reMarkable, which the Kobo case uses.
const orvell_platform::DeviceProfile* profile(RemarkableGeneration g) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == g) return e.profile;
    return nullptr;
}

velmar_ui::fb::SessionPanel memory_panel() {
    // A row takes 2808 bytes: 1404 pixels of 16 bits each.
    return {velmar_ui::fb::Framebuffer::over_memory({1404, 1872, 16, 2808, velmar_ui::fb::Rotation::None}), nullptr,
            nullptr};
}

TEST(Charger, TheFileAndWhatItSays) {
    EXPECT_EQ(ss::charger_file(profile(RemarkableGeneration::Remarkable1)), fs::path("/sys/class/udc/ci_hdrc.0/state"));
    EXPECT_EQ(ss::charger_file(profile(RemarkableGeneration::Remarkable2)),
              fs::path("/sys/class/power_supply/max77818-charger/online"));
    // No charger file is known for this device, and a missing profile is answered the same way
    // instead of being an error.
    EXPECT_EQ(ss::charger_file(profile(RemarkableGeneration::PaperPure)), std::nullopt);
    EXPECT_EQ(ss::charger_file(nullptr), std::nullopt);

    orvell_testing::TempDir d;
    const fs::path f = d / "state";
    // One reader serves both kinds of file: the state words of a USB controller and the 1 or 0 of
    // a power supply. White space around the value is dropped, but case matters, so "Configured"
    // is not taken for "configured".
    for (auto [text, in] : {std::pair{"configured\n", true},
                            {"not attached", false},
                            {"1", true},
                            {"0", false},
                            {"  suspended \n", true},
                            {"powered", true},
                            {"default", true},
                            {"addressed", true},
                            {"Configured", false},
                            {"", false}}) {
        orvell_testing::spill(f, text);
        EXPECT_EQ(ss::usb_gadget_state(f), in) << text;
    }
    // A file that cannot be read, or no path at all, counts as no cable.
    EXPECT_FALSE(ss::usb_gadget_state(d / "missing"));
    EXPECT_FALSE(ss::usb_gadget_state(std::nullopt));
}

TEST(SleepLock, PrivateExclusiveAndNeverThroughALink) {
    orvell_testing::TempDir d;
    fs::create_directories(d / "run");
    const fs::path lock = d / "run/power-sleep.lock";
    // A lock file left open to everyone by an older session is closed down.
    orvell_testing::spill(lock, "");
    ::chmod(lock.c_str(), 0666);
    {
        // The block bounds the lock's lifetime: held lives until its end, and the checks after it
        // look at what releasing leaves behind.
        auto held = ss::take_sleep_lock(d.path);
        ASSERT_TRUE(held) << held.error().message;
        EXPECT_EQ(slurp(lock), std::to_string(::getpid()) + " 1 0\n");
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        // Taking the lock must narrow the 0666 set above, since the mode given when opening a file
        // has no effect on one that already exists.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // The daemon's view: the lock is held.
        orvell_platform::UniqueFd other(::open(lock.c_str(), O_RDONLY));
        // flock locks belong to the open file and not to the process, so a second open in this
        // same process conflicts just as the daemon's would.
        EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
        auto second = ss::take_sleep_lock(d.path);
        ASSERT_FALSE(second);
        // The second attempt fails at once with the system's own code instead of waiting for the
        // first to finish.
        EXPECT_EQ(second.error().os_code, EWOULDBLOCK);
    }
    EXPECT_EQ(slurp(lock), "") << "truncated after the sleep, the file itself stays";
    EXPECT_TRUE(fs::exists(lock));

    // The link needs the name free, because the lock file is left in place after a release.
    fs::remove(lock);
    const fs::path target = d / "elsewhere";
    orvell_testing::spill(target, "keep me");
    fs::create_symlink(target, lock);
    auto linked = ss::take_sleep_lock(d.path);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().os_code, ELOOP);
    // The refusal must come before any truncation or write; otherwise the file behind the link
    // would have lost its text.
    EXPECT_EQ(slurp(target), "keep me");
}

TEST(SleepDue, OnlyACountedTimerThatRanOut) {
    struct Case {
        std::optional<std::uint64_t> before, after;
        bool cable;
        std::optional<std::uint64_t> counted;
        bool due;
    };
    // The timer is due once the time between the two readings reaches the counted seconds: 160 -
    // 100 = 60 is enough, 159 - 100 = 59 is not. A cable, an uncounted timer or a missing reading
    // each rule it out. The last case has the clock going backwards: 100 - 500 in unsigned numbers
    // would wrap to a huge value and pass for more than 1 second.
    for (const Case& c : {
             Case{100, 160, false, 60, true},
             Case{100, 159, false, 60, false},
             Case{100, 500, true, 60, false},
             Case{100, 500, false, std::nullopt, false},
             Case{std::nullopt, 500, false, 60, false},
             Case{100, std::nullopt, false, 60, false},
             Case{500, 100, false, 1, false},
         }) {
        EXPECT_EQ(ss::wake_was_due(c.before, c.after, c.cable, c.counted), c.due);
    }
}

TEST(SuspendStats, OnlyAFreezerRefusalWithEbusyIsRetried) {
    orvell_testing::TempDir d;
    for (auto [name, value] : {std::pair{"success", "7"}, {"fail", "2"}, {"failed_freeze", "1"}})
        orvell_testing::spill(d / name, std::string(value) + "\n");
    const auto before = ss::read_suspend_stats(d.path);
    ASSERT_TRUE(before);
    // The fields stand in the order success, fail, failed_freeze.
    EXPECT_EQ(*before, (ss::SuspendStats{7, 2, 1}));
    // The pattern of one refusal by the freezer: success stays at 7, while fail goes from 2 to 3
    // and failed_freeze from 1 to 2.
    const ss::SuspendStats after{7, 3, 2};
    // The step and the error number are compared after trimming, as kernel files end with a
    // newline. On Linux 16 is EBUSY.
    EXPECT_TRUE(ss::freezer_refused_busy(before, after, "freeze\n", " -16"));
    EXPECT_FALSE(ss::freezer_refused_busy(before, after, "freeze", "-11"));
    EXPECT_FALSE(ss::freezer_refused_busy(before, after, "suspend", "-16"));
    // Success rose from 7 to 8, so the device did sleep in between and the failure cannot be
    // pinned on this attempt.
    EXPECT_FALSE(ss::freezer_refused_busy(before, ss::SuspendStats{8, 3, 2}, "freeze", "-16"));
    // Fail rose by two, from 2 to 4, so more than the one freezer refusal happened.
    EXPECT_FALSE(ss::freezer_refused_busy(before, ss::SuspendStats{7, 4, 2}, "freeze", "-16"));
    EXPECT_FALSE(ss::freezer_refused_busy(std::nullopt, after, "freeze", "-16"));
    // One unreadable counter makes the whole reading void, whereas the text reader gives "-" for a
    // missing file.
    fs::remove(d / "fail");
    EXPECT_EQ(ss::read_suspend_stats(d.path), std::nullopt);
    EXPECT_EQ(ss::read_sys_text(d / "fail"), "-");
    EXPECT_EQ(ss::read_sys_text(d / "success"), "7");
}

// Restart and power-off against a systemctl that records what it is asked.
class PowerActions : public testing::Test {
protected:
    void SetUp() override {
        // The exit status comes from the environment at each run, so a test can make systemctl
        // refuse without writing the script again.
        systemctl = path.add("systemctl", "exit ${SYSTEMCTL_STATUS:-0}");
        // A fatal failure in SetUp keeps the test body from running, so a wrong path lookup cannot
        // restart the machine the tests run on.
        ASSERT_EQ(path.resolves("systemctl"), systemctl) << "the real systemctl must never run here";
        fs::create_directories(d / "root/run");
    }
    // Must stay declared before path, whose initializer uses this folder; members are built in the
    // order they are declared.
    orvell_testing::TempDir d;
    standins::OnPath path{d / "standins"};
    fs::path systemctl;
};

TEST_F(PowerActions, RestartAndPowerOffDrawTheFaceThenAskSystemctl) {
    struct Case {
        bool restart;
        const char* status;
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c :
         {Case{true, "0", {"--no-block", "reboot"}, ""}, Case{false, "0", {"--no-block", "poweroff"}, ""},
          Case{true, "1", {"--no-block", "reboot"}, "The system refused the restart request"},
          Case{false, "4", {"--no-block", "poweroff"}, "The system refused the shutdown request"}}) {
        SCOPED_TRACE(c.args.back() + " " + c.status);
        // The record of calls grows from run to run, so it is removed to leave just this case's
        // call for the comparison below.
        fs::remove(path.folder / "systemctl.args");
        orvell_testing::ScopedEnv status("SYSTEMCTL_STATUS", c.status);
        auto panel = memory_panel();
        const auto rm2 = profile(RemarkableGeneration::Remarkable2);
        auto r = c.restart ? ss::reboot(panel, d / "root", rm2) : ss::power_off(panel, d / "root", rm2);
        EXPECT_EQ(r ? std::string() : r.error().message, c.error);
        // A refusal is not tried again: the cases with status 1 and 4 also show a single call.
        EXPECT_EQ(path.runs("systemctl"), std::vector<std::vector<std::string>>{c.args});
        ASSERT_EQ(panel.framebuffer.sent().size(), 1u) << "one full update of the face";
        EXPECT_EQ(panel.framebuffer.sent()[0].mode, 1u);
    }
}

TEST_F(PowerActions, NothingIsAskedOnAKoboOrWhenThePanelWillNotPark) {
    auto panel = memory_panel();
    // The profile is checked first: the panel gets no update, so the face does not announce a
    // restart that will not come.
    auto r = ss::reboot(panel, d / "root", profile(RemarkableGeneration::None));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unexpected device");
    EXPECT_TRUE(panel.framebuffer.sent().empty());

    // The Paper Pure's bridge that fails to quit.
    orvell_testing::ScopedEnv bridge("ORVELL_VENDOR_BRIDGE",
                                     (fs::path(ORVELL_TESTDATA) / "panel-bridge/fake-panel-bridge").c_str());
    orvell_testing::ScopedEnv mode("FAKE_BRIDGE_MODE", "exit3");
    velmar_ui::fb::OwnerPlaces places;
    places.socket = d / "display.sock";
    auto pure = velmar_ui::fb::open_session_panel(*profile(RemarkableGeneration::PaperPure), places);
    ASSERT_TRUE(pure) << pure.error().message;
    auto off = ss::power_off(*pure, d / "root", profile(RemarkableGeneration::PaperPure));
    ASSERT_FALSE(off);
    // The error from parking the panel stops the power-off before systemctl is reached.
    EXPECT_TRUE(path.runs("systemctl").empty());
}

// The session's panel as a client of a display owner in memory.
orvell_platform::Result<velmar_ui::fb::SessionPanel> owner_panel(const fs::path& socket) {
    // The size matches the one the expected faces are resampled to, which allows a comparison
    // pixel by pixel.
    auto client = velmar_ui::display::Client::connect(socket, 1404, 1872);
    if (!client) return std::unexpected(client.error());
    return velmar_ui::fb::SessionPanel{velmar_ui::fb::Framebuffer::over_client(std::move(*client)), nullptr, nullptr};
}

// The faces as a display owner's glass shows them.
TEST(SleepFace, TheFaceOfEachModeReachesTheGlass) {
    orvell_testing::TempDir d;
    auto owner = velmar_ui::display::TestOwner::start(d / "display.sock");
    ASSERT_TRUE(owner) << owner.error().message;
    auto panel = owner_panel(d / "display.sock");
    ASSERT_TRUE(panel) << panel.error().message;
    orvell_testing::put(d / "root/data/face.conf", "");
    std::vector<std::vector<std::uint8_t>> glasses;
    for (auto [mode, state] : {std::pair{ss::Mode::Sleeping, velmar_ui::face::State::Sleeping},
                               {ss::Mode::PoweredOff, velmar_ui::face::State::PoweredOff}}) {
        auto r = ss::show_sleep_screen(*panel, d / "root", mode, profile(RemarkableGeneration::Remarkable2));
        ASSERT_TRUE(r) << r.error().message;
        // The owner counts updates from its start, so the first face waits for 1 and the second
        // for 2. Reading the glass before that could return the previous picture.
        ASSERT_TRUE((*owner)->wait_for_updates(glasses.size() + 1, std::chrono::seconds(5)));
        const auto glass = (*owner)->grey();
        // Apart from the state the scene keeps its defaults, which fits the empty face.conf
        // written above.
        velmar_ui::face::Scene scene;
        scene.state = state;
        const auto want = orvell_formats::face::resample(velmar_ui::face::compose(scene), 1404, 1872);
        ASSERT_EQ(glass.size(), want.pixels.size());
        std::size_t off = 0, ink = 0;
        for (std::size_t i = 0; i < glass.size(); ++i) {
            // Grey levels up to 8 apart count as equal; a larger gap is a wrong pixel.
            if (std::abs(int(glass[i]) - int(want.pixels[i])) > 8) ++off;
            if (glass[i] < 128) ++ink;
        }
        EXPECT_EQ(off, 0u) << "pixels that differ from the composed face";
        // Guards against a blank result, which would match if the composed face were blank too.
        EXPECT_GT(ink, 1000u);
        glasses.push_back(glass);
        ASSERT_TRUE((*owner)->write_png(d / "face.png"));
    }
    EXPECT_NE(glasses[0], glasses[1]) << "the state word differs";
}

// The face takes the Sleep appearance choices from the home.conf the
// session's pages write: the preferences folder the session was given, or
// the install root's "preferences" when it was given none. A choice saved
// in the other place is not this session's.
TEST(SleepFace, TheChoicesComeFromTheHomeConfTheSessionWrites) {
    orvell_testing::TempDir d;
    // Named before the owner's thread starts (a variable added beside it
    // may move the environment under it); taken away for the last case.
    orvell_testing::ScopedEnv prefs("VELMAR_PREFS_DIR", (d / "prefs").c_str());
    auto owner = velmar_ui::display::TestOwner::start(d / "display.sock");
    ASSERT_TRUE(owner) << owner.error().message;
    auto panel = owner_panel(d / "display.sock");
    ASSERT_TRUE(panel) << panel.error().message;
    orvell_testing::put(d / "root/data/face.conf", "");
    const auto composed = [](bool without_text) {
        velmar_ui::face::Scene scene;
        scene.state = velmar_ui::face::State::Sleeping;
        scene.sleep_without_text = without_text;
        return orvell_formats::face::resample(velmar_ui::face::compose(scene), 1404, 1872).pixels;
    };
    // Draws the face and compares the glass with want. The updates argument is the total since the
    // owner started, not the number for this call, so successive calls have to pass 1, 2, 3.
    const auto face_is = [&](const std::vector<std::uint8_t>& want, std::size_t updates) {
        auto r =
            ss::show_sleep_screen(*panel, d / "root", ss::Mode::Sleeping, profile(RemarkableGeneration::Remarkable2));
        EXPECT_TRUE(r) << r.error().message;
        EXPECT_TRUE((*owner)->wait_for_updates(updates, std::chrono::seconds(5)));
        const auto glass = (*owner)->grey();
        std::size_t off = 0;
        // The loop stops at the shorter of the two images; a difference in size is then caught by
        // the return value.
        for (std::size_t i = 0; i < glass.size() && i < want.size(); ++i)
            if (std::abs(int(glass[i]) - int(want[i])) > 8) ++off;
        return glass.size() == want.size() && off == 0;
    };
    const std::string bare = "sleep-without-text=on\n";
    {
        // Given a folder: its home.conf, not the root's.
        orvell_testing::put(d / "prefs/home.conf", bare);
        EXPECT_TRUE(face_is(composed(true), 1)) << "the choice in VELMAR_PREFS_DIR did not reach the face";
        fs::remove(d / "prefs/home.conf");
        // The same choice now lies in the root's folder alone, and the face must show its text
        // again: with the variable set there is no fallback to the root.
        orvell_testing::put(d / "root/preferences/home.conf", bare);
        EXPECT_TRUE(face_is(composed(false), 2)) << "the root's home.conf is not the one this session writes";
    }
    {
        // Given none: the root's.
        ::unsetenv("VELMAR_PREFS_DIR");
        // The root's file is still there from the step before. The same panel now shows the other
        // face, so the place of the choices is looked up anew on each draw.
        EXPECT_TRUE(face_is(composed(true), 3)) << "the root's home.conf did not reach the face";
    }
}

}  // namespace
