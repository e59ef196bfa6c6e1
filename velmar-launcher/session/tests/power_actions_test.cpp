// The loop's power actions and openings on a session in this process:
// power-off and restart through a systemctl stand-in, accepted and refused;
// sleeps that waited for a job, happened or failed, each answered on the
// power socket; the PIN gate after a wake; books opened in a stand-in
// reader and apps in stand-in programs, with the notices of each outcome;
// the built-in terminal; the file manager's request to open a book; and a
// power-off asked for while the reader was in front.
#include "power_actions_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "modules/clock_jobs.h"
#include "machinery/jobs.h"
#include "features/updates/ota.h"
#include "window/theme.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace mod = velmar_launcher::modules;
namespace fs = std::filesystem;
using power_actions_test::slurp;

using LoopPowerActions = power_actions_test::PowerActionsBase;

TEST_F(LoopPowerActions, AnOffRequestPowersOffWhenQuietAndIsAnsweredOk) {
    systemctl(0);
    auto a = asker();
    ASSERT_TRUE(a->send("off"));
    auto ended = ss::turn(f.session());
    ASSERT_TRUE(ended) << "an accepted power-off ends the loop";
    EXPECT_TRUE(*ended);
    EXPECT_EQ(a->answer(), "ok");
    EXPECT_EQ(tools->runs("systemctl"), (std::vector<std::vector<std::string>>{{"--no-block", "poweroff"}}));
}

TEST_F(LoopPowerActions, ARefusedPowerOffIsAnsweredErrorAndShownOnTheDeviceNotice) {
    auto a = asker();
    ASSERT_TRUE(a->send("off"));
    f.window().invoke_power_off_requested();
    turn_on();
    EXPECT_EQ(a->answer(), "error");
    EXPECT_FALSE(f.session().requests->power_off);
    EXPECT_EQ(page(), "device-notice");
    EXPECT_EQ(f.window().model()->get_device_notice_title().toStdString(), "Power off");
    EXPECT_EQ(f.window().model()->get_device_notice_detail().toStdString(),
              "Could not power off: The system refused the shutdown request\n\nThe device is still running. You "
              "can try again or use Sleep.");
    // Not asked again on the next turn.
    turn_on();
    EXPECT_EQ(tools->runs("systemctl").size(), 1u);
}

