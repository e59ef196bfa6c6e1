// Turns of the session's loop in this process: the first turn's frame,
// lines and marker; the package-ready marker coming back; a panel fault
// acted on before anything is drawn; a stop that ends the wait at once; the
// wait's time-out; the orientation turning Home; a saved library view
// reaching the library; and the input a reopening replaces, closed only once
// the turn's frame is out.
#include "session_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>
#include <time.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include "loop.h"
#include "publishing.h"
#include "modules/power_states.h"
#include "power_actions.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "signals.h"
#include "standins.h"
#include "velmar_ui/panel/fb.h"
#include "machinery/stop_flag.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SessionLoop, TheFirstTurnDrawsHomeSaysSoAndMarksThePackageReady) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    s.settle = std::chrono::seconds(0);
    auto ended = ss::turn(s);
    ASSERT_FALSE(ended) << (ended && !*ended ? ended->error().text() : "");
    ASSERT_FALSE(f.panel().sent().empty());
    EXPECT_EQ(f.panel().sent()[0].mode, 1u);
    const fs::path marker = f.root() / "root/run/package-ready";
    EXPECT_EQ(orvell_testing::slurp(marker), std::to_string(::getpid()));
    EXPECT_TRUE(f.said("slate-session: the first frame was on the glass at "));
    EXPECT_TRUE(f.said("screen: home"));
    EXPECT_TRUE(s.loop.last_slow_step.has_value()) << "the 15-second step runs on the first turn";
    EXPECT_TRUE(f.said("session live: up past 0 s, so the selector has a session to judge the previous boot by"));
    EXPECT_TRUE(fs::exists(f.root() / "root/preferences/session-up"));

    // Once only: the next turn says neither again.
    f.take_lines();
    fs::remove(marker);
    ASSERT_FALSE(ss::turn(s));
    EXPECT_FALSE(f.said("first frame"));
    EXPECT_FALSE(f.said("screen:"));
    EXPECT_FALSE(f.said("session live"));
    EXPECT_EQ(orvell_testing::slurp(marker), std::to_string(::getpid())) << "the marker comes back";

    f.window().set_current_page(QStringLiteral("apps"));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(f.said("screen: apps"));
}

// Closing an input's folder watch can hold the session for a kernel grace
// period, so the input a reopening replaces stays open, unread, until the
// turn has sent its frame. Its node here is a pipe's reading end, which
// the session holds until it closes the input.
TEST(SessionLoop, TheInputAReopeningReplacesIsClosedOnlyOnceTheFrameIsSent) {
    namespace input = orvell_platform_linux::input;
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto piped = session_test::piped_input(s.profile);
    ASSERT_TRUE(piped.input);
    s.input.emplace(std::move(*piped.input));
    const auto read_end_open = [&] { return piped.read_end_open(); };

    std::vector<std::string> moments;
    s.open_input = [&](std::string_view moment) -> orvell_platform::Result<input::Input> {
        moments.emplace_back(moment);
        return input::Input::detached(input::InputKind::PowerKey, s.profile);
    };
    ASSERT_TRUE(ss::reopen_input(s, ss::kAfterShowAndGate));
    EXPECT_EQ(moments, std::vector<std::string>{std::string(ss::kAfterShowAndGate)});
    ASSERT_TRUE(s.input);
    EXPECT_EQ(s.input->device_count(), 0u) << "the new input is the one read";
    EXPECT_TRUE(read_end_open()) << "the replaced input was closed before the frame";

    const auto sent = f.panel().sent().size();
    ASSERT_FALSE(ss::turn(s));
    EXPECT_GT(f.panel().sent().size(), sent) << "the turn sent no frame";
    EXPECT_FALSE(read_end_open()) << "the replaced input outlived the turn that sent the frame";
    EXPECT_TRUE(s.replaced_inputs.empty());

    // A reopening that fails leaves no input, the replaced one included.
    s.open_input = [](std::string_view) -> orvell_platform::Result<input::Input> {
        return orvell_platform::fail(orvell_platform::ErrorKind::NotFound, "no input here");
    };
    const auto failed = ss::reopen_input(s, ss::kAfterShowAndGate);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "no input here");
    EXPECT_FALSE(s.input);
    EXPECT_TRUE(s.replaced_inputs.empty());
}

