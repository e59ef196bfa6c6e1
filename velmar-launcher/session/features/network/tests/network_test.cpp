/*
 * Runs the Wi-Fi feature against an nmcli script on PATH that answers from files in a temporary
 * folder. A typical test wires a Network to the fixture's view, settles the first refresh, edits
 * the answer files or calls an intent, settles again, and then checks the view, the navigation and
 * the recorded command lines. The feature reads its time from the fixture, so a timer refresh
 * comes due only when a test moves that time forward. The files a request reads must be in place
 * before it runs, because the view is filled from what nmcli answers then. The two parser tests
 * and the login field test need no running request.
 */
#include "features/network/network.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "nmcli_standin.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;

// The stand-in's folder is named in the environment before any thread of
// this program runs, empty; each bench replaces it in place and puts the
// empty value back (a variable added beside a running thread may move the
// environment under it).
[[maybe_unused]] const int nmcli_dir_named = ::setenv("NMCLI_DIR", "", 0);
namespace nw = velmar_launcher::features::network;
using namespace std::chrono_literals;
using orvell_testing::put;
using orvell_testing::slurp;
using velmar_launcher::modules::Navigation;
using Clock = std::chrono::steady_clock;
using Runs = std::vector<std::vector<std::string>>;

// Shared bench for the tests that need a view. The answer files describe one connected network,
// two others in reach, and saved connections of which one is not Wi-Fi.
class Wifi : public testing::Test {
protected:
    void SetUp() override {
        path.add("nmcli", nmcli_standin::kScript);
        put(d / "radio", "enabled\n");
        // Each line is in-use mark, name, signal and security, split at colons. A colon inside a
        // name is escaped, so the second network is called Cafe:Bar. The row numbers used by the
        // tests follow this order: 0 is Home, 1 is Cafe:Bar, 2 is Open.
        put(d / "list", "*:Home:80:WPA2\n:Cafe\\:Bar:67:WPA2\n:Open:30:--\n");
        put(d / "state", "100 (connected)\n");
        // The ethernet entry has no ssid file and must not show up among the saved networks; only
        // Home and Work are expected there.
        put(d / "connections", "u-home:802-11-wireless\nu-eth:802-3-ethernet\nu-work:802-11-wireless\n");
        put(d / "ssid-u-home", "Home\n");
        put(d / "ssid-u-work", "Work\n");
        put(d / "net/operstate", "up\n");
        put(d / "net/carrier", "1\n");
        put(d / "rfkill/rfkill0/type", "wlan\n");
        put(d / "rfkill/rfkill0/soft", "0\n");
        put(d / "rfkill/rfkill0/hard", "0\n");
    }
    // Wiring starts the first refresh at once, so the answer files must be written before this
    // call. The clock callback holds the fixture's address and reads its current time at each
    // call, which is how a test's change to that time reaches the feature.
    std::shared_ptr<nw::Network> wire() {
        auto n = nw::Network::wire(view, [this] { return now; });
        n->net_folder = d / "net";
        n->rfkill_folder = d / "rfkill";
        return n;
    }
    // Polls until no request runs or waits (the clock stands still).
    void settle(nw::Network& n) {
        // A finished request may be followed by a waiting one, so both must be gone. Polling is
        // what moves a finished request's outcome into the view, and the short real sleep gives
        // the request's own thread time to work.
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !(n.running() || n.pending); },
            [&] {
                n.poll(nav, view, false);
                std::this_thread::sleep_for(2ms);
            });
        // A failed assertion here ends only this helper; the calling test carries on with its own
        // checks.
        ASSERT_FALSE(n.running() || n.pending) << "a request never finished";
    }
    Runs commands() {
        Runs out;
        for (auto& run : path.runs("nmcli")) {
            // Drops the first four arguments of each run, so that the expected lists can begin at
            // the command itself, such as device or radio. The minimum keeps the erase in range
            // for a shorter run, which then becomes an empty list.
            run.erase(run.begin(), run.begin() + std::min<std::size_t>(4, run.size()));
            out.push_back(run);
        }
        return out;
    }
    // The runs that act, without the reading runs every request ends with.
    Runs actions() {
        Runs out;
        for (auto& run : commands()) {
            const std::string first = run.empty() ? "" : run[0];
            // Runs that now begin with -t or -g are the readings. A rescan begins with device and
            // therefore counts as an action.
            if (first != "-t" && first != "-g") out.push_back(run);
        }
        return out;
    }

    // Declared first because the PATH entry and the environment value below are built from this
    // folder; members are destroyed in reverse order, so the folder outlives both.
    orvell_testing::TempDir d;
    standins::OnPath path{d / "bin"};
    orvell_testing::ScopedEnv dir{"NMCLI_DIR", d.path.c_str()};
    // Stands still unless a test adds to it, which makes the refresh intervals exact however long
    // the real run takes.
    Clock::time_point now = Clock::now();
    Navigation nav{"home", ""};
    nw::WifiView view;
};