TEST_F(LoopPowerActions, RestartToStockWritesTheChoiceFirstAndTakesItBackWhenRefused) {
    auto& s = f.session();
    const fs::path choice = s.root / "preferences/next-boot";
    f.window().invoke_restart_into_stock_requested();
    turn_on();
    EXPECT_FALSE(fs::exists(choice)) << "a refused restart leaves no choice behind";
    EXPECT_FALSE(s.requests->restart);
    EXPECT_FALSE(s.requests->stock_next_boot);
    EXPECT_EQ(page(), "device-notice");
    EXPECT_EQ(f.window().model()->get_device_notice_title().toStdString(), "Restart");
    EXPECT_EQ(tools->runs("systemctl"), (std::vector<std::vector<std::string>>{{"--no-block", "reboot"}}));

    // systemctl sees the choice already in place.
    tools->add("systemctl", "cat '" + choice.string() + "' > '" + (f.root() / "seen").string() + "'\nexit 0");
    f.window().invoke_restart_into_stock_requested();
    auto ended = ss::turn(s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_EQ(slurp(f.root() / "seen"), "stock\n");
    EXPECT_EQ(slurp(choice), "stock\n");
}

TEST_F(LoopPowerActions, ASleepWaitsForAWeatherJobThenSleepsAndIsAnsweredOk) {
    auto& s = f.session();
    systemctl(0);
    using Answer = orvell_platform::Result<velmar_launcher::machinery::HelperOutput>;
    auto state = std::make_shared<velmar_launcher::machinery::detail::ChannelState<Answer>>();
    s.features.weather->state().job.emplace(
        velmar_launcher::features::weather::HelperRun{velmar_launcher::machinery::Receiver<Answer>(state), true});
    auto a = asker();
    ASSERT_TRUE(a->send("sleep"));
    turn_on();
    EXPECT_EQ(a->answer(50), std::nullopt) << "the request waits while the job runs";
    EXPECT_TRUE(tools->runs("systemctl").empty());
    EXPECT_TRUE(s.power->pending());

    // Books and apps do not wait for the weather.
    EXPECT_TRUE(ss::quiet_for_opening(s));
    EXPECT_FALSE(ss::quiet_for_power(s));

    s.features.weather->state().job.reset();
    turn_on();
    EXPECT_EQ(a->answer(), "ok");
    EXPECT_EQ(tools->runs("systemctl"), (std::vector<std::vector<std::string>>{{"start", "systemd-suspend.service"}}));
    EXPECT_EQ(moments, (std::vector<std::string>{std::string(ss::kAfterSuspend), std::string(ss::kAfterGateOnResume)}));
    EXPECT_FALSE(f.said("suspend failed"));
}

TEST_F(LoopPowerActions, AFailedSuspendIsAnsweredErrorAndStillPassesTheGate) {
    auto& s = f.session();
    auto a = asker();
    ASSERT_TRUE(a->send("sleep"));
    turn_on();
    EXPECT_EQ(a->answer(), "error");
    EXPECT_TRUE(f.said("suspend failed: The stock suspend service failed"));
    EXPECT_EQ(moments.size(), 2u);
    EXPECT_FALSE(s.power->pending());

    // The power key's flag takes the same road, with nobody to answer.
    f.take_lines();
    s.requests->sleep = true;
    turn_on();
    EXPECT_FALSE(s.requests->sleep);
    EXPECT_TRUE(f.said("suspend failed"));
}

TEST_F(LoopPowerActions, TheRecoveryFileOpensALockedTabletAtTheWake) {
    auto& s = f.session();
    systemctl(0);
    const fs::path conf = s.root / "preferences/pin.conf";
    fs::create_directories(conf.parent_path());
    std::ofstream(conf) << "lock=on\nlock-salt=0123456789abcdef\nlock-hash=" << std::string(64, 'a') << "\n";
    std::ofstream(s.root / "preferences/unlock") << "";
    f.window().set_current_page(QStringLiteral("library"));
    s.requests->sleep = true;
    turn_on();
    EXPECT_FALSE(fs::exists(s.root / "preferences/unlock"));
    EXPECT_NE(slurp(conf).find("lock=off"), std::string::npos);
    EXPECT_EQ(page(), "library");
    EXPECT_FALSE(f.window().model()->get_pin_enabled());
}

TEST_F(LoopPowerActions, TheLockPagesWaitCountsDownFromTurnToTurn) {
    auto& s = f.session();
    auto& pin = s.features.lock->page();
    auto now = std::chrono::steady_clock::now();
    pin.created = now;
    pin.now = [&now] { return now; };
    pin.gate.until = 30;
    f.window().set_current_page(QStringLiteral("lock"));
    turn_on();
    EXPECT_EQ(f.window().model()->get_pin_message().toStdString(), "Wait 30 seconds");
    now += std::chrono::seconds(12);
    turn_on();
    EXPECT_EQ(f.window().model()->get_pin_message().toStdString(), "Wait 18 seconds");
    // Away from the lock page nothing is shown again.
    f.window().set_current_page(QStringLiteral("home"));
    now += std::chrono::seconds(3);
    turn_on();
    EXPECT_EQ(f.window().model()->get_pin_message().toStdString(), "Wait 18 seconds");
}

TEST_F(LoopPowerActions, ABookWithoutADisplayOwnerIsRefusedWithItsNotice) {
    auto& s = f.session();
    s.no_owner = true;
    s.requests->open_request = add_book("a.epub");
    turn_on();
    EXPECT_FALSE(s.requests->open_request);
    EXPECT_EQ(f.window().get_home_notice().toStdString(), ss::kNoOwnerBooks);
    EXPECT_TRUE(moments.empty()) << "the input was never closed";
}

TEST_F(LoopPowerActions, ABookOpensInTheReaderWithItsEnvironmentAndComesBackToItsPage) {
    auto& s = f.session();
    const fs::path book = add_book("a.epub");
    program("velmar-reader", "exit ${READER_EXIT:-0}");

    struct Case {
        const char* exit;
        const char* notice;
        const char* closed;
    };
    for (const Case c : {Case{"0", "", "reader closed: exited with status 0"},
                         Case{"1", ss::kBookFailed, "reader closed: exited with status 1"}}) {
        orvell_testing::ScopedEnv code("READER_EXIT", c.exit);
        moments.clear();
        f.take_lines();
        f.window().set_current_page(QStringLiteral("library"));
        s.requests->open_request = book;
        turn_on();
        EXPECT_TRUE(f.said(c.closed)) << c.exit;
        EXPECT_EQ(page(), "library");
        EXPECT_EQ(f.window().model()->get_library_notice().toStdString(), c.notice);
        EXPECT_EQ(moments, std::vector<std::string>{std::string(ss::kAfterReader)});
        EXPECT_TRUE(f.said("slate-session: opening " + book.string()));
    }
    const std::string env = env_of("velmar-reader");
    EXPECT_NE(env.find("ORVELL_SLATE_SESSION=1\n"), std::string::npos);
    EXPECT_NE(env.find("VELMAR_OPEN=" + book.string() + "\n"), std::string::npos);
    EXPECT_NE(env.find("VELMAR_OPEN_FROM=library\n"), std::string::npos);
    EXPECT_NE(env.find("VELMAR_APP_BACK_LABEL=My Library\n"), std::string::npos);
    EXPECT_EQ(env.find("VELMAR_DATA_DIR="), std::string::npos) << "the reader gets the smaller set";
}

// With no KOReader installed, a book only KOReader opens comes back to the
// page it was tapped on with the notice and its reason; no program ran.
// With KOReader installed, a failure says only that the book could not
// open.
TEST_F(LoopPowerActions, ABookWithNoReaderInstalledSaysWhyOnItsPagesNotice) {
    auto& s = f.session();
    const std::string why = std::string(ss::kBookFailed) + " Install KOReader to open this format.";
    // The EPUB reader, and KOReader's programs without what they run on:
    // none of them is the format's reader, and none may be started to open
    // it (the reader still makes the library's covers).
    const std::vector<fs::path> others = {s.root / "bin/velmar-reader", s.root / "bin/velmar-koreader",
                                          s.root / "apps/koreader/bin/app"};
    for (const fs::path& p : others) {
        fs::create_directories(p.parent_path());
        standins::script(p, "[ -n \"$VELMAR_OPEN\" ] && echo \"$VELMAR_OPEN\" >> \"$0.opened\"\nexit 0");
    }
    for (const char* name : {"a.pdf", "b.mobi", "c.azw3", "d.cbz"}) {
        SCOPED_TRACE(name);
        const fs::path book = add_book(name, "small.pdf");
        for (const char* from : {"library", "home"}) {
            SCOPED_TRACE(from);
            f.window().set_current_page(QString::fromUtf8(from));
            f.window().set_home_notice({});
            f.window().set_library_notice({});
            s.requests->open_request = book;
            turn_on();
            EXPECT_EQ(page(), from);
            const auto& m = *f.window().model();
            EXPECT_EQ((std::string(from) == "library" ? m.get_library_notice() : m.get_home_notice()).toStdString(),
                      why);
            EXPECT_EQ((std::string(from) == "library" ? m.get_home_notice() : m.get_library_notice()).toStdString(),
                      "");
            for (const fs::path& p : others) EXPECT_FALSE(fs::exists(p.string() + ".opened")) << p << " was started";
        }
    }
    // KOReader installed: a failure there (the program ending badly, or not
    // starting for want of what it runs on) gives the notice alone.
    program("velmar-koreader", "exit 1");
    fs::create_directories(s.root / "app-assets/velmar-koreader/koreader");
    std::ofstream(s.root / "app-assets/velmar-koreader/koreader/reader.lua") << "-- KOReader\n";
    f.window().set_current_page(QStringLiteral("library"));
    s.requests->open_request = add_book("e.pdf", "small.pdf");
    f.take_lines();
    turn_on();
    EXPECT_FALSE(f.said("Install KOReader"));
    EXPECT_EQ(f.window().model()->get_library_notice().toStdString(), ss::kBookFailed);
}

// Home's shelf and the library's page order the books by title, the book
// list by file name; a rescan between the tap and the opening (a download
// landing) shifts them all. The reader still gets the book tapped, and a
// book removed before the loop took the request opens nothing at all.
TEST_F(LoopPowerActions, TheBookTappedIsTheBookOpenedWhateverTheOrderAndARescanBetween) {
    auto& s = f.session();
    program("velmar-reader", "exit 0");
    // By file name "a-small" comes first; by title "Sample Book" does.
    const fs::path small = add_book("a-small.epub");
    const fs::path sample = add_book("z-sample.epub", "sample-pandoc.epub");
    ASSERT_EQ(s.features.books->books.front().path, small);
    ASSERT_EQ(fs::path(s.features.books->home_records.front().path), sample);

    struct Case {
        const char* what;
        std::function<fs::path()> shown_first;  // the book the tap lands on
        std::function<void()> tap;
    };
    const Case cases[] = {
        {"Home's first book", [&] { return fs::path(s.features.books->home_records.front().path); },
         [&] { f.window().invoke_home_book_tapped(0); }},
        {"the library's first row", [&] { return s.features.books->page_paths.front(); },
         [&] {
             f.window().set_current_page(QStringLiteral("library"));
             f.window().invoke_book_chosen(0);
         }},
    };
    char name = 'k';  // each newcomer ahead of the one before by file name
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(s.root / "bin/velmar-reader.env");
        f.take_lines();
        const fs::path tapped = c.shown_first();
        ASSERT_NE(tapped, s.features.books->books.front().path) << "the first file is the first shown";
        c.tap();
        // Another "Sample Book", ahead of the tapped one by file name, lands.
        add_book(std::string(1, name--) + ".epub", "sample-calibre.epub");
        ASSERT_NE(c.shown_first(), tapped) << "the rescan moved nothing";
        turn_on();
        EXPECT_TRUE(f.said("slate-session: opening " + tapped.string()));
        EXPECT_NE(env_of("velmar-reader").find("VELMAR_OPEN=" + tapped.string() + "\n"), std::string::npos)
            << env_of("velmar-reader");
    }

    fs::remove(s.root / "bin/velmar-reader.env");
    f.take_lines();
    f.window().invoke_home_book_tapped(0);
    const fs::path tapped = *s.requests->open_request;
    fs::remove(tapped);
    s.features.books->poll({s.views.library});
    turn_on();
    EXPECT_FALSE(s.requests->open_request);
    EXPECT_FALSE(f.said("slate-session: opening ")) << "a removed book opened another";
    EXPECT_FALSE(fs::exists(s.root / "bin/velmar-reader.env"));
}

