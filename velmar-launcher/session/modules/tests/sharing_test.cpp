/*
 * Runs the sharing module against shell scripts that stand in for the helpers, with a clock the
 * tests move by hand. A test starts a run through a page entry point or start_share/start_calibre,
 * and settle() then polls until both job slots are empty. Results are read in three places: the
 * module's own state, the view the page draws from, and the log of verbs a script was called with.
 * Because the clock stands still inside settle(), no status run falls due by time alone while it
 * polls.
 */
#include "modules/sharing.h"

#include <gtest/gtest.h>

#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
namespace sh = velmar_launcher::modules::sharing;
using namespace std::chrono_literals;
using velmar_launcher::HelperRequest;
using velmar_launcher::HelperState;
using velmar_launcher::modules::Navigation;
using Clock = std::chrono::steady_clock;

// A helper stand-in that records its verb and answers from a file the test
// writes: the status lines of the sharing helpers ("server\trunning").
class Sharing : public testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the fixture's own now at the moment of the call, so "now += 2s" in a
        // test is seen by the next poll.
        sharing = sh::Sharing::wire(d.path, [this] { return now; });
    }

    // The script logs its first argument, runs body, then prints the reply file if there is one.
    // An exit inside body therefore ends the run before the reply and sets the status; otherwise
    // the status is 0. The reply is looked up at run time, so a test can change the answer without
    // installing again.
    void install(const std::string& name, const std::string& body = "") {
        const fs::path log = d / (name + ".log");
        const fs::path reply = d / (name + ".reply");
        standins::script(d / "bin" / name, "echo \"$1\" >>" + log.string() + "\n" + body + "\n[ -f " + reply.string() +
                                               " ] && cat " + reply.string() + "\nexit 0");
    }
    void reply(const std::string& name, const std::string& text) { orvell_testing::put(d / (name + ".reply"), text); }
    // Gives one entry per run, in order. Tests rely on a helper that was not started, and so has
    // no log, giving an empty list.
    std::vector<std::string> verbs(const std::string& name) {
        std::vector<std::string> v;
        std::istringstream in(orvell_testing::slurp(d / (name + ".log")));
        for (std::string line; std::getline(in, line);) v.push_back(line);
        return v;
    }
    // Polls until no run is in flight (the clock stands still meanwhile).
    void settle() {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !(sharing->share_job || sharing->calibre_job); },
            [&] {
                // The poll is what takes a finished run's answer out of its slot, so waiting
                // without it would not end. The last argument is false because true holds new runs
                // back.
                sharing->poll(shown, view, false);
                std::this_thread::sleep_for(5ms);
            });
        // A fatal assertion in a helper function leaves just that function, so the calling test
        // goes on to its own checks after this failure.
        ASSERT_FALSE(sharing->share_job || sharing->calibre_job) << "a helper run never ended";
    }

    orvell_testing::TempDir d;
    Clock::time_point now = Clock::now();
    std::shared_ptr<sh::Sharing> sharing;
    bool shown = false;  // the sharing page on the glass
    sh::SharingView view;
};

TEST_F(Sharing, OpeningThePageWithoutHelpersShowsTheSystemsWordsOnBothSwitches) {
    sh::share_opened(*sharing, view);
    shown = true;
    // Wi-Fi sharing waits for no calibre run, but both were asked at once.
    EXPECT_TRUE(sharing->share_job && sharing->calibre_job);
    // Nothing was put in the bin folder, so both starts fail. The failure arrives through the job
    // like an answer, which is why both slots were filled a moment ago.
    settle();
    EXPECT_EQ(sharing->share.error, "No such file or directory (os error 2).");
    EXPECT_EQ(sharing->calibre.error, "No such file or directory (os error 2).");
    // The Wi-Fi error holds the page's status line.
    EXPECT_EQ(view.calibre_status, "No such file or directory (os error 2).");
}