namespace {

// The session's nodes opened twice, as the kernel serves them: each
// descriptor gets every record from its open on. `before` writes into the
// first input's descriptors only (the second not yet open), `after` into
// both.
struct NodesOpenedTwice {
    struct Node {
        std::string path;
        bool touch = false;
        orvell_platform::UniqueFd writers[2];
        orvell_platform::UniqueFd readers[2];
        // Held here too, so a write after the session closed an input
        // finds a reader, as a kernel's does.
        orvell_platform::UniqueFd kept[2];
    };
    std::vector<Node> nodes;
    const orvell_platform::DeviceProfile* profile;

    explicit NodesOpenedTwice(const orvell_platform::DeviceProfile* p) : profile(p) {
        for (const auto& [path, touch] : {std::pair{"/dev/input/event0", false}, std::pair{"/dev/input/event2", true}}) {
            Node n;
            n.path = path;
            n.touch = touch;
            for (int i = 0; i < 2; ++i) {
                int ends[2];
                EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
                n.readers[i].reset(ends[0]);
                n.writers[i].reset(ends[1]);
                n.kept[i].reset(::fcntl(ends[0], F_DUPFD_CLOEXEC, 0));
            }
            nodes.push_back(std::move(n));
        }
    }
    // The input of open number `which` (0 or 1).
    orvell_platform_linux::input::Input input(int which) {
        namespace input = orvell_platform_linux::input;
        auto in = input::Input::detached(input::InputKind::PowerKey, profile);
        for (auto& n : nodes) {
            input::Device d;
            d.path = n.path;
            d.fd = std::move(n.readers[which]);
            if (n.touch) {
                d.touchscreen = true;
                d.touch.set_protocol_b();
            } else {
                d.home_key = d.power_key = true;
            }
            in.add_device(std::move(d));
        }
        in.x_max = 1403;
        in.y_max = 1871;
        return in;
    }
    // One frame of records on node `index`, stamped now on the monotonic
    // clock as a device's kernel stamps it.
    void write(std::size_t index, bool both, std::initializer_list<std::array<int, 3>> records) {
        timespec now{};
        ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &now), 0);
        std::vector<input_event> frame;
        for (const auto& [type, code, value] : records) {
            input_event e{};
            e.input_event_sec = now.tv_sec;
            e.input_event_usec = now.tv_nsec / 1000;
            e.type = static_cast<std::uint16_t>(type);
            e.code = static_cast<std::uint16_t>(code);
            e.value = value;
            frame.push_back(e);
        }
        const auto size = static_cast<ssize_t>(frame.size() * sizeof(input_event));
        for (int i = 0; i < (both ? 2 : 1); ++i)
            ASSERT_EQ(::write(nodes[index].writers[i].get(), frame.data(), frame.size() * sizeof(input_event)), size);
    }
    void before(std::size_t index, std::initializer_list<std::array<int, 3>> records) { write(index, false, records); }
    void after(std::size_t index, std::initializer_list<std::array<int, 3>> records) { write(index, true, records); }
};

constexpr std::size_t kKeys = 0, kGlass = 1;

}  // namespace

// The Home key pressed while Home was being made waits in the input opened
// before the window; start-up opens the input again past the PIN gate, and
// the key is not lost with the first input: the first turn dispatches it.
TEST(SessionLoop, AKeyPressedWhileHomeWasMadeIsDispatchedAfterTheReopening) {
    namespace input = orvell_platform_linux::input;
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    NodesOpenedTwice nodes(s.profile);
    s.input.emplace(nodes.input(0));
    f.window().set_current_page(QStringLiteral("apps"));
    ASSERT_FALSE(ss::turn(s));
    f.take_lines();

    nodes.before(kKeys, {{EV_KEY, KEY_HOME, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_HOME, 0}, {EV_SYN, SYN_REPORT, 0}});
    s.open_input = [&](std::string_view) -> orvell_platform::Result<input::Input> { return nodes.input(1); };
    ASSERT_TRUE(ss::reopen_input(s, ss::kAfterShowAndGate));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_EQ(f.window().get_current_page(), QStringLiteral("home")) << "the key pressed before the reopening was lost";
    EXPECT_TRUE(f.said("slate-session: touch: the first raw record this session read was type 1 code 102 value 1"));
}

