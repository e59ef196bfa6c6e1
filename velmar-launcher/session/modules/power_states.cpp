/*
 * Carries the session through a sleep, a restart or a power-off: a full-screen face is painted and
 * waited for, the panel's back end is parked, and systemctl is then asked to act. In a sleep,
 * suspend() first takes the lock file, draws the face and arms the clock, and only then parks the
 * panel. From the parking on, errors are collected instead of returned at once, so that the panel
 * is resumed whatever went wrong. system_suspend() makes the request itself, with extra checks and
 * one retry on profiles marked for it. Power key, cable and stop flag are polled in turn, on the
 * calling thread.
 */
#include "modules/power_states.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "machinery/places.h"
#include "machinery/powerd_status.h"
#include "machinery/stop_flag.h"
#include "machinery/wake_alarm.h"
#include "modules/sharing.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/services/face.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/services/sleepimages_pictures.h"

namespace velmar_launcher::modules::power_states {

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
namespace input = orvell_platform_linux::input;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("slate-session: " + line); }

// systemctl with the session's own standard streams, waited for.
Result<int> systemctl(std::vector<std::string> args) {
    child::Command plan;
    plan.argv = {"systemctl"};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.out = child::Stream::Inherit;
    plan.err = child::Stream::Inherit;
    auto done = child::run(plan);
    if (!done) {
        const Error& e = done.error();
        return std::unexpected(e.os_code != 0 ? Error::from_errno(e.os_code) : e);
    }
    return done->signal != 0 ? -1 : done->status;
}

// Spreads one grey level over the 5, 6 and 5 bits of red, green and blue by dropping low bits.
// Grey 200 gives 25, 50 and 25, so 51200 + 1600 + 25 = 52825 (0xCE59).
std::uint16_t rgb565_of(std::uint8_t g) {
    return static_cast<std::uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
}

velmar_ui::face::State state_of(Mode mode) {
    switch (mode) {
        case Mode::PoweredOff:
            return velmar_ui::face::State::PoweredOff;
        case Mode::Restarting:
            return velmar_ui::face::State::Restarting;
        default:
            return velmar_ui::face::State::Sleeping;
    }
}

// The face has to come first, since a parked back end can no longer draw it. If drawing fails, the
// panel is left unparked and the caller's request is not made.
Status face_then_park(velmar_ui::fb::SessionPanel& panel, const fs::path& root, Mode mode,
                      const orvell_platform::DeviceProfile* profile) {
    if (auto r = show_sleep_screen(panel, root, mode, profile); !r) return r;
    return quiesce_panel(panel);
}

}  // namespace

// The profile's cable quirk is decided before its charger supply, so a supply named on a profile
// with CableSense::None is ignored.
std::optional<fs::path> charger_file(const orvell_platform::DeviceProfile* profile) {
    if (!profile) return std::nullopt;
    if (profile->quirks.cable == orvell_platform::CableSense::UsbController)
        return fs::path("/sys/class/udc/ci_hdrc.0/state");
    if (profile->quirks.cable == orvell_platform::CableSense::None) return std::nullopt;
    if (profile->charger_supply)
        return fs::path("/sys/class/power_supply") / std::string(*profile->charger_supply) / "online";
    return std::nullopt;
}

// No file, an unreadable one or any other word counts as no cable, so a failed read lets a sleep
// go ahead rather than hold it on the charger.
bool usb_gadget_state(const std::optional<fs::path>& file) {
    if (!file) return false;
    auto text = orvell_platform::files::read_whole(*file, 4096);
    if (!text) return false;
    const std::string_view s = orvell_platform::text::trim(*text);
    return s == "1" || s == "powered" || s == "default" || s == "addressed" || s == "configured" || s == "suspended";
}

SleepLock::~SleepLock() {
    if (fd_) release_sleep_lock(*this);
}