// Closing the session's input can hold it for a kernel grace period, so
// the input stays open, unread, until the "Opening" frame is sent; the
// reader, which reads the input itself, starts once the session holds it
// no more. The input's node here is a pipe's reading end: the writing end
// reports the moment it is closed.
TEST_F(LoopPowerActions, TheInputIsClosedOnceTheOpeningFrameIsSentAndBeforeTheReaderStarts) {
    auto& s = f.session();
    const fs::path book = add_book("a.epub");
    auto piped = session_test::piped_input(s.profile);
    ASSERT_TRUE(piped.input);
    s.input.emplace(std::move(*piped.input));
    const auto read_end_open = [&] { return piped.read_end_open(); };
    // The pipe's ends open in this process as the reader starts: the
    // writing end alone once the input is closed.
    struct stat st {};
    ASSERT_EQ(::fstat(piped.writer.get(), &st), 0);
    program("velmar-reader", "ls -l /proc/" + std::to_string(::getpid()) + "/fd | grep -c 'pipe:\\[" +
                                 std::to_string(st.st_ino) + "\\]' > \"$0.pipes\"\nexit 0");
    std::vector<std::pair<std::string, bool>> updates;  // the page sent, and whether the input was open
    f.on_each_update([&] { updates.emplace_back(page(), read_end_open()); });

    s.requests->open_request = book;
    turn_on();
    EXPECT_TRUE(f.said("reader closed: exited with status 0"));
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.front(), (std::pair<std::string, bool>{"handover", true}))
        << "the input was closed before the opening frame";
    EXPECT_EQ(slurp(s.root / "bin/velmar-reader.pipes"), "1\n") << "the reader started beside the session's input";
    EXPECT_FALSE(read_end_open());
    EXPECT_EQ(moments, std::vector<std::string>{std::string(ss::kAfterReader)});
}