TEST_F(Sharing, StatusEveryTwoSecondsWhileShownOrRunningAndNoneOtherwise) {
    install("slate-share");
    install("slate-calibre");
    reply("slate-share", "server\tstopped\nwifi\tup\n");
    reply("slate-calibre", "daemon\tstopped\nwifi\tup\n");
    sh::share_opened(*sharing, view);
    shown = true;
    settle();
    // The baseline: opening the page asked once, and settle() added no second run.
    ASSERT_EQ(verbs("slate-share").size(), 1u);

    // One millisecond short of the two seconds, so no run may start yet.
    now += 1999ms;
    sharing->poll(shown, view, false);
    EXPECT_FALSE(sharing->share_job || sharing->calibre_job);
    // Now exactly 2000 ms have passed, which already counts as due.
    now += 1ms;
    sharing->poll(shown, view, true);  // held back by the core
    EXPECT_FALSE(sharing->share_job || sharing->calibre_job);
    // The clock has not moved since the poll that was held back, so this also shows that holding
    // back does not use up the due run.
    sharing->poll(shown, view, false);
    EXPECT_TRUE(sharing->calibre_job);
    EXPECT_FALSE(sharing->share_job) << "Wi-Fi sharing waits while calibre is asked";
    settle();  // Wi-Fi sharing's turn comes as soon as calibre answered
    EXPECT_EQ(verbs("slate-share").size(), 2u);
    now += 2s;
    sharing->poll(shown, view, false);
    settle();
    EXPECT_EQ(verbs("slate-share"), (std::vector<std::string>{"status", "status", "status"}));
    EXPECT_EQ(verbs("slate-calibre"), (std::vector<std::string>{"status", "status", "status"}));

    // Page closed, both stopped: nothing runs, however long.
    shown = false;
    // Thirty intervals pass at once; with the page shown, a single one would have been enough for
    // a run.
    now += 60s;
    sharing->poll(shown, view, false);
    EXPECT_FALSE(sharing->share_job || sharing->calibre_job);

    // A running helper is still followed with the page closed.
    reply("slate-share", "server\trunning\nwifi\tup\nurl\thttp://10.0.0.2:8080\n");
    sharing->start_share(HelperRequest::Status);
    settle();
    ASSERT_TRUE(sharing->share.is_running());
    EXPECT_TRUE(view.sharing_running);
    EXPECT_EQ(view.sharing_address, "http://10.0.0.2:8080");
    // Calibre is still stopped and the page is closed, so the running Wi-Fi helper is the sole
    // reason for this run.
    now += 2s;
    sharing->poll(shown, view, false);
    EXPECT_TRUE(sharing->share_job);
    settle();
}

TEST_F(Sharing, AStartIsFollowedByAStatusRunAndTheSwitchFollowsTheHelper) {
    install("slate-calibre");
    reply("slate-calibre", "daemon\tstopped\nwifi\tup\n");
    // The first status run tells the module that the daemon is stopped; the tap below then means
    // start.
    sharing->start_calibre(HelperRequest::Status);
    settle();
    sh::calibre_switch_toggled(*sharing, view);
    EXPECT_EQ(sharing->calibre.pending, HelperRequest::Start);
    // A second tap while the start is pending sends nothing.
    sh::calibre_switch_toggled(*sharing, view);
    // Written while the start is pending, so the start run may print either reply, depending on
    // when it reads the file. The checks below look at the state after the status run that follows
    // it.
    reply("slate-calibre", "daemon\trunning\nwifi\tup\nnote\tListening on port 9090\n");
    settle();
    EXPECT_EQ(verbs("slate-calibre"), (std::vector<std::string>{"status", "start", "status"}));
    EXPECT_TRUE(view.calibre_running);
    EXPECT_EQ(view.calibre_status, "Listening on port 9090");
}

TEST_F(Sharing, AWifiToggleWhileCalibreRunsOnlyRedraws) {
    install("slate-share");
    // The delay keeps calibre's run in flight while the Wi-Fi switch is tapped.
    install("slate-calibre", "sleep 0.3");
    reply("slate-share", "server\tstopped\nwifi\tup\n");
    sharing->start_calibre(HelperRequest::Status);
    // A planted note that a redraw has to clear; without it a tap that did nothing at all would
    // look the same.
    view.sharing_notes = {"stale"};
    sh::share_switch_toggled(*sharing, view);
    EXPECT_FALSE(sharing->share_job);
    EXPECT_EQ(sharing->share.pending, HelperRequest::None);
    EXPECT_TRUE(view.sharing_notes.empty()) << "the page was drawn again";
    settle();
    // The tap was dropped, not queued: the helper was not run even after calibre had finished.
    EXPECT_TRUE(verbs("slate-share").empty());
}