// Fails at once, without waiting, when another open of the file holds the flock. The order
// matters: the file is changed only after the flock is won, so a loser cannot wipe the holder's
// line.
Result<SleepLock> take_sleep_lock(const fs::path& root) {
    const fs::path path = root / "run/power-sleep.lock";
    // Private and never through a link: the lock sits in a folder other
    // programs of the tree can write to.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return orvell_platform::fail_errno(errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return orvell_platform::fail_errno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return orvell_platform::fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return orvell_platform::fail_errno(EINVAL);
    // The mode given to open() applies only to a file it creates; one left from earlier keeps its
    // own mode until it is set here.
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return orvell_platform::fail_errno(errno);
    // A holder that died loses its flock but leaves its line behind. Emptying the file first keeps
    // the tail of a longer old line from surviving after the new one.
    if (::ftruncate(fd.get(), 0) != 0) return orvell_platform::fail_errno(errno);
    const std::string line = std::to_string(::getpid()) + " 1 0\n";
    // A short write need not set errno, so EIO stands in when it is 0.
    if (::pwrite(fd.get(), line.data(), line.size(), 0) != static_cast<ssize_t>(line.size()))
        return orvell_platform::fail_errno(errno ? errno : EIO);
    return SleepLock(std::move(fd));
}

// Empties the file while the flock is still held; done after the unlock, it could erase the line
// of the next holder. A second call finds no descriptor and does nothing, which is what lets the
// destructor follow an explicit release.
void release_sleep_lock(SleepLock& lock) {
    UniqueFd& fd = lock.handle();
    if (!fd) return;
    if (::ftruncate(fd.get(), 0) != 0) say("sleep lock cleanup failed: " + orvell_platform::os_error_text(errno));
    if (::flock(fd.get(), LOCK_UN) != 0) say("sleep lock release failed: " + orvell_platform::os_error_text(errno));
    fd.reset();
}

Status watch_power_key(KeyReader& keys) {
    if (keys.input) return {};
    auto opened = input::Input::open_watching(input::InputKind::PowerKey);
    if (!opened) return std::unexpected(opened.error());
    keys.input = std::move(*opened);
    return {};
}

// Looks at events already queued before waiting, so an earlier press is answered without delay.
// Other input may end the wait early and gives false. The loops below have no sleep of their own:
// this wait of up to 1000 ms paces them, and so bounds how late they notice the cable or the stop
// flag.
Result<bool> poll_power_key(KeyReader& keys) {
    if (auto watched = watch_power_key(keys); !watched) return std::unexpected(watched.error());
    auto has_power = [](const std::vector<input::Event>& events) {
        for (const auto& e : events)
            if (e.kind == input::EventKind::Power) return true;
        return false;
    };
    if (has_power(keys.input->poll())) return true;
    keys.input->wait({}, 1000);
    return has_power(keys.input->poll());
}

Status show_sleep_screen(velmar_ui::fb::SessionPanel& panel, const fs::path& root, Mode mode,
                         const orvell_platform::DeviceProfile* profile) {
    if (!orvell_platform::capabilities_of(profile).pen)
        return orvell_platform::fail(Error::unsupported("Unexpected device"));
    // Shares that will not stop are logged and do not hold up the sleep, restart or power-off.
    if (auto stopped = sharing::stop_all(root); !stopped)
        say("the shares would not stop (" + stopped.error().text() + "); going on without them");

    // The home.conf the session's pages write, wherever that is.
    std::string home;
    if (const auto path = machinery::home_store(root).path())
        home = orvell_platform::files::read_whole(*path, 1 << 20).value_or(std::string());
    const orvell_records::prefs::HomePrefs prefs = orvell_records::prefs::HomePrefs::parse(home);
    velmar_ui::face::Scene scene;
    // Without a loadable book the scene keeps its default facts and cover, and a face is still
    // drawn.
    if (auto book = velmar_ui::face::load(root / "data", root / "cache")) {
        scene.facts = book->facts;
        scene.cover = book->cover;
    }
    // The sleep picture replaces the book's cover only once it has been imported, read (up to 64
    // MiB) and decoded. A failure at any of these steps leaves the cover chosen above.
    if (prefs.sleep_images) {
        if (auto link = velmar_ui::sleepimages::import(root / "sleep", true)) {
            auto bytes = orvell_platform::files::read_whole(*link, 64u << 20);
            if (bytes) {
                if (auto picture = orvell_formats::face::read_pgm(*bytes)) scene.cover = std::move(*picture);
            }
        }
    }
    scene.covers_full_screen = prefs.covers_full_screen;
    scene.sleep_without_text = prefs.sleep_without_text;
    scene.state = state_of(mode);
    const orvell_formats::face::Grey canvas = velmar_ui::face::compose(scene);

    velmar_ui::fb::Framebuffer& fb = panel.framebuffer;
    const auto size = fb.logical_size();
    // The face is composed at its own size and then scaled to the panel's logical size, so the
    // frame below has one pixel for each panel pixel.
    const orvell_formats::face::Grey face = orvell_formats::face::resample(canvas, size.x, size.y);
    std::vector<std::uint16_t> frame(face.pixels.size());
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = rgb565_of(face.pixels[i]);
    const auto marker = fb.paint({velmar_ui::fb::kWaveformAuto, 1, false},
                                 [&](velmar_ui::fb::Paint& p) { p.frame(frame.data(), frame.size(), face.width); });
    if (!marker) return orvell_platform::fail(Error::other("Could not draw sleep screen"));
    // Waiting here lets the callers park the back end right after this returns without cutting the
    // update short.
    return fb.wait_for_update(*marker);
}