// A finger that landed before the reopening and lifts after it is one tap:
// its landing is dispatched from the first input, its lift from the second,
// and the session is not left with a finger down.
TEST(SessionLoop, ATapBegunBeforeTheReopeningAndEndedAfterIsOneTap) {
    namespace input = orvell_platform_linux::input;
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    NodesOpenedTwice nodes(s.profile);
    s.input.emplace(nodes.input(0));
    ASSERT_FALSE(ss::turn(s));
    f.take_lines();

    nodes.before(kGlass, {{EV_ABS, ABS_MT_SLOT, 0},
                          {EV_ABS, ABS_MT_TRACKING_ID, 62},
                          {EV_ABS, ABS_MT_POSITION_X, 700},
                          {EV_ABS, ABS_MT_POSITION_Y, 1000},
                          {EV_SYN, SYN_REPORT, 0}});
    s.open_input = [&](std::string_view) -> orvell_platform::Result<input::Input> { return nodes.input(1); };
    ASSERT_TRUE(ss::reopen_input(s, ss::kAfterShowAndGate));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(s.loop.pressed) << "the finger's landing was lost";

    nodes.after(kGlass, {{EV_ABS, ABS_MT_TRACKING_ID, -1}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_FALSE(ss::turn(s));
    EXPECT_FALSE(s.loop.pressed) << "the lift was lost";
    const auto lines = f.take_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) { return l.text.starts_with("touch down: "); }),
              1)
        << "the finger landed twice";
}

// The serial tool and the network manager are left to the first frame: the
// wiring shows the Wi-Fi refresh as started and the serial unknown, as that
// frame shows them, and the turn that sends it starts both.
TEST(SessionLoop, TheSerialToolAndTheNetworkManagerRunOnceTheFirstFrameIsOut) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& network = s.features.network->state();
    EXPECT_FALSE(network.worker_running()) << "nmcli was started before the first frame";
    EXPECT_FALSE(s.features.device->state().serial_asked) << "the serial tool was started before the first frame";
    EXPECT_TRUE(f.window().model()->get_wifi_busy()) << "the first frame shows no refresh started";
    EXPECT_EQ(f.window().model()->get_device_serial(), QStringLiteral("Unavailable"));
    EXPECT_TRUE(s.features.network->busy());

    ASSERT_FALSE(ss::turn(s));
    ASSERT_TRUE(f.said("slate-session: the first frame was on the glass at "));
    EXPECT_TRUE(s.features.device->state().serial_asked);
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !f.standins().runs("nmcli").empty(); }, 5ms))
        << "no nmcli after the first frame";
    // Its outcome is taken as before: the refresh ends.
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            ss::turn(s);
            return !network.running();
        },
        5ms));
    EXPECT_FALSE(f.window().model()->get_wifi_busy());
}