// A backslash makes the next character literal, so an escaped backslash followed by a colon still
// ends the field. A lone backslash at the end is kept, and an empty line gives one empty field,
// not none.
TEST(Terse, FieldsWithEscapes) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    for (const Case& c : {
             Case{"*:Cafe\\:Bar:67:WPA2", {"*", "Cafe:Bar", "67", "WPA2"}},
             Case{"", {""}},
             Case{"a\\\\:b", {"a\\", "b"}},
             Case{"ends\\", {"ends\\"}},
             Case{"::", {"", "", ""}},
         }) {
        EXPECT_EQ(nw::split_terse(c.line), c.fields) << c.line;
    }
}

// Signals are clamped to 0 to 100, so 250 becomes 100 and -5 becomes 0. Lines with an unreadable,
// missing or overflowing signal, an empty name or a wrong number of fields are dropped. Among
// entries of one name the one in use wins, so Twice keeps 20 despite the 90 after it; otherwise
// the stronger wins, so Pair takes 60 and its security. The result has the network in use first,
// then falling signal.
TEST(Terse, NetworkListRules) {
    const auto list = nw::parse_network_list(
        ":Strong:250:WPA2\n:Weak:-5:\n:Bad:lots:WPA2\n:Twice:40:WPA1\n*:Twice:20:WPA1\n:Twice:90:WPA1\n"
        ":Pair:50:--\n:Pair:60:WPA3\n:NoSignal::WPA2\n::70:WPA2\ntoo:many:fields:5:x\n:Huge:99999999999:WPA2\n"
        ":Also50:50:WPA2\n");
    const std::vector<nw::ScannedNetwork> want = {
        {"Twice", 20, true, true},   {"Strong", 100, true, false}, {"Pair", 60, true, false},
        {"Also50", 50, true, false}, {"Weak", 0, false, false},
    };
    EXPECT_EQ(list, want);
}