// The bridge is tried before the timing controller. resume_panel() has to test them in the same
// order, so that what is parked here is what comes back there.
Status quiesce_panel(velmar_ui::fb::SessionPanel& panel) {
    if (panel.bridge) return panel.bridge->quit();
    if (panel.swtcon) return panel.swtcon->quiesce();
    return {};
}

Status resume_panel(velmar_ui::fb::SessionPanel& panel) {
    if (panel.bridge) return panel.bridge->start();
    if (panel.swtcon) return panel.swtcon->resume(false);
    return {};
}

// With readings of 1000 and 1600, a count of 600 was due and a count of 601 was not. The check for
// a clock running backwards comes before the subtraction, which would otherwise wrap to a huge
// unsigned number and pass as due.
bool wake_was_due(std::optional<std::uint64_t> before, std::optional<std::uint64_t> after, bool cable_at_first_look,
                  std::optional<std::uint64_t> counted_seconds) {
    if (!before || !after || cable_at_first_look || !counted_seconds) return false;
    if (*after < *before) return false;
    return *after - *before >= *counted_seconds;
}

// Returns an error when any step fails, an empty Woke when the sleep was called off, and otherwise
// a Woke that says whether the counted timer had run out. Failures up to the arming of the alarm
// return directly, because the panel is not parked yet.
Result<machinery::Woke> suspend(velmar_ui::fb::SessionPanel& panel, const fs::path& root,
                                std::optional<std::uint32_t> wake_seconds, bool sleep_off,
                                const orvell_platform::DeviceProfile* profile) {
    auto lock = take_sleep_lock(root);
    if (!lock) return std::unexpected(lock.error());
    // Released last, after the key readers and the alarm record below.
    SleepLock held = std::move(*lock);
    if (auto r = show_sleep_screen(panel, root, Mode::Sleeping, profile); !r) return std::unexpected(r.error());

    const auto charger = charger_file(profile);
    // This first look is kept for the end: a cable seen now leaves the daemon's deadline out of
    // the alarm and stops the wake from counting as due.
    const bool cable_at_first_look = usb_gadget_state(charger);
    std::optional<std::uint64_t> deadline;
    if (!cable_at_first_look) deadline = machinery::powerd_deadline(root);
    // An unreadable boot clock does not prevent the sleep; the wake then simply does not count as
    // due.
    std::optional<std::uint64_t> before;
    if (auto b = machinery::boot_clock()) before = *b;

    // The nearer of the requested wake and the daemon's deadline is armed; with neither, no alarm
    // is set and only something else can wake the device.
    std::optional<std::uint64_t> alarm_seconds;
    if (wake_seconds && deadline)
        alarm_seconds = std::min<std::uint64_t>(*wake_seconds, *deadline);
    else if (wake_seconds)
        alarm_seconds = *wake_seconds;
    else
        alarm_seconds = deadline;
    // The time that makes a wake due can differ from the time armed. With a wake in 600 seconds
    // and a deadline in 900, the alarm is set for 600; a plain sleep counts 900, so waking at 600
    // is not due, while a sleep-off counts 600 and is.
    const std::optional<std::uint64_t> counted = sleep_off ? alarm_seconds : deadline;

    KeyReader charger_keys, suspend_keys;
    machinery::WakeAlarm alarm;
    if (alarm_seconds) {
        // The deadline is a 64-bit number, so it is capped before the cast; otherwise 4294967297
        // would turn into 1 second.
        auto armed = machinery::arm_wake_alarm_in(
            machinery::kRtcFolder, static_cast<std::uint32_t>(std::min<std::uint64_t>(*alarm_seconds, UINT32_MAX)),
            profile);
        if (!armed) return std::unexpected(armed.error());
        alarm = std::move(*armed);
    }

    // From here to resume_panel() nothing may return early, or the panel would stay parked. The
    // first error is kept here and reported after the resume.
    std::optional<Error> sleep_error;
    bool slept = false;
    if (auto parked = quiesce_panel(panel); !parked) {
        sleep_error = parked.error();
    } else {
        bool done = false;
        // The cable is read again, since it may have gone in or out while the face was being
        // drawn.
        bool on_cable = usb_gadget_state(charger);
        if (on_cable) {
            // The key is watched before the line says the face waits for it:
            // a press from then on ends the wait.
            if (auto watched = watch_power_key(charger_keys); !watched) {
                sleep_error = watched.error();
                on_cable = false;
            }
        }
        if (on_cable) {
            say("the charger is online, so the kernel is not asked to suspend; the sleep face stays on the glass "
                "until the power key or the cable");
            // A stop or a key press sets done and so skips the suspend; a pulled cable leaves the
            // loop with done still false and goes on to it. A key reader that fails ends the wait
            // with an error.
            while (true) {
                if (machinery::stop_flag().load()) {
                    say("a stop arrived during the wait on the charger");
                    done = true;
                    break;
                }
                auto key = poll_power_key(charger_keys);
                if (!key) {
                    sleep_error = key.error();
                    break;
                }
                if (*key) {
                    say("the power key ended the wait on the charger");
                    done = true;
                    break;
                }
                if (!usb_gadget_state(charger)) {
                    say("the cable came out, so the kernel is asked to suspend now");
                    break;
                }
            }
        }
        // When this is skipped, an armed alarm is cleared by the WakeAlarm destructor as the
        // function ends.
        if (!done && !sleep_error) {
            auto asked = system_suspend(profile, charger, suspend_keys);
            if (!asked) sleep_error = asked.error();
            // An armed value of 0 means an earlier alarm was kept, so there is nothing of this
            // sleep's to clear. A failed clean-up makes the whole sleep an error, even if the
            // device slept, unless an error is already recorded.
            if (alarm.armed != 0) {
                if (auto r = machinery::disarm_wake_alarm(alarm); !r && !sleep_error) sleep_error = r.error();
            }
            if (asked && *asked == Suspended::Failed && !sleep_error)
                sleep_error = Error::other("The stock suspend service failed");
            slept = asked && *asked == Suspended::Slept;
        }
    }

    // Runs even when parking failed. If both the sleep and the resume fail, the caller gets the
    // sleep's error and the panel's is only logged.
    auto back = resume_panel(panel);
    if (sleep_error && !back)
        say("the panel would not come back either: " + back.error().text() + " (after " + sleep_error->text() + ")");
    if (sleep_error) return std::unexpected(std::move(*sleep_error));
    if (!back) return std::unexpected(back.error());

    // A sleep that never happened woke for no timer.
    if (!slept) return machinery::Woke{};
    std::optional<std::uint64_t> after;
    if (auto a = machinery::boot_clock()) after = *a;
    return machinery::Woke{true, wake_was_due(before, after, cable_at_first_look, counted)};
}