TEST_F(Sharing, FailuresOfTheHelperReachTheSwitchAsSentences) {
    struct Case {
        const char* body;
        const char* error;
    };
    // Shortens the wait so that the "sleep 5" case runs into the limit after 1.5 s.
    sharing->helper_limit = 1500ms;
    for (const Case& c : {
             // The program name before the colon is cut off, the first letter is raised and a full
             // stop is added.
             Case{"echo 'velmar-share-wifi: port 80 is taken' >&2; exit 1", "Port 80 is taken."},
             Case{"sleep 5", "The helper did not respond. Try again."},
             Case{"head -c 300000 /dev/zero", "The helper returned too much output."},
         }) {
        SCOPED_TRACE(c.body);
        // Written directly and not through install(), so the exit status and output are those of
        // the body alone.
        standins::script(d / "bin/slate-share", c.body);
        sharing->start_share(HelperRequest::Status);
        settle();
        EXPECT_EQ(sharing->share.error, c.error);
        EXPECT_EQ(view.calibre_status, c.error);
    }
}

TEST_F(Sharing, AWorkerThatGoesWithoutAnsweringIsReported) {
    {
        // The sending end dies with this block while the receiving end lives on in the job slot,
        // which is how a worker that ended without a message looks to poll().
        auto [tx, rx] = velmar_launcher::machinery::channel<velmar_launcher::machinery::HelperOutput>();
        sharing->share.set_pending(HelperRequest::Status);
        sharing->share_job = std::move(rx);
    }
    {
        auto [tx, rx] = velmar_launcher::machinery::channel<velmar_launcher::machinery::HelperOutput>();
        sharing->calibre.set_pending(HelperRequest::Status);
        sharing->calibre_job = std::move(rx);
    }
    // A single poll has to notice both closed channels; there is no run to wait for.
    sharing->poll(shown, view, false);
    EXPECT_EQ(sharing->share.error, "Wi-Fi sharing stopped responding.");
    EXPECT_EQ(sharing->calibre.error, "The helper stopped responding.");
}

TEST_F(Sharing, AnAbsentWifiHelperSaysSoUnderTheSwitch) {
    install("slate-share");
    // The script itself exists and exits with 0, so the absent state comes from its answer and not
    // from a failed start.
    reply("slate-share", "server\tabsent\n");
    sharing->start_share(HelperRequest::Status);
    settle();
    EXPECT_EQ(sharing->share.state, HelperState::Absent);
    EXPECT_EQ(view.sharing_notes, std::vector<std::string>{"Wi-Fi sharing is not installed in this build."});
}

TEST_F(Sharing, StopAllAsksEveryInstalledHelperAndReportsTheFirstFailure) {
    auto stop = sh::stop_all(d.path);
    EXPECT_TRUE(stop) << "nothing installed, nothing to stop";

    // The spaces around the message test that it is trimmed before it is reported.
    install("slate-calibre", "[ \"$1\" = stop ] && { echo '  calibre would not stop  ' >&2; exit 1; }");
    stop = sh::stop_all(d.path);
    ASSERT_FALSE(stop);
    EXPECT_EQ(stop.error().message, "calibre would not stop");
    EXPECT_EQ(verbs("slate-calibre"), std::vector<std::string>{"stop"});

    // Fails without a word on standard error, so its message is empty. Calibre still fails with a
    // text, and that text must not replace the earlier, silent failure.
    install("slate-share", "exit 2");
    install("slate-usb-share");
    stop = sh::stop_all(d.path);
    ASSERT_FALSE(stop);
    EXPECT_EQ(stop.error().message, "") << "the first failure (slate-share, silent) wins";
    EXPECT_EQ(verbs("slate-share"), std::vector<std::string>{"stop"});
    // One stop from the call before and one from this call: a failure of an earlier helper does
    // not keep the later ones from being asked.
    EXPECT_EQ(verbs("slate-calibre").size(), 2u);
    EXPECT_EQ(verbs("slate-usb-share"), std::vector<std::string>{"stop"});
}

}  // namespace