// Closing the Books folder's watch set can hold the session for a kernel
// grace period too: the set a rebuild replaced stays open, unread, until
// the turn whose rescan it asked for has sent its frame.
TEST(SessionLoop, TheBooksWatchARebuildReplacesIsClosedOnlyOnceTheFrameIsSent) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    ASSERT_FALSE(ss::turn(s));
    ASSERT_TRUE(s.watch);
    ASSERT_TRUE(s.features.books->books.empty());
    const int old = s.watch->fd();
    const auto an_inotify = [](int fd) {
        std::error_code ec;
        return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) == "anon_inode:inotify";
    };
    // At each update: whether the old set was still open beside the new.
    std::vector<bool> kept_at_updates;
    f.on_each_update([&] { kept_at_updates.push_back(s.watch->fd() != old && an_inotify(old)); });
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books/small.epub", s.root / "books/a.epub");
    // The turns until the rescan the change asks for has the book: the
    // watch reports it once the change has settled.
    const auto guard = std::chrono::steady_clock::now() + 60s;
    while (s.features.books->books.empty() && std::chrono::steady_clock::now() < guard) {
        kept_at_updates.clear();
        ASSERT_FALSE(ss::turn(s));
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(s.features.books->books.size(), 1u);
    ASSERT_NE(s.watch->fd(), old) << "no new watch set";
    ASSERT_FALSE(kept_at_updates.empty()) << "the rescan's turn sent no frame";
    EXPECT_EQ(kept_at_updates.front(), true) << "the old watch set was closed before the frame";
    EXPECT_FALSE(an_inotify(old) && s.watch->fd() != old) << "the old watch set outlived the turn";
    EXPECT_EQ(s.watch->replaced_fd(), -1);
}

TEST(SessionLoop, APanelFaultEndsTheNextTurnBeforeAnythingIsDrawn) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    ASSERT_FALSE(ss::turn(s));
    const auto sent = f.panel().sent().size();
    f.window().set_current_page(QStringLiteral("apps"));
    velmar_ui::fb::PANEL_FAULT.store(true);
    auto ended = ss::turn(s);
    velmar_ui::fb::PANEL_FAULT.store(false);
    ASSERT_TRUE(ended);
    ASSERT_FALSE(*ended);
    EXPECT_EQ(ended->error().text(), ss::kPanelFailedHome);
    EXPECT_EQ(f.panel().sent().size(), sent);
}

TEST(SessionLoop, AStopDuringTheWaitEndsTheSessionRightAfterIt) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    ASSERT_TRUE(ss::install_stop_signals());
    std::size_t sent_at_wait = 0;
    std::atomic<int> waits{0};
    // The stop is sent once the loop has waited once and waits again. The
    // wait it ends began after the hook of the wait before it, so its own
    // time-out cannot come before that hook's instant plus the time-out the
    // loop plans: a loop that ends before then was ended by the stop. An
    // order of the loop's own instants, whatever the machine's load.
    // The stop waits until the loop is idle (the start's Wi-Fi run over, a
    // time-out of a second or more planned), so that a slow turn on a loaded
    // machine stays far inside it.
    std::atomic<bool> sent{false};
    std::atomic<int> planned_ms{0};
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> earliest_time_out, ended_at;
    std::thread stopper([&, loop = ::gettid()] {
        const auto guard = Clock::now() + 30s;
        while ((waits == 0 || planned_ms < 1000) && Clock::now() < guard) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(orvell_testing::waits_in_poll(loop)) << "the loop never waited again";
        sent = true;
        ::kill(::getpid(), SIGTERM);
    });
    const auto ran = ss::run_loop(s, [&](ss::Session& session) {
        const auto now = Clock::now();
        if (!sent.load()) {
            planned_ms = ss::plan_wait(session).timeout_ms;
            earliest_time_out = now + std::chrono::milliseconds(planned_ms.load());
        } else if (!ended_at) {
            ended_at = now;
        }
        ++waits;
        sent_at_wait = f.panel().sent().size();
    });
    stopper.join();
    velmar_launcher::machinery::stop_flag().store(false);
    ASSERT_TRUE(ran) << ran.error().text();
    // (A stop that lands while this hook runs, after a wait that ended by
    // itself, ends the loop before any further wait: then there is no wait
    // it ended to look at.)
    if (ended_at) {
        ASSERT_TRUE(earliest_time_out);
        EXPECT_LT(*ended_at, *earliest_time_out) << "the stop ends the wait, not its time-out";
    }
    EXPECT_GE(waits, 1);
    EXPECT_EQ(f.panel().sent().size(), sent_at_wait) << "no render after the stop";
    EXPECT_TRUE(f.said("slate-session: a stop was asked for; quiescing the panel and giving the clock back"));
}