// With --no-block systemctl returns once the job is queued, so success means the restart was
// accepted, not that it has happened. The panel is left parked on return.
Status reboot(velmar_ui::fb::SessionPanel& panel, const fs::path& root, const orvell_platform::DeviceProfile* profile) {
    if (auto r = face_then_park(panel, root, Mode::Restarting, profile); !r) return r;
    auto status = systemctl({"--no-block", "reboot"});
    if (!status) return std::unexpected(status.error());
    if (*status != 0) return orvell_platform::fail(Error::other("The system refused the restart request"));
    return {};
}

// Follows the same steps as reboot(), with the powered-off face; here too success only means the
// job was queued.
Status power_off(velmar_ui::fb::SessionPanel& panel, const fs::path& root,
                 const orvell_platform::DeviceProfile* profile) {
    if (auto r = face_then_park(panel, root, Mode::PoweredOff, profile); !r) return r;
    auto status = systemctl({"--no-block", "poweroff"});
    if (!status) return std::unexpected(status.error());
    if (*status != 0) return orvell_platform::fail(Error::other("The system refused the shutdown request"));
    return {};
}

// All three counters or none: a file that cannot be read gives "-", which is not a number, and the
// whole reading is dropped.
std::optional<SuspendStats> read_suspend_stats(const fs::path& folder) {
    SuspendStats s;
    for (auto [name, cell] :
         {std::pair{"success", &s.success}, std::pair{"fail", &s.fail}, std::pair{"failed_freeze", &s.failed_freeze}}) {
        auto n = orvell_platform::number::parse_unsigned<std::uint64_t>(read_sys_text(folder / name));
        if (!n) return std::nullopt;
        *cell = *n;
    }
    return s;
}