TEST_F(Wifi, ARefreshFillsThePagesFromNmcliUnderTheCLocale) {
    auto n = wire();
    EXPECT_EQ(view.wifi_idle_off_text, "Never (development)");
    ASSERT_EQ(view.wifi_notes.size(), 3u);
    EXPECT_EQ(view.wifi_notes[2], "The reMarkable system manages the radio during sleep.");
    // Checked before any poll: the refresh started by the wiring already marks the page busy.
    EXPECT_TRUE(view.wifi_busy);
    EXPECT_EQ(view.wifi_status, "") << "a refresh has no status text";
    settle(*n);
    EXPECT_TRUE(view.wifi_enabled);
    EXPECT_TRUE(view.wifi_connected);
    EXPECT_EQ(view.wifi_network_name, "Home");
    EXPECT_EQ(view.wifi_panel_network_name, "Home");
    EXPECT_EQ(view.wifi_signal_bars, 3);
    // Signals of 80, 67 and 30 become 3, 2 and 1 bars. Only Home is both in use and saved.
    EXPECT_EQ(view.wifi_panel_networks, (std::vector<nw::WifiRow>{{3, "Home", true, true, true},
                                                                  {2, "Cafe:Bar", false, false, true},
                                                                  {1, "Open", false, false, false}}));
    EXPECT_EQ(view.wifi_networks, (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(view.wifi_select_label, "Select all");
    EXPECT_EQ(view.wifi_status, "");
    // The whole file is searched as one string, so a match anywhere in it is enough.
    for (const std::string& line : std::vector<std::string>{slurp(d / "env")})
        EXPECT_NE(line.find("unset|unset|C|C|C|en_US.UTF-8"), std::string::npos) << line;
}

TEST_F(Wifi, ThePasswordTravelsOnStandardInputOnly) {
    auto n = wire();
    settle(*n);
    view.wifi_login_hidden = false;
    nav.current_page = "wifi-login";
    nw::wifi_login_accepted(*n, view, "Cafe:Bar", "p\xC3\xA4ss word");
    EXPECT_TRUE(view.wifi_busy);
    EXPECT_TRUE(view.wifi_request_active && view.wifi_request_shown);
    EXPECT_EQ(view.wifi_request_target, "Cafe:Bar");
    EXPECT_EQ(view.wifi_status, "Connecting\u2026");
    settle(*n);
    // The bytes must arrive unchanged, including the two-byte character and the space.
    EXPECT_EQ(slurp(d / "password"), "p\xC3\xA4ss word");
    const Runs acts = actions();
    ASSERT_EQ(acts.size(), 1u);
    // The arguments hold --ask and the network name but no password. The final "no" follows from
    // the hidden flag cleared above.
    EXPECT_EQ(acts[0], (std::vector<std::string>{"--ask", "device", "wifi", "connect", "Cafe:Bar", "ifname", "wlan0",
                                                 "hidden", "no"}));
    EXPECT_EQ(nav.current_page, "wifi") << "a successful join leaves the login page";
    EXPECT_EQ(view.wifi_password, "");
    EXPECT_FALSE(view.wifi_busy || view.wifi_request_active);
}

// The name limit counts 32 as accepted and 33 as refused. Line breaks are refused in both fields,
// since the password is sent as a line of input and more text after a break could answer a further
// question. An empty password is allowed.
TEST_F(Wifi, TheLoginRefusesNamesAndPasswordsThatCannotBeSent) {
    auto n = wire();
    settle(*n);
    struct Case {
        std::string name, password;
        bool sent;
    };
    // The accepted case has to stay last: it leaves a request running, and a refused case after it
    // would then find the feature running.
    for (const Case& c :
         {Case{std::string(33, 'n'), "pw", false}, Case{"", "pw", false}, Case{"Home\nX", "pw", false},
          Case{"Home", "pw\nnext answer", false}, Case{"Home", "pw\r", false}, Case{std::string(32, 'n'), "", true}}) {
        SCOPED_TRACE(c.name + "/" + c.password);
        // Cleared for each case, so that a message seen below comes from this call and not from
        // the case before.
        view.wifi_login_message.clear();
        nw::wifi_login_accepted(*n, view, c.name, c.password);
        EXPECT_EQ(view.wifi_login_message, c.sent ? "" : "Check the network name and password.");
        EXPECT_EQ(n->running(), c.sent);
        EXPECT_EQ(view.wifi_password, c.password) << "the fields keep their text";
        EXPECT_EQ(view.wifi_login_network, c.name);
    }
    settle(*n);
    EXPECT_EQ(slurp(d / "password"), "") << "an empty password is still given";
}

TEST_F(Wifi, AFailedJoinWithoutPasswordOpensTheLoginPage) {
    auto n = wire();
    settle(*n);
    put(d / "connect-status", "4\n");
    nav.current_page = "wifi-join";
    nav.open_panel = "";
    nw::wifi_network_tapped(*n, view, 1);
    settle(*n);
    // No --ask here, because the tap carries no password to give.
    EXPECT_EQ(actions(), (Runs{{"device", "wifi", "connect", "Cafe:Bar", "ifname", "wlan0", "hidden", "no"}}));
    // The failure opens the login page because the networks page was the current one when it
    // arrived.
    EXPECT_EQ(nav.current_page, "wifi-login");
    EXPECT_EQ(view.wifi_login_network, "Cafe:Bar");
    EXPECT_FALSE(view.wifi_login_hidden);
    EXPECT_EQ(view.wifi_login_message,
              "Could not complete the Wi-Fi request. Check the network and password, then try again.");
    EXPECT_EQ(view.wifi_status, view.wifi_login_message);

    // Away from the Wi-Fi pages the failure only shows as the status.
    nav.current_page = "home";
    nw::wifi_network_tapped(*n, view, 1);
    settle(*n);
    EXPECT_EQ(nav.current_page, "home");
}

TEST_F(Wifi, RowsKeepTheirOrderAfterAJoinAndAreSortedAfterARescan) {
    auto n = wire();
    settle(*n);
    put(d / "list", ":Open:95:--\n*:Home:80:WPA2\n:Cafe\\:Bar:67:WPA2\n:New:99:WPA2\n");
    nw::wifi_network_tapped(*n, view, 2);  // join Open
    settle(*n);
    std::vector<std::string> order;
    for (const auto& r : view.wifi_panel_networks) order.push_back(r.ssid);
    // After a join, known rows keep their places and unknown ones go to the end, so New comes last
    // in spite of its signal of 99. This keeps rows from moving under the user's finger.
    EXPECT_EQ(order, (std::vector<std::string>{"Home", "Cafe:Bar", "Open", "New"}));
    nw::wifi_rescan(*n, view);
    EXPECT_EQ(view.wifi_status, "Scanning\u2026");
    settle(*n);
    order.clear();
    for (const auto& r : view.wifi_panel_networks) order.push_back(r.ssid);
    // A rescan sorts afresh: Home first as the network in use, then 99, 95 and 67.
    EXPECT_EQ(order, (std::vector<std::string>{"Home", "New", "Open", "Cafe:Bar"}));
}

// The list file still marks Home with a star, so this shows that the device state overrules the
// mark. Without a connection the bars read -1, which is distinct from 0 for a weak signal.
TEST_F(Wifi, AStateOtherThanConnectedClearsTheInUseMark) {
    put(d / "state", "30 (disconnected)\n");
    auto n = wire();
    settle(*n);
    EXPECT_FALSE(view.wifi_connected);
    EXPECT_EQ(view.wifi_signal_bars, -1);
    for (const auto& r : view.wifi_panel_networks) EXPECT_FALSE(r.in_use) << r.ssid;
}

TEST_F(Wifi, TheConnectedRowDisconnectsUnlessAShownRequestRuns) {
    auto n = wire();
    settle(*n);
    nw::wifi_rescan(*n, view);
    // Row 0 is the network in use, so a tap on it asks for a disconnect rather than a join.
    nw::wifi_network_tapped(*n, view, 0);
    EXPECT_FALSE(n->pending) << "ignored while the page shows busy";
    settle(*n);
    // A quiet refresh does not make the page busy: the tap queues behind it.
    now += 30s;
    n->poll(nav, view, false);
    ASSERT_TRUE(n->running());
    nw::wifi_network_tapped(*n, view, 0);
    ASSERT_TRUE(n->pending);
    EXPECT_TRUE(std::holds_alternative<nw::Disconnect>(*n->pending));
    settle(*n);
    // Only the last action is compared, because the rescan above is in the record too.
    EXPECT_EQ(actions().back(), (std::vector<std::string>{"device", "disconnect", "wlan0"}));
    EXPECT_FALSE(view.wifi_joining_saved);
    nw::wifi_network_tapped(*n, view, 7);
    EXPECT_FALSE(n->running()) << "a row past the list";
}

TEST_F(Wifi, TheSwitchAsksForTheStateItCarriesAndShowsItAtOnce) {
    auto n = wire();
    settle(*n);
    ASSERT_TRUE(view.wifi_enabled);
    // Removing the record of runs makes the later comparison cover only what follows.
    fs::remove(d / "bin/nmcli.args");
    nw::wifi_switch_toggled(*n, view, false);
    EXPECT_FALSE(view.wifi_enabled) << "the switch's state stands until nmcli says otherwise";
    EXPECT_EQ(view.wifi_status, "Turning Wi-Fi off\u2026");
    put(d / "radio", "disabled\n");
    settle(*n);
    EXPECT_EQ(actions(), (Runs{{"radio", "wifi", "off"}}));
    EXPECT_FALSE(view.wifi_enabled);
    // A radio that stays off after "on" turns the switch back.
    fs::remove(d / "bin/nmcli.args");
    nw::wifi_switch_toggled(*n, view, true);
    EXPECT_TRUE(view.wifi_enabled);
    settle(*n);
    EXPECT_EQ(actions(), (Runs{{"radio", "wifi", "on"}}));
    EXPECT_FALSE(view.wifi_enabled);
}

// One request runs and a single place holds the next. With the rescan running, "off" takes that
// place and "on" then replaces it, so "off" is not sent at all. A quiet refresh does not displace
// a waiting request.
TEST_F(Wifi, ThreeRequestsAtOnceRunTheFirstAndTheLast) {
    auto n = wire();
    settle(*n);
    fs::remove(d / "bin/nmcli.args");
    nw::wifi_rescan(*n, view);
    n->show(view, nw::SetRadio{false});
    n->show(view, nw::SetRadio{true});
    n->show(view, nw::QuietRefresh{});  // dropped, never queued
    ASSERT_TRUE(n->pending);
    settle(*n);
    EXPECT_EQ(actions(),
              (Runs{{"device", "wifi", "list", "ifname", "wlan0", "--rescan", "yes"}, {"radio", "wifi", "on"}}));
}

TEST_F(Wifi, AHungNmcliIsKilledAndTheQueueGoesOn) {
    auto n = wire();
    settle(*n);
    // Shortened only after the first refresh has settled, so that refresh still ran under the
    // default limit.
    n->nmcli_limit = 1500ms;
    put(d / "hang", "");
    nw::wifi_rescan(*n, view);
    n->show(view, nw::SetRadio{false});
    // Gives the rescan time to start and meet the hang file before it is removed. Removed too
    // early, the rescan would simply succeed and no kill would be tested; the queued radio request
    // needs the file gone.
    std::this_thread::sleep_for(200ms);
    fs::remove(d / "hang");
    settle(*n);
    EXPECT_EQ(view.wifi_status, "") << "the queued request ran and succeeded";
    EXPECT_EQ(actions().back(), (std::vector<std::string>{"radio", "wifi", "off"}));

    put(d / "hang", "");
    nw::wifi_rescan(*n, view);
    // This time the hang file stays, so nothing succeeds afterwards and the timeout message
    // remains in the view.
    settle(*n);
    EXPECT_EQ(view.wifi_status, "Wi-Fi did not respond.");
    EXPECT_EQ(view.wifi_panel_status, "Wi-Fi did not respond.");
    EXPECT_EQ(view.wifi_panel_networks.size(), 3u) << "the last good lists stay";
}

// Every program the join started, as the kernel saw it start (strace
// attached to this process and all it starts): the password is on none of
// their command lines.
TEST_F(Wifi, NoCommandLineTheKernelSawHoldsThePassword) {
    if (!orvell_testing::have("strace")) GTEST_SKIP() << "strace is not installed";
    auto n = wire();
    settle(*n);
    const fs::path log = d / "execve.log";
    // Taken before the fork, so that the child passes strace the test's own process number and not
    // its own.
    const std::string me = std::to_string(::getpid());
    const pid_t tracer = ::fork();
    // The child becomes strace. Following children with -f takes in the nmcli runs, and the 4096
    // string limit keeps strace from shortening an argument, which could hide a password.
    if (tracer == 0) {
        ::execlp("strace", "strace", "-f", "-qq", "-s", "4096", "-e", "trace=execve", "-o", log.c_str(), "-p",
                 me.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto traced = [] {
        std::ifstream status("/proc/self/status");
        // The search starts at 10, just past "TracerPid:". A value of 0 leaves nothing but skipped
        // characters and means no tracer, while a value such as 4120 has a digit other than 0 and
        // means one is attached.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("TracerPid:")) return line.find_first_not_of("\t 0", 10) != std::string::npos;
        return false;
    };
    // Until strace has attached, or has ended for it cannot here.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return traced() || !orvell_testing::running(tracer); }, 10ms);
    // The child is killed and waited for before the skip, so that neither a running strace nor a
    // zombie is left for the next tests.
    if (!traced()) {
        ::kill(tracer, SIGKILL);
        ::waitpid(tracer, nullptr, 0);
        GTEST_SKIP() << "strace could not attach here";
    }
    view.wifi_login_hidden = false;
    nw::wifi_login_accepted(*n, view, "Home", "sw0rdf1sh-Lamp");
    settle(*n);
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
    EXPECT_EQ(slurp(d / "password"), "sw0rdf1sh-Lamp") << "nmcli had it";
    // Read only after strace has been interrupted and waited for, so its log is complete.
    const std::string seen = slurp(log);
    // Shows that the trace did catch the join. Without this and the check that nmcli received the
    // password, finding no password in the log would prove nothing.
    EXPECT_NE(seen.find("\"device\", \"wifi\", \"connect\", \"Home\""), std::string::npos) << seen;
    EXPECT_EQ(seen.find("sw0rdf1sh"), std::string::npos) << seen;
}

TEST_F(Wifi, NoNmcliMeansNoService) {
    // Gone before the wiring, whose first refresh runs nmcli on a thread of
    // its own at once: removed after, that run could still find it.
    fs::remove(d / "bin/nmcli");
    // PATH is narrowed to the emptied folder, so that an nmcli installed on the machine is not
    // found instead.
    orvell_testing::ScopedEnv only("PATH", (d / "bin").c_str());
    auto n = wire();
    settle(*n);
    EXPECT_EQ(view.wifi_status, "Wi-Fi service is unavailable.");
}

TEST_F(Wifi, TheTimerRefreshesOnlyWhenShownOrWhenTheLinkChanged) {
    auto n = wire();
    settle(*n);
    // Counts every nmcli run, the readings included, since a refresh consists of readings only.
    const auto runs = [&] { return path.runs("nmcli").size(); };
    now += 1s;
    n->poll(nav, view, false);
    EXPECT_FALSE(n->running()) << "2 s after the last outcome, not 1";
    now += 1s;
    n->poll(nav, view, false);
    EXPECT_TRUE(n->running()) << "inside the fast window after a request";
    settle(*n);
    // The interface's state and carrier come first, then the soft and hard switch of the radio;
    // setting only the soft one later turns 00 into 10.
    EXPECT_EQ(n->link_fingerprint, "up/1 00");

    const auto before = runs();
    now += 30s;  // past the fast window, the page hidden
    n->poll(nav, view, false);
    EXPECT_FALSE(n->running());
    now += 15s;
    n->poll(nav, view, false);
    EXPECT_FALSE(n->running());
    EXPECT_EQ(runs(), before) << "no nmcli run with the page hidden and the link unchanged";

    put(d / "rfkill/rfkill0/soft", "1\n");
    now += 15s;
    // The page is still hidden here, so the changed link alone must start this refresh.
    n->poll(nav, view, false);
    EXPECT_TRUE(n->running()) << "the radio switch changed";
    settle(*n);
    EXPECT_EQ(n->link_fingerprint, "up/1 10");

    nav.current_page = "wifi";
    now += 15s;
    n->poll(nav, view, false);
    EXPECT_TRUE(n->running()) << "a shown page is refreshed";
    settle(*n);
    n->poll(nav, view, true);
    EXPECT_FALSE(n->running()) << "held by the core";
}

TEST_F(Wifi, TheEditPageSelectsAndForgetsSavedConnections) {
    auto n = wire();
    settle(*n);
    nw::wifi_edit_opened(*n, nav, view);
    EXPECT_EQ(nav.current_page, "wifi-edit");
    settle(*n);
    nw::wifi_saved_toggled(*n, view, 1);
    EXPECT_EQ(view.wifi_saved_networks, (std::vector<nw::SavedRow>{{"Home", false}, {"Work", true}}));
    // One of two rows is ticked; the label changes only once all are.
    EXPECT_EQ(view.wifi_select_label, "Select all");
    nw::wifi_select_all_toggled(*n, view);
    EXPECT_TRUE(view.wifi_all_selected);
    EXPECT_EQ(view.wifi_select_label, "Deselect all");
    nw::wifi_select_all_toggled(*n, view);
    EXPECT_TRUE(n->selection.empty());
    nw::wifi_saved_toggled(*n, view, 0);
    nw::wifi_saved_toggled(*n, view, 0);
    EXPECT_TRUE(n->selection.empty()) << "twice is as before";
    // With two rows the valid indexes are 0 and 1, so -1 and 2 fall just outside and must change
    // nothing.
    nw::wifi_saved_toggled(*n, view, -1);
    nw::wifi_saved_toggled(*n, view, 2);
    EXPECT_TRUE(n->selection.empty());

    nw::wifi_select_all_toggled(*n, view);
    // Deleting Home's connection now fails. It is tried first, so Work's is not tried at all.
    put(d / "undeletable-u-home", "");
    put(d / "connections", "u-home:802-11-wireless\n");
    fs::remove(d / "bin/nmcli.args");
    nw::wifi_forget_selected(*n, view);
    // The ticks are cleared when the request is made, before its outcome is known.
    EXPECT_TRUE(n->selection.empty());
    settle(*n);
    EXPECT_EQ(actions(), (Runs{{"connection", "delete", "uuid", "u-home"}})) << "stops at the first failure";
    // The saved list is read again even though the delete failed, and shows what the changed
    // connections file holds.
    EXPECT_EQ(view.wifi_networks, std::vector<std::string>{"Home"});

    // Forgetting with nothing ticked still asks, with no identifiers.
    fs::remove(d / "bin/nmcli.args");
    nw::wifi_forget_selected(*n, view);
    settle(*n);
    EXPECT_TRUE(actions().empty());
}

// These functions change only the navigation and the view, so no Network is wired. The old values
// set first show that opening the page clears them.
TEST_F(Wifi, TheLoginPageFields) {
    view.wifi_password = "old";
    view.wifi_show_password = true;
    view.wifi_login_message = "old";
    nav.open_panel = "wifi";
    nw::wifi_add_network(nav, view);
    EXPECT_EQ(nav.current_page, "wifi-login");
    EXPECT_EQ(nav.open_panel, "");
    EXPECT_EQ(view.wifi_login_network, "");
    // A network typed in by name is treated as hidden, unlike one tapped in the list.
    EXPECT_TRUE(view.wifi_login_hidden);
    EXPECT_FALSE(view.wifi_show_password);
    EXPECT_EQ(view.wifi_password, "");
    EXPECT_EQ(view.wifi_login_message, "");
    nw::wifi_password_edited(view, "a\xC3\xA4z");
    // Bullets count characters, not bytes: this text has four bytes and three characters.
    EXPECT_EQ(view.wifi_password_mask, "\u2022\u2022\u2022");
    EXPECT_EQ(view.wifi_password, "a\xC3\xA4z");
    // The Home key drops what was typed.
    nw::forget_password(view);
    EXPECT_EQ(view.wifi_password, "");
    EXPECT_EQ(view.wifi_password_mask, "");
    nw::wifi_password_edited(view, "pw");
    nw::wifi_show_password_toggled(view);
    EXPECT_TRUE(view.wifi_show_password);
    // Cancelling must also drop the password, even while it is set to be shown, and leads back to
    // the networks page.
    nw::wifi_login_cancelled(nav, view);
    EXPECT_EQ(view.wifi_password, "");
    EXPECT_EQ(nav.current_page, "wifi-join");
}

}  // namespace
