/*
 * Runs the power page's functions and its feature on temporary roots where no daemon runs, so for
 * the timers it checks the refusing side: the texts, the notes and a settings file left untouched.
 * The earlier tests call the free functions on a bare view; the last goes through Feature::wire
 * and a session screen and reads the results from the window's model. The battery marker is
 * written by hand into the root's run folder, in the daemon's place.
 */
#include "orvell_platform_linux/input.h"

#include "features/power/power.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
namespace pw = velmar_launcher::features::power;

TEST(PowerPage, ADaemonThatIsNotRunningShowsNotEnabledAndRefusesChoices) {
    orvell_testing::TempDir d;
    orvell_testing::put(d / "preferences/power.conf", "idle_minutes=10\n");
    // The pid file names a live process, but not the daemon's program.
    fs::create_directories(d / "bin");
    // The process runs from root's bin under another file name, while the exec below passes
    // "velmar-powerd" as its argv[0]. The name a process is given that way must not count, only
    // the program /proc/PID/exe names.
    fs::copy_file("/bin/sleep", d / "bin/sleep");
    const pid_t other = ::fork();
    if (other == 0) {
        ::execl((d / "bin/sleep").c_str(), "velmar-powerd", "30", nullptr);
        ::_exit(127);
    }
    orvell_testing::put(d / "run/powerd.pid", std::to_string(other) + "\n");
    pw::View view;
    // Stands for a view filled while the daemon still ran; show has to empty it.
    view.sleep_after_choices = {"stale"};
    pw::show(d.path, view);
    EXPECT_EQ(view.sleep_after_text, "Not enabled");
    EXPECT_EQ(view.power_off_after_text, "Not enabled");
    EXPECT_TRUE(view.sleep_after_choices.empty());
    EXPECT_EQ(view.sleep_after_index, -1);
    EXPECT_EQ(view.power_note,
              "Automatic power management is not running. Use Sleep or Power off here until it is available again.");
    pw::on_power_off_after_chosen(d.path, view, "2 hours");
    EXPECT_EQ(view.power_note, "Could not update the timer: Automatic power management is not running");
    // The daemon is checked before the file is opened, so a refused choice changes nothing in it.
    EXPECT_EQ(orvell_testing::slurp(d / "preferences/power.conf"), "idle_minutes=10\n");
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);

    // All of these fail before /proc is consulted: "" and "+" are empty once the sign is dropped,
    // "0" and "-4" parse but are below 1, and "12x" leaves a character unread.
    for (const char* text : {"", "0", "-4", "12x", "+"}) {
        orvell_testing::put(d / "run/powerd.pid", text);
        EXPECT_EQ(pw::powerd_pid(d.path), std::nullopt) << text;
    }
}

TEST(PowerPage, AnyLowBatteryMarkerRaisesTheSameWarning) {
    orvell_testing::TempDir d;
    fs::create_directories(d / "run");
    pw::View view;
    pw::check_low_battery(d.path, view);
    EXPECT_EQ(view.low_battery_warning, "");
    // A number, other text and an empty file count alike; only the marker's removal, below, takes
    // the warning back.
    for (const char* marker : {"17", "garbage\n", ""}) {
        orvell_testing::spill(d / "run/velmar-low-battery", marker);
        pw::check_low_battery(d.path, view);
        EXPECT_EQ(view.low_battery_warning, "The battery is low. Charge the device soon.") << marker;
    }
    fs::remove(d / "run/velmar-low-battery");
    pw::check_low_battery(d.path, view);
    EXPECT_EQ(view.low_battery_warning, "");
}

// The feature on the session's window: the 15-second poll writes the timers
// and the battery's warning but leaves a list the user opened open; a timer
// chosen closes it, and the refusal shows as the page's note.
TEST(PowerPage, ThePollLeavesAnOpenListAloneAndAChoiceClosesIt) {
    orvell_testing::TempDir d;
    orvell_testing::put(d / "preferences/power.conf", "idle_minutes=10\n");
    fs::create_directories(d / "run");
    session_test::SessionScreen screen;
    const auto& w = screen.window();
    const auto power = pw::Feature::wire(w, d.path);
    const auto q = [](const QString& s) { return s.toStdString(); };
    EXPECT_EQ(q(w.model()->get_sleep_after_text()), "Not enabled");
    EXPECT_EQ(q(w.model()->get_low_battery_warning()), "");

    w.set_current_page(QStringLiteral("power"));
    w.set_power_open_choice(QStringLiteral("sleep"));
    // Written after wire, which found no marker, so the warning expected below can come only from
    // poll's own read.
    orvell_testing::spill(d / "run/velmar-low-battery", "12");
    power->poll();
    EXPECT_EQ(q(w.model()->get_power_open_choice()), "sleep");
    EXPECT_EQ(q(w.model()->get_low_battery_warning()), "The battery is low. Charge the device soon.");
    EXPECT_EQ(q(w.model()->get_power_note()),
              "Automatic power management is not running. Use Sleep or Power off here until it is available again.");

    // Goes through the window's callback to Feature::choose. The label matches the file's 10
    // minutes, yet the choice is refused, because the daemon is looked for before the label is
    // parsed; the list closes all the same.
    w.invoke_sleep_after_chosen(QStringLiteral("10 minutes"));
    EXPECT_EQ(q(w.model()->get_power_open_choice()), "");
    EXPECT_EQ(q(w.model()->get_power_note()), "Could not update the timer: Automatic power management is not running");
    EXPECT_EQ(q(w.model()->get_current_page()), "power");
    EXPECT_EQ(orvell_testing::slurp(d / "preferences/power.conf"), "idle_minutes=10\n");
}

}  // namespace