TEST(SessionLoop, TheWaitIsShortWhileAFingerIsDown) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    // The Wi-Fi lists are read once at start (the stand-in nmcli answers at
    // once): busy until that run is taken.
    ASSERT_FALSE(ss::turn(s));
    // The run may end at any moment (on a loaded machine before the first
    // turn is over): the plan counts as made during it only when it ran
    // before and after.
    const bool scanning = s.features.network->running();
    const auto first = ss::plan_wait(s);
    if (scanning && s.features.network->running()) {
        EXPECT_TRUE(first.busy);
    }
    // Home's covers past its first frame come a part a turn: the session is
    // idle once those are made too.
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !s.features.network->running() && !s.features.list.busy(); },
        [&] {
            std::this_thread::sleep_for(10ms);
            ASSERT_FALSE(ss::turn(s));
        }));
    ASSERT_FALSE(s.features.network->running());
    auto idle = ss::plan_wait(s);
    EXPECT_FALSE(idle.busy);
    EXPECT_LE(idle.timeout_ms, 2000);
    EXPECT_GT(idle.timeout_ms, 250);
    s.loop.pressed = true;
    auto busy = ss::plan_wait(s);
    EXPECT_TRUE(busy.busy);
    EXPECT_LE(busy.timeout_ms, 250);
}

TEST(SessionLoop, AwayFromTheLibraryItsSheetsClose) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("library"));
    // The details sheet open as the library's book menu opens it (the
    // library writes it); the menu key as the window's header sets it.
    s.views.library.details_title = "Alice";
    s.features.library->write_now();
    w.set_library_menu_key(QStringLiteral("sort"));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_EQ(w.get_details_title(), QStringLiteral("Alice")) << "on the library they stay";
    w.set_current_page(QStringLiteral("home"));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(w.get_details_title().isEmpty());
    EXPECT_TRUE(w.get_library_menu_key().isEmpty());
}

TEST(SessionLoop, TheKeyboardFollowsWhatTheWindowShows) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& m = *f.window().model();
    ASSERT_FALSE(ss::turn(s));
    EXPECT_EQ(m.get_keyboard_action_label(), QStringLiteral("Done"));
    const auto four_rows = m.get_keyboard_rows()->count();
    const auto builds = s.features.keyboard->builds();

    f.window().set_current_page(QStringLiteral("terminal"));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_EQ(m.get_keyboard_action_label(), QStringLiteral("Enter"));
    EXPECT_GT(m.get_keyboard_rows()->count(), four_rows) << "the terminal's digit row";
    ASSERT_FALSE(ss::turn(s));
    EXPECT_EQ(s.features.keyboard->builds(), builds + 1) << "built again only on a change";

    f.window().set_current_page(QStringLiteral("home"));
    ASSERT_FALSE(ss::turn(s));
    EXPECT_EQ(m.get_keyboard_action_label(), QStringLiteral("Done"));
    EXPECT_EQ(m.get_keyboard_rows()->count(), four_rows);
}

TEST(SessionLoop, TheOrientationFileTurnsHome) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    orvell_testing::TempDir dir;
    const fs::path file = dir.file("orientation", "portrait-right");
    s.orientation.emplace(velmar_launcher::modules::orientation::OrientationWatch::open_at(file, true, true));
    f.window().set_auto_rotate(true);
    ASSERT_FALSE(ss::turn(s));
    EXPECT_FALSE(f.said("orientation:"));
    const auto sent = f.panel().sent().size();

    orvell_testing::spill(file, "portrait-left");
    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(f.said("slate-session: orientation: Home turns from None to Cw180"));
    EXPECT_EQ(f.panel().rotation(), velmar_ui::fb::Rotation::Cw180);
    ASSERT_GT(f.panel().sent().size(), sent);
    const auto* rm2 = session_test::remarkable2();
    EXPECT_EQ(f.panel().sent().back().width, rm2->panel_width) << "the whole picture again";
    EXPECT_EQ(f.panel().sent().back().height, rm2->panel_height);

    // The switch off: upright again.
    f.take_lines();
    f.window().set_auto_rotate(false);
    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(f.said("slate-session: orientation: Home turns from Cw180 to None"));
}