// The counters tie the failure to this one attempt. Going from success 4, fail 1, failed_freeze 0
// to 4, 2, 1 with step "freeze" and error "-16" (EBUSY) matches; a raised success count or a
// second failure in between does not. A missing reading gives false, and so no retry.
bool freezer_refused_busy(const std::optional<SuspendStats>& before, const std::optional<SuspendStats>& after,
                          std::string_view step, std::string_view err) {
    if (!before || !after) return false;
    return after->success == before->success && after->fail == before->fail + 1 &&
           after->failed_freeze == before->failed_freeze + 1 && orvell_platform::text::trim(step) == "freeze" &&
           orvell_platform::text::trim(err) == "-16";
}

// Despite its name this also makes the first and only request on profiles without the guarded
// suspend.
Result<bool> retry_system_suspend() {
    auto status = systemctl({"start", "systemd-suspend.service"});
    if (!status) return std::unexpected(status.error());
    return *status == 0;
}

Result<Suspended> system_suspend(const orvell_platform::DeviceProfile* profile, const std::optional<fs::path>& charger,
                                 KeyReader& keys, const SteadyNow& now) {
    auto once = []() -> Result<Suspended> {
        auto slept = retry_system_suspend();
        if (!slept) return std::unexpected(slept.error());
        return *slept ? Suspended::Slept : Suspended::Failed;
    };
    const bool guarded = profile && profile->quirks.guarded_suspend;
    // Without the guard, the charger, the keys and the clock are not looked at.
    if (!guarded) return once();

    // The two instant checks come before the key poll, which can take a second.
    if (usb_gadget_state(charger) || machinery::stop_flag().load()) return Suspended::NotAsked;
    auto key = poll_power_key(keys);
    if (!key) return std::unexpected(key.error());
    if (*key) return Suspended::NotAsked;
    const fs::path stats_folder = "/sys/power/suspend_stats";
    // Read right before the request, so that the difference afterwards covers as little else as
    // possible.
    const auto before = read_suspend_stats(stats_folder);
    auto status = systemctl({"start", "systemd-suspend.service"});
    if (!status) return std::unexpected(status.error());
    if (*status == 0) return Suspended::Slept;
    const auto after = read_suspend_stats(stats_folder);
    const std::string step = read_sys_text(stats_folder / "last_failed_step");
    const std::string err = read_sys_text(stats_folder / "last_failed_errno");
    if (!freezer_refused_busy(before, after, step == "-" ? "" : step, err == "-" ? "" : err)) return Suspended::Failed;

    say("freezer refused suspend with EBUSY before sleeping; one guarded retry after the stock resume hold");
    const auto until = now() + kRetryHold;
    // Each turn polls the key for up to a second, so the hold can run slightly past its end. A
    // cancel is not an error: suspend() then returns an empty Woke.
    while (now() < until) {
        bool cancel = usb_gadget_state(charger) || machinery::stop_flag().load();
        if (!cancel) {
            auto pressed = poll_power_key(keys);
            if (!pressed) return std::unexpected(pressed.error());
            cancel = *pressed;
        }
        if (cancel) {
            say("the power key or cable cancelled the suspend retry");
            return Suspended::NotAsked;
        }
    }
    // The second answer is final; another refusal comes back as Failed without a further look at
    // the counters.
    return once();
}

std::string read_sys_text(const fs::path& path) {
    auto text = orvell_platform::files::read_whole(path, 1 << 16);
    if (!text) return "-";
    return std::string(orvell_platform::text::trim(*text));
}

}  // namespace velmar_launcher::modules::power_states