TEST_F(LoopPowerActions, APowerOffAskedForWhileTheReaderIsInFrontFollowsOnTheNextTurn) {
    auto& s = f.session();
    const fs::path book = add_book("a.epub");
    systemctl(0);
    // The reader asks for the power-off itself, as power-ask would, and
    // waits to be stopped.
    program("velmar-reader",
            "exec python3 -c \"import socket; s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM); "
            "s.bind('" +
                (f.root() / "reader.sock").string() + "'); s.sendto(b'off', '" + (s.root / "run/power.sock").string() +
                "'); import time; time.sleep(30)\"");
    s.requests->open_request = book;
    turn_on();
    EXPECT_TRUE(s.loop.again_at_once) << "the turn ended at once";
    EXPECT_EQ(moments, std::vector<std::string>{std::string(ss::kOffWhileReader)});
    EXPECT_FALSE(f.said("reader closed"));
    auto ended = ss::turn(s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    EXPECT_EQ(tools->runs("systemctl").back(), (std::vector<std::string>{"--no-block", "poweroff"}));
}

// The quiet rule: a request of USB sharing holds back a sleep and an
// opening alike; a clock job (the date half set) only the sleep. Once the
// job is gone the sleep follows.
TEST_F(LoopPowerActions, AUsbSharingRequestHoldsBackBothAClockJobOnlyTheSleep) {
    auto& s = f.session();
    systemctl(0);
    program("velmar-reader", "exit 0");
    const fs::path book = add_book("a.epub");
    using Out = velmar_launcher::machinery::HelperOutput;
    auto usb = std::make_shared<velmar_launcher::machinery::detail::ChannelState<Out>>();
    auto& clock = s.features.preferences->clock_jobs.child;
    struct Case {
        const char* what;
        std::function<void()> hold, release;
        bool opens;
    };
    const Case cases[] = {
        {"a USB sharing request",
         [&] { s.features.usb_share->state().job.emplace(velmar_launcher::machinery::Receiver<Out>(usb)); },
         [&] { s.features.usb_share->state().job.reset(); }, false},
        {"a clock job",
         [&] {
             auto tool = velmar_ui::clock::run_tool("/bin/sleep", {"30"});
             ASSERT_TRUE(tool) << tool.error().text();
             clock.emplace(std::move(*tool));
             s.features.preferences->clock_jobs.started = s.features.preferences->clock_jobs.now();
         },
         [&] {
             ASSERT_TRUE(clock) << "the clock job ended under the test";
             ASSERT_GT(clock->pid(), 0);
             ::kill(clock->pid(), SIGKILL);
             (void)velmar_ui::clock::collect(*clock);
             clock.reset();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t sleeps = tools->runs("systemctl").size();
        fs::remove(s.root / "bin/velmar-reader.env");
        c.hold();
        s.requests->sleep = true;
        s.requests->open_request = book;
        turn_on();
        EXPECT_EQ(tools->runs("systemctl").size(), sleeps) << "slept while the job ran";
        EXPECT_TRUE(s.requests->sleep);
        EXPECT_EQ(fs::exists(s.root / "bin/velmar-reader.env"), c.opens);
        EXPECT_EQ(s.requests->open_request.has_value(), !c.opens);
        c.release();
        s.requests->open_request.reset();
        turn_on();
        EXPECT_EQ(tools->runs("systemctl").size(), sleeps + 1) << "the sleep did not follow";
        EXPECT_FALSE(s.requests->sleep);
    }
}

// An install that ended leaves no mark that it holds the input: an update
// check started after it is asked to cancel before a sleep, as any job is.
TEST_F(LoopPowerActions, AfterAnInstallEndedALaterUpdateCheckIsAskedToCancelBeforeASleep) {
    auto& s = f.session();
    auto& packages = s.features.updates->state();
    using Result = velmar_launcher::machinery::PackageJobResult;
    auto install = std::make_shared<velmar_launcher::machinery::detail::ChannelState<Result>>();
    install->queue.push_back(Result{});  // installed
    install->sender_gone = true;
    packages.package_job.emplace(velmar_launcher::machinery::Receiver<Result>(install));
    packages.installing = true;
    EXPECT_TRUE(packages.holds_input());
    turn_on();
    EXPECT_FALSE(packages.package_job);
    EXPECT_FALSE(packages.holds_input());

    using Message = velmar_launcher::features::updates::UpdateJobMessage;
    auto check = std::make_shared<velmar_launcher::machinery::detail::ChannelState<Message>>();
    packages.update_job.emplace(velmar_launcher::machinery::Receiver<Message>(check));
    packages.cancel->store(false);
    s.requests->sleep = true;
    f.window().set_current_page(QStringLiteral("update"));
    turn_on();
    EXPECT_TRUE(packages.cancel->load()) << "the check was not asked to cancel";
    EXPECT_TRUE(s.requests->sleep) << "the sleep waits for the check";
    packages.update_job.reset();
}

// A child that changed home.conf (dark mode, the library's view): the
// window shows it as soon as the child has gone.
TEST_F(LoopPowerActions, WhatTheReaderChangedInHomesPreferencesReachesTheWindow) {
    auto& s = f.session();
    const fs::path conf = f.root() / "prefs/home.conf";
    program("velmar-reader", "printf 'dark-mode=on\\nlibrary-view=cover\\n' > '" + conf.string() + "'\nexit 0");
    ASSERT_FALSE(f.window().theme().get_dark_mode());
    ASSERT_FALSE(s.features.books->cover_view);
    f.window().set_current_page(QStringLiteral("library"));
    s.requests->open_request = add_book("a.epub");
    turn_on();
    EXPECT_TRUE(f.said("reader closed: exited with status 0"));
    EXPECT_TRUE(f.window().theme().get_dark_mode());
    EXPECT_TRUE(s.features.books->cover_view);
    EXPECT_TRUE(f.window().model()->get_library_cover_view());
}

TEST_F(LoopPowerActions, TheTerminalEntryOpensThePageAndNoChild) {
    auto& s = f.session();
    rewire_apps();
    const auto terminal = s.features.apps->state().find("page:terminal");
    ASSERT_TRUE(terminal) << "the reMarkable 2 has the terminal";
    f.window().set_current_page(QStringLiteral("apps"));
    f.window().set_home_notice(QStringLiteral("old"));
    s.requests->app_open_request = static_cast<std::int64_t>(*terminal);
    turn_on();
    EXPECT_EQ(page(), "terminal");
    EXPECT_EQ(s.features.terminal->return_page(), "apps");
    EXPECT_EQ(f.window().get_home_notice().toStdString(), "");
    EXPECT_EQ(f.window().model()->get_launching_app_index(), -1);
    EXPECT_TRUE(f.said("slate-session: opened the Terminal (built in)"));
    EXPECT_TRUE(moments.empty());
}

}  // namespace