// The marker attached to the holder: the next turn shows its charge on the
// pen ring, draws it and waits no longer than the notice's next check; taken
// off, the ring goes.
TEST(SessionLoop, TheMarkersNoticeReachesThePenRing) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    orvell_testing::TempDir dir;
    namespace pn = velmar_launcher::modules::pen_notice;
    pn::Paths paths{dir / "hall", dir / "nfc", dir / "elants"};
    ASSERT_EQ(::mkfifo(paths.sensor.c_str(), 0600), 0);
    fs::create_directories(paths.holder);
    orvell_testing::spill(paths.holder / "present", "1\n");
    orvell_testing::spill(paths.holder / "capacity", "83\n");
    orvell_testing::spill(paths.holder / "status", "Charging\n");
    s.pen.emplace(pn::PenNotice::open(true, dir / "marker-level", paths));
    const orvell_platform::UniqueFd hall(::open(paths.sensor.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(hall);
    const auto send = [&](int value) {
        input_event e{};
        e.type = EV_SW;
        e.code = SW_PEN_INSERTED;
        e.value = value;
        ASSERT_EQ(::write(hall.get(), &e, sizeof e), static_cast<ssize_t>(sizeof e));
    };
    const auto& m = *f.window().model();
    ASSERT_FALSE(ss::turn(s));
    EXPECT_FALSE(m.get_pen_known());
    EXPECT_EQ(s.loop.wake_deadline, std::nullopt);
    const auto sent = f.panel().sent().size();

    send(1);
    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(m.get_pen_known());
    EXPECT_EQ(m.get_pen_battery_percent(), 83);
    EXPECT_TRUE(m.get_pen_attached());
    EXPECT_GT(f.panel().sent().size(), sent) << "the ring was drawn";
    EXPECT_LE(ss::plan_wait(s).timeout_ms, 500);

    send(0);
    ASSERT_FALSE(ss::turn(s));
    EXPECT_FALSE(m.get_pen_known());
    EXPECT_EQ(s.loop.wake_deadline, std::nullopt);
}

// The settings' callbacks are the session's own: a view chosen on the
// window is saved, and the next turn gives it to the library; the clock
// pages are shown on the first turn of each minute.
TEST(SessionLoop, ASavedLibraryViewReachesTheLibraryOnTheNextTurn) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    ASSERT_FALSE(ss::turn(s));
    ASSERT_TRUE(s.loop.last_minute);
    EXPECT_FALSE(s.features.books->cover_view);
    w.invoke_library_view_toggled(1);
    EXPECT_TRUE(s.features.preferences->changed);
    EXPECT_NE(orvell_testing::slurp(f.root() / "prefs/home.conf").find("library-view=cover"), std::string::npos);
    ASSERT_FALSE(ss::turn(s));
    EXPECT_FALSE(s.features.preferences->changed);
    EXPECT_TRUE(s.features.books->cover_view);
    // Get books and weather hold the same record.
    EXPECT_EQ(s.features.home_prefs.get(),
              static_cast<velmar_launcher::modules::HomePreferences*>(s.features.preferences.get()));
}

// Home's covers still to make at a start: the reader that makes them starts
// only once the first frame is on the glass, at the next turn without a
// wait; the frame it follows already shows the books.
TEST(SessionLoop, NoCoverIsStartedBeforeTheFirstFrameIsOnTheGlass) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const fs::path asked = f.root() / "asked";
    fs::create_directories(s.root / "bin");
    standins::script(s.root / "bin/velmar-reader", "[ \"$1\" = --thumb ] || exit 1\necho \"$2\" >> '" + asked.string() +
                                                       "'\nprintf 'P5\\n3 4\\n255\\n012345678901' > \"$3\"\n");
    for (const char* book : {"small.epub", "sample-pandoc.epub", "sample-calibre.epub"})
        fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / book, s.root / "books" / book);
    s.features.books->poll({s.views.library});

    ASSERT_FALSE(ss::turn(s));
    ASSERT_TRUE(f.said("slate-session: the first frame was on the glass at "));
    ASSERT_FALSE(f.panel().sent().empty());
    EXPECT_FALSE(s.features.artwork->running_cover()) << "a cover was started before the first frame";
    EXPECT_FALSE(fs::exists(asked));
    EXPECT_EQ(s.features.artwork->queued_covers().size(), 3u) << "the covers are asked for all the same";
    const auto plan = ss::plan_wait(s);
    EXPECT_TRUE(plan.busy);
    EXPECT_EQ(plan.timeout_ms, 0) << "the covers wait for a turn, not for the wait's time-out";

    ASSERT_FALSE(ss::turn(s));
    EXPECT_TRUE(s.features.artwork->running_cover()) << "no cover was started after the first frame";
    const auto all_made = [&] {
        ss::turn(s);
        return !s.features.artwork->is_busy();
    };
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, all_made, 5ms));
    std::istringstream lines(orvell_testing::slurp(asked));
    std::vector<std::string> order;
    for (std::string line; std::getline(lines, line);) order.push_back(line);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_GT(ss::plan_wait(s).timeout_ms, 0) << "no more covers to start";
}

// Twenty-four books, the library in cover view turned to its second page: every
// book on that page gets its cover from the extraction (a stand-in reader
// that writes a small picture and notes which book it was asked for), those
// books before any other and the smallest file first; turning on to the
// third page does the same for its books.
TEST(SessionLoop, EveryLibraryPageShownGetsItsCoversSmallestFileFirst) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const fs::path asked = f.root() / "asked";
    fs::create_directories(s.root / "bin");
    standins::script(s.root / "bin/velmar-reader", "[ \"$1\" = --thumb ] || exit 1\necho \"$2\" >> '" + asked.string() +
                                                       "'\nprintf 'P5\\n3 4\\n255\\n012345678901' > \"$3\"\n");
    const char* sources[] = {"small.epub", "sample-pandoc.epub", "sample-calibre.epub"};
    for (int i = 0; i < 24; ++i)
        fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / sources[i % 3],
                      s.root / "books" / ("b" + std::to_string(10 + i) + ".epub"));
    auto& books = *s.features.books;
    books.cover_view = true;
    books.poll({s.views.library});
    f.window().set_current_page(QStringLiteral("library"));

    const auto page_gets_its_covers = [&](std::int32_t page) {
        SCOPED_TRACE(page);
        fs::remove(asked);
        f.window().invoke_library_paged(page);
        ASSERT_EQ(books.page_paths.size(), 8u);
        std::vector<std::pair<std::uintmax_t, std::string>> by_size;
        for (const auto& p : books.page_paths) by_size.emplace_back(fs::file_size(p), p.string());
        std::ranges::stable_sort(by_size, {}, &std::pair<std::uintmax_t, std::string>::first);

        const auto covered = [&] {
            const auto& rows = f.window().model()->library_rows_list();
            return rows.size() == 8 &&
                   std::ranges::all_of(rows, [](const auto& r) { return r.has_cover && !r.cover.isNull(); });
        };
        // The covers are made by children at the lowest priority: on a busy
        // machine they come when the machine has a moment.
        ASSERT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return covered() && !s.features.artwork->is_busy(); },
            [&] {
                ASSERT_FALSE(ss::turn(s));
                std::this_thread::sleep_for(5ms);
            }))
            << "the covers never came";
        EXPECT_TRUE(covered()) << "a book on the page shows no cover";
        EXPECT_EQ(f.window().model()->get_library_page(), page);
        std::istringstream lines(orvell_testing::slurp(asked));
        std::vector<std::string> order;
        for (std::string line; std::getline(lines, line);) order.push_back(line);
        ASSERT_GE(order.size(), by_size.size());
        for (std::size_t i = 0; i < by_size.size(); ++i) EXPECT_EQ(order[i], by_size[i].second) << i;
    };
    page_gets_its_covers(1);
    page_gets_its_covers(2);
}

}  // namespace
