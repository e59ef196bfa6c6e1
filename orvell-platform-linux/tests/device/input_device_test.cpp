// The whole path from mocked device nodes: classification, replayed event
// files, the pen pump and hot-plug.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "capture.h"
#include "event_print.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input.h"
#include "orvell_testbed/testbed.h"

namespace in = orvell_platform_linux::input;
namespace op = orvell_platform;
using in::Event;
using in::EventKind;
using Events = std::vector<Event>;
using namespace std::chrono_literals;

namespace {

const op::DeviceProfile* profile(const char* model) { return op::profile_for_model(model); }

// A macro rather than a function because GTEST_SKIP and the fatal ASSERT_TRUE leave the function
// they stand in, so the test itself has to end here. Without the preload the test is skipped; with
// it, a testbed that did not come up is a failure. The do-while makes it one statement, so it
// takes a semicolon like a call.
#define REQUIRE_TESTBED(tb)                                                  \
    do {                                                                     \
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << (tb).error(); \
        ASSERT_TRUE((tb).ok()) << (tb).error();                              \
    } while (0)

// Polls until `count` events arrived or the time is up.
Events collect(in::Input& input, std::size_t count, std::chrono::milliseconds limit = 3000ms) {
    // Each poll's batch is added whole, so the result can hold more than `count` events, and on a
    // timeout it holds fewer. An exact comparison therefore catches a surplus event in the same
    // batch, but not one that would arrive after the return; settle() is for that.
    Events all;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (all.size() < count && std::chrono::steady_clock::now() < end) {
        input.wait({}, 50);
        auto got = input.poll();
        all.insert(all.end(), got.begin(), got.end());
    }
    return all;
}

// Polls for a while and returns everything.
Events settle(in::Input& input, std::chrono::milliseconds span) {
    // Runs for the full span however much has arrived, which is what lets a test state that
    // nothing came, or nothing more. The span has to outlast the recording being replayed, or its
    // last events are missed.
    Events all;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        input.wait({}, 20);
        auto got = input.poll();
        all.insert(all.end(), got.begin(), got.end());
    }
    return all;
}

// Gives null for a path the input does not hold. The pointer leads into the input's own device
// list, so look it up again after a poll, which can add or drop devices on hot-plug.
const in::Device* device_at(const in::Input& input, const std::string& path) {
    for (const auto& d : input.devices())
        if (d.path == path) return &d;
    return nullptr;
}

}  // namespace

TEST(DeviceClassification, KoboNodesAndTheirLines) {
    orvell_testbed::Testbed tb("kobo-libra2");
    REQUIRE_TESTBED(tb);
    // The capture has to stand before the open, since the lines compared at the end are printed
    // while the nodes are being opened.
    StderrCapture err;
    auto input = in::Input::open_watching_with(in::InputKind::PowerKey, profile("Kobo Libra 2"));
    ASSERT_TRUE(input) << input.error().message;
    ASSERT_EQ(input->device_count(), 3u) << "the accelerometer is nothing this reads";
    const auto* keys = device_at(*input, tb.node("keys"));
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->page_keys);
    EXPECT_FALSE(keys->home_key) << "the Kobo has no Home key";
    EXPECT_FALSE(keys->page_turner);
    EXPECT_TRUE(device_at(*input, tb.node("power"))->power_key);
    const auto* touch = device_at(*input, tb.node("touch"));
    EXPECT_TRUE(touch->touchscreen && touch->touch.protocol_b());
    EXPECT_FALSE(touch->silence_armed);
    // The arrays compare all four limits in one check. The extra parentheses are needed because
    // the preprocessor would take the commas inside the braces as further macro arguments.
    EXPECT_EQ((std::array{input->x_min, input->x_max, input->y_min, input->y_max}), (std::array{0, 1263, 0, 1679}));
    EXPECT_TRUE(input->watching());
    // The whole text is compared, so this also fixes the order of the nodes and fails on one line
    // too many, such as one for a node that is passed over.
    EXPECT_EQ(err.text(),
              "velmar-launcher2: page keys /dev/input/event0 \"gpio-keys\"\n"
              "velmar-launcher2: power key /dev/input/event1 \"bd71828-pwrkey\": this process holds the daemon's "
              "inhibitor hook, so the short push is its own while it does\n"
              "velmar-launcher2: touch /dev/input/event2 \"elan_touchscreen\": BTN_TOUCH yes, ABS_MT_TRACKING_ID "
              "yes, ABS_MT_SLOT yes - protocol B\n");
}

TEST(DeviceClassification, HomeKeyOnlyWhereTheProfileHasOne) {
    orvell_testbed::Testbed tb("remarkable1");
    REQUIRE_TESTBED(tb);
    auto rm1 = in::Input::open_watching_with(in::InputKind::Basic, profile("reMarkable 1.0"));
    ASSERT_TRUE(rm1);
    const auto* gpio = device_at(*rm1, tb.node("keys"));
    ASSERT_TRUE(gpio);
    EXPECT_TRUE(gpio->home_key);
    EXPECT_FALSE(gpio->power_key) << "kind 0 leaves the power key alone";
    EXPECT_TRUE(device_at(*rm1, tb.node("pen"))->pen.has_value());
    // An opened pen brings a pump with it: the two are separate members, and a pen node is
    // expected to have both.
    EXPECT_TRUE(device_at(*rm1, tb.node("pen"))->pump != nullptr);

    // The same node on a profile without a Home key is only a page turner.
    auto other = in::Input::open_watching_with(in::InputKind::Basic, profile("reMarkable 2.0"));
    ASSERT_TRUE(other);
    const auto* g = device_at(*other, tb.node("keys"));
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->home_key);
    EXPECT_TRUE(g->page_turner);
    // The flag is expected here under the reMarkable 2.0 profile, while the Kobo test above
    // expects it unset on its touch node.
    EXPECT_TRUE(device_at(*other, tb.node("touch"))->silence_armed);

    // Without a profile no pen is opened.
    auto none = in::Input::open_watching_with(in::InputKind::Basic, nullptr);
    ASSERT_TRUE(none);
    // The pen is absent from the device list altogether, not listed with an empty `pen`, so the
    // lookup by path gives null.
    EXPECT_EQ(device_at(*none, tb.node("pen")), nullptr);
}

TEST(DeviceClassification, SessionOpenersKeepOnlyTheirNodes) {
    orvell_testbed::Testbed tb("remarkable1");
    REQUIRE_TESTBED(tb);
    auto buttons = in::Input::open_buttons_with(profile("reMarkable 1.0"));
    ASSERT_TRUE(buttons) << buttons.error().message;
    ASSERT_EQ(buttons->device_count(), 1u);
    EXPECT_EQ(buttons->devices()[0].path, tb.node("keys"));
    // Unlike open_watching_with, the buttons opener does not look out for devices plugged in
    // later.
    EXPECT_FALSE(buttons->watching());

    // Made while `tb` is still alive: the newer testbed is the one the next opens look at, so the
    // first device's keys are no longer found.
    orvell_testbed::Testbed bare("unsupported-board");
    ASSERT_TRUE(bare.ok()) << bare.error();
    auto none = in::Input::open_buttons_with(profile("reMarkable 1.0"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, op::ErrorKind::NotFound);
    EXPECT_EQ(none.error().message, "No built-in Home/power keys");
    // Same board, other profile: the wording of the error follows the keys the profile promises,
    // so a device without a Home key is told only of the power key.
    auto none2 = in::Input::open_buttons_with(profile("reMarkable 2.0"));
    ASSERT_FALSE(none2);
    EXPECT_EQ(none2.error().message, "No built-in power key");
}

// The touch node is found past the pen and the keys, and the descriptor it
// was asked through comes with it, still open on that node.
TEST(DeviceClassification, TheTouchNodeComesWithItsOpenDescriptor) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    auto touch = in::open_touch_node();
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->path, tb.node("touch"));
    EXPECT_EQ(in::touch_node_path(), tb.node("touch"));
    ASSERT_TRUE(touch->fd);
    // The name is asked through the descriptor and not the path, so it shows which node the
    // descriptor is really open on.
    EXPECT_EQ(in::name_of(touch->fd.get()), "pt_mt");
}

// A testbed is the machine the platform reads from when it is made until it
// goes: in a test program whose tests stand on different devices, each
// test's start reads its own device's model, not the first one read.
TEST(DeviceModel, ThePlatformReadsTheModelOfTheTestbedItStandsOn) {
    // REQUIRE_TESTBED cannot serve here, because it needs a testbed to ask and this test must
    // first read the machine's own model with none standing.
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    // Read before the first testbed is made, as the value to return to. It may be null on a
    // machine with no known model, so it is only compared and not dereferenced.
    const op::DeviceProfile* const own = op::current();
    const struct {
        const char* device;
        const char* model;
    } beds[] = {{"remarkable1", "reMarkable 1.0"}, {"remarkable2", "reMarkable 2.0"}, {"kobo-libra2", "Kobo Libra 2"}};
    for (const auto& bed : beds) {
        {
            // The inner block ends this testbed before the check that follows it, so that check
            // sees the state after its destructor has run.
            orvell_testbed::Testbed tb(bed.device);
            ASSERT_TRUE(tb.ok()) << tb.error();
            // Pointers are compared, not contents: the current profile and the one looked up by
            // model name must be the same entry.
            EXPECT_EQ(op::current(), profile(bed.model)) << bed.device;
            EXPECT_EQ(op::capabilities().home_key, profile(bed.model)->capabilities.home_key) << bed.device;
        }
        EXPECT_EQ(op::current(), own) << "this machine's own model, once the " << bed.device << " testbed went";
    }
}

// A testbed with an input on it, for one replay per node.
struct Rig {
    // The order of the members matters: they are destroyed in reverse, so the input closes its
    // nodes while the testbed that provides them still stands.
    orvell_testbed::Testbed tb;
    std::optional<in::Input> input;
    // A constructor cannot use the fatal assertions, which return from their function. A failure
    // therefore only leaves `input` empty, and REQUIRE_RIG must follow each Rig before `input` is
    // used. A null model opens the input without a profile.
    Rig(const char* device, const char* model, in::InputKind kind = in::InputKind::Basic) : tb(device) {
        if (!tb.ok()) return;
        auto i = in::Input::open_watching_with(kind, model ? profile(model) : nullptr);
        if (i) input.emplace(std::move(*i));
    }
};

// The testbed is checked first, so a run without the preload is skipped instead of failing on the
// empty input that results from it.
#define REQUIRE_RIG(rig)                      \
    do {                                      \
        REQUIRE_TESTBED((rig).tb);            \
        ASSERT_TRUE((rig).input.has_value()); \
    } while (0)

TEST(DeviceReplay, ProtocolBTap) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("touch", "tap-b")) << r.tb.error();
    EXPECT_EQ(collect(*r.input, 2), (Events{Event::touch_down(300, 400), Event::touch_up(300, 400)}));
    EXPECT_TRUE(r.input->first_event().has_value());
    // A node takes one play for the life of its testbed, so a second is refused even with another
    // recording. Tests that need more either use send() or make a second Rig.
    EXPECT_FALSE(r.tb.play("touch", "swipe-b"));
}

// Sent rather than played: as often as the test likes, each arriving only
// when it is sent, a node that has played included.
TEST(DeviceReplay, SentTapsArriveWhenSentAndAsOftenAsSent) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    // Nothing may arrive before the first send; otherwise the tap collected below could be one
    // that was already waiting.
    EXPECT_TRUE(settle(*r.input, 200ms).empty());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(r.tb.send("touch", "tap-b")) << r.tb.error();
        EXPECT_EQ(collect(*r.input, 2), (Events{Event::touch_down(300, 400), Event::touch_up(300, 400)})) << i;
    }
    // The sends above have not used up the node's one play. What it yields is thrown away, as it
    // is here only to put the node in the state of having played.
    ASSERT_TRUE(r.tb.play("touch", "lift-b")) << r.tb.error();
    (void)settle(*r.input, 300ms);
    ASSERT_TRUE(r.tb.send("touch", "tap-b")) << r.tb.error();
    EXPECT_EQ(collect(*r.input, 2), (Events{Event::touch_down(300, 400), Event::touch_up(300, 400)}));
    EXPECT_FALSE(r.tb.send("touch", "no-such-recording"));
}

// A send while a replay is still going on the same node comes after it: one
// finger's strokes are read in the order the test made them, and the frames
// of two writers would otherwise interleave into one stroke.
TEST(DeviceReplay, ASendWaitsForTheReplayOnItsNode) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    char dir[] = "/tmp/orvell-in-order-XXXXXX";
    // mkdtemp writes the real name over the X's, so `dir` must be a writable array and the paths
    // can be built from it only after this call.
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string played = std::string(dir) + "/played.events", sent = std::string(dir) + "/sent.events";
    {
        // The stream lives in its own block so that it is flushed and closed before the file is
        // handed to play().
        std::ofstream out(played);
        int n = 0;
        for (const char* at : {"0.000000", "0.400000", "0.800000"}) {
            // Each round writes two frames with one stamp: the finger comes down at x = 100 + 10n,
            // y = 200, then the -1 lifts it. For n = 0, 1, 2 that gives taps at x = 100, 110 and
            // 120, so the expected list shows which stroke came when.
            out << "E: " << at << " 0003 002f 0\nE: " << at << " 0003 0039 " << 20 + n << "\nE: " << at << " 0003 0035 "
                << 100 + 10 * n << "\nE: " << at << " 0003 0036 200\nE: " << at << " 0000 0000 0\n"
                << "E: " << at << " 0003 0039 -1\nE: " << at << " 0000 0000 0\n";
            ++n;
        }
    }
    // The temporary stream closes at the end of this statement. The tap at 900, 900 is far from
    // the played ones, so it would stand out if it landed among them.
    std::ofstream(sent) << "E: 0.100000 0003 002f 0\nE: 0.100000 0003 0039 30\nE: 0.100000 0003 0035 900\n"
                           "E: 0.100000 0003 0036 900\nE: 0.100000 0000 0000 0\n"
                           "E: 0.100000 0003 0039 -1\nE: 0.100000 0000 0000 0\n";
    ASSERT_TRUE(r.tb.play("touch", played)) << r.tb.error();
    ASSERT_TRUE(r.tb.send("touch", sent)) << r.tb.error();
    // Eight events: a down and an up for each of the three played taps, then the two of the sent
    // tap.
    EXPECT_EQ(collect(*r.input, 8),
              (Events{Event::touch_down(100, 200), Event::touch_up(100, 200), Event::touch_down(110, 200),
                      Event::touch_up(110, 200), Event::touch_down(120, 200), Event::touch_up(120, 200),
                      Event::touch_down(900, 900), Event::touch_up(900, 900)}));
    std::filesystem::remove_all(dir);
}

// A send is "read" only once the program has taken it: just after the
// write the bytes can still wait in the terminal's own buffer, counted
// nowhere, and a test that went on then would race the program. One frame a
// send, so every round has only fresh bytes.
TEST(DeviceReplay, WhatWasSentIsUnreadUntilTheProgramReadsIt) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    char dir[] = "/tmp/orvell-unread-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string down = std::string(dir) + "/down.events", up = std::string(dir) + "/up.events";
    // Press and lift are kept in separate files so that each send carries exactly one frame, and
    // each frame makes exactly one event.
    std::ofstream(down) << "E: 0.100000 0003 002f 0\nE: 0.100000 0003 0039 11\nE: 0.100000 0003 0035 300\n"
                           "E: 0.100000 0003 0036 400\nE: 0.100000 0000 0000 0\n";
    std::ofstream(up) << "E: 0.100000 0003 0039 -1\nE: 0.100000 0000 0000 0\n";
    Events seen;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(r.tb.send("touch", i % 2 == 0 ? down : up)) << r.tb.error();
        // A limit of 0 ms only looks and does not wait. Nothing has polled since the send, so a
        // true answer here would mean that bytes still on their way were taken for read.
        ASSERT_FALSE(r.tb.wait_read("touch", 0ms)) << "round " << i << ": nothing has read the frame yet";
        // The limit is there so that a frame that never gets read fails the round instead of
        // hanging the test.
        const auto guard = std::chrono::steady_clock::now() + 30s;
        while (!r.tb.wait_read("touch", 0ms) && std::chrono::steady_clock::now() < guard) {
            r.input->wait({}, 50);
            for (const Event& e : r.input->poll()) seen.push_back(e);
        }
        // The loop also ends when the guard runs out, so the answer is asked once more to tell the
        // two endings apart.
        ASSERT_TRUE(r.tb.wait_read("touch", 0ms)) << r.tb.error();
    }
    for (const Event& e : r.input->poll()) seen.push_back(e);
    // 1000 rounds of one event each. Even rounds press and odd rounds lift, so round 998 is the
    // last press and round 999 the last lift; a lost or doubled frame changes the count.
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen[998], Event::touch_down(300, 400));
    EXPECT_EQ(seen[999], Event::touch_up(300, 400));
    std::filesystem::remove_all(dir);
}

// Records stamped at second 32 come whole: umockdev's own replay takes a
// first data byte 32 for the space before it, and every record after one
// such would be read out of step. (The first record plays at once, so the
// taps come a few tenths apart.)
TEST(DeviceReplay, RecordsStampedAtSecond32ComeWhole) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    char dir[] = "/tmp/orvell-second-32-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/taps.events";
    {
        std::ofstream out(file);
        out << "# EVEMU 1.3\n# taps across second 32\n";
        int n = 0;
        // One stamp before second 32, three within it and one after, so the replay goes into that
        // second and out again.
        for (const char* at : {"31.900000", "32.000000", "32.400000", "32.800000", "33.200000"}) {
            // Each tap has its own place: n = 0 is at 300, 400 and n = 4 at 340, 440. A record
            // read out of step then shows up as a wrong position or a missing event.
            out << "E: " << at << " 0003 002f 0\nE: " << at << " 0003 0039 " << 40 + n << "\nE: " << at << " 0003 0035 "
                << 300 + 10 * n << "\nE: " << at << " 0003 0036 " << 400 + 10 * n << "\nE: " << at << " 0000 0000 0\n";
            out << "E: " << at << " 0003 0039 -1\nE: " << at << " 0000 0000 0\n";
            ++n;
        }
    }
    ASSERT_TRUE(r.tb.play("touch", file)) << r.tb.error();
    Events want;
    for (int n = 0; n < 5; ++n) {
        want.push_back(Event::touch_down(300 + 10 * n, 400 + 10 * n));
        want.push_back(Event::touch_up(300 + 10 * n, 400 + 10 * n));
    }
    EXPECT_EQ(collect(*r.input, 10), want);
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(file.c_str());
    ::rmdir(dir);
}

TEST(DeviceReplay, ProtocolBSwipe) {
    Rig r("kobo-libra2", "Kobo Libra 2");
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("touch", "swipe-b")) << r.tb.error();
    auto swipe = collect(*r.input, 7);
    // Fatal, because collect() may return short after its time limit and the lines below index
    // into the result.
    ASSERT_EQ(swipe.size(), 7u);
    EXPECT_EQ(swipe.front(), Event::touch_down(100, 500));
    EXPECT_EQ(swipe[3], Event::touch_move(400, 500));
    // The lift carries the finger's last position, not the one where it came down.
    EXPECT_EQ(swipe.back(), Event::touch_up(600, 500));
}

TEST(DeviceReplay, DroppedEventsReleaseTheFinger) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("touch", "drop-b")) << r.tb.error();
    // settle() and not collect(), to show that nothing follows the lift. The finger is released at
    // 260, 350, the last place it was known to be.
    EXPECT_EQ(settle(*r.input, 400ms),
              (Events{Event::touch_down(250, 350), Event::touch_move(260, 350), Event::touch_up(260, 350)}));
}

TEST(DeviceReplay, PinchInBothProtocols) {
    {
        Rig r("remarkable1", "reMarkable 1.0");
        REQUIRE_RIG(r);
        ASSERT_TRUE(r.tb.play("touch", "pinch-b")) << r.tb.error();
        auto got = settle(*r.input, 400ms);
        // Only the first finger makes touch events; the second shows solely as the pinch distance.
        // That distance grows by 100 for each 50 the first finger moves, as when both move apart
        // equally. Within a step the move comes before its pinch.
        EXPECT_EQ(
            got, (Events{Event::touch_down(200, 300), Event::pinch(300), Event::touch_move(150, 300), Event::pinch(400),
                         Event::touch_move(100, 300), Event::pinch(500), Event::touch_up(100, 300)}));
    }
    // No profile is passed, so this also shows that touch is read without one.
    Rig r("unsupported-board", nullptr);
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("touch", "pinch-a")) << r.tb.error();
    EXPECT_EQ(settle(*r.input, 400ms),
              (Events{Event::touch_down(1000, 1000), Event::pinch(500), Event::touch_up(1000, 1000)}));
}

TEST(DeviceReplay, PenStrokeThroughThePumpScaledToTheTouchPanel) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    auto input = in::Input::open_watching_with(in::InputKind::Basic, profile("reMarkable 2.0"));
    ASSERT_TRUE(input);
    ASSERT_TRUE(tb.play("pen", "pen-stroke")) << tb.error();
    // The reMarkable 2 swaps the digitiser's axes: its y runs along x.
    const auto x = [](int dy) { return static_cast<int>(1403LL * dy / 15725); };
    const auto y = [](int dx) { return static_cast<int>(1871LL * dx / 20967); };
    EXPECT_EQ(settle(*input, 400ms), (Events{Event::touch_down(x(3000), y(4000)), Event::touch_move(x(3000), y(5000)),
                                             Event::touch_move(x(3000), y(6000)), Event::touch_up(x(3000), y(6000))}));

    // A finger right after the pen left is refused.
    ASSERT_TRUE(tb.play("touch", "tap-b")) << tb.error();
    // The replay has to follow the stroke closely, as the refusal depends on the pen having only
    // just left. The same recording gives a tap in ProtocolBTap, so the empty result is due to the
    // pen.
    EXPECT_EQ(settle(*input, 300ms), Events{});
}

// A finger held 800 ms on the glass, read only after it lifted (a loop that
// came round late): the press and the lift come in one poll and still say
// how long the finger stayed, as the node stamped them.
TEST(DeviceReplay, APressReadLateKeepsItsMoment) {
    Rig r("remarkable2", "reMarkable 2.0");
    REQUIRE_RIG(r);
    EXPECT_TRUE(settle(*r.input, 200ms).empty());
    // Taken before the send and on the steady clock, the one the events' `at` is compared with
    // below.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.tb.send("touch", "minesweeper-hold-rm2")) << r.tb.error();  // returns once lifted
    const Events got = collect(*r.input, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, in::EventKind::TouchDown);
    EXPECT_EQ(got[1].kind, in::EventKind::TouchUp);
    EXPECT_GE(got[0].at, before);
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(got[1].at - got[0].at);
    // One millisecond of play on either side of 800, partly because duration_cast cuts off the
    // fraction. Events stamped when they were polled would lie almost together and fail this.
    EXPECT_GE(held, 799ms);
    EXPECT_LE(held, 801ms);
}

TEST(DeviceReplay, PageKeysShortAndLong) {
    Rig forward("kobo-libra2", "Kobo Libra 2");
    REQUIRE_RIG(forward);
    ASSERT_TRUE(forward.tb.play("keys", "page-forward")) << forward.tb.error();
    EXPECT_EQ(collect(*forward.input, 1), (Events{Event::page_forward(false)}));
    // A second Rig because the node of the first has had its one play. The flag in the expected
    // events tells a long press (true) from a short one (false).
    Rig back("kobo-libra2", "Kobo Libra 2");
    REQUIRE_RIG(back);
    ASSERT_TRUE(back.tb.play("keys", "page-back-long")) << back.tb.error();
    EXPECT_EQ(collect(*back.input, 1), (Events{Event::page_back(true)}));
}

TEST(DeviceReplay, ScreenshotChord) {
    Rig r("kobo-libra2", "Kobo Libra 2");
    REQUIRE_RIG(r);
    StderrCapture err;
    ASSERT_TRUE(r.tb.play("keys", "screenshot-chord")) << r.tb.error();
    // The span goes well past the 1000 ms hold, so that a page turn on letting the buttons go, or
    // a second screenshot, would show up in the list.
    EXPECT_EQ(settle(*r.input, 2200ms), (Events{Event::screenshot()}));
    EXPECT_EQ(err.count("both page buttons held for 1000 ms"), 1);
}

TEST(DeviceReplay, HomeKey) {
    Rig r("remarkable1", "reMarkable 1.0", in::InputKind::PowerKey);
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("keys", "home")) << r.tb.error();
    EXPECT_EQ(collect(*r.input, 1), (Events{Event::home()}));
}

TEST(DeviceReplay, PowerKey) {
    Rig r("kobo-libra2", "Kobo Libra 2", in::InputKind::PowerKey);
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("power", "power")) << r.tb.error();
    EXPECT_EQ(collect(*r.input, 1), (Events{Event::power()}));
}

TEST(DeviceReplay, TheRemarkable1KeysTurnPages) {
    Rig r("remarkable1", "reMarkable 1.0");
    REQUIRE_RIG(r);
    ASSERT_TRUE(r.tb.play("keys", "left-right")) << r.tb.error();
    EXPECT_EQ(collect(*r.input, 2), (Events{Event::page_back(false), Event::page_forward(false)}));
}

TEST(DeviceHotPlug, APageTurnerComesGoesAndComesBack) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    auto input = in::Input::open_watching_with(in::InputKind::Basic, profile("reMarkable 2.0"));
    ASSERT_TRUE(input);
    ASSERT_TRUE(input->watching());
    // Counted rather than written as a number, so the checks below speak only of the page turner
    // coming and going.
    const auto before = input->device_count();

    ASSERT_TRUE(tb.plug("page-turner")) << tb.error();
    // A plugged device is taken in while the input is waited on and polled, so the loop has to run
    // before the count can change.
    settle(*input, 100ms);
    ASSERT_EQ(input->device_count(), before + 1);
    ASSERT_TRUE(tb.play("page-turner", "volume-down")) << tb.error();
    EXPECT_EQ(collect(*input, 1), (Events{Event::page_forward(false)}));

    // Begun only after the plug, so it holds just what is said from the unplugging on.
    StderrCapture err;
    ASSERT_TRUE(tb.unplug("page-turner"));
    settle(*input, 100ms);
    EXPECT_EQ(input->device_count(), before);
    EXPECT_EQ(err.count("velmar-launcher2: input /dev/input/event9 has gone, and is no longer read\n"), 1);

    ASSERT_TRUE(tb.replug("page-turner")) << tb.error();
    settle(*input, 100ms);
    EXPECT_EQ(input->device_count(), before + 1);
    // The device comes back under the path it had before, and is found by it again.
    EXPECT_NE(device_at(*input, "/dev/input/event9"), nullptr);
    // Still one: the return must not make the input report the old node's loss a second time.
    EXPECT_EQ(err.count("has gone"), 1);
}

TEST(DeviceReplay, KeyboardsAndMediaKeysGoToTheirQueues) {
    orvell_testbed::Testbed tb("kobo-libra2");
    REQUIRE_TESTBED(tb);
    // Both devices are plugged in before the opens, so they are found by the opening scan and not
    // through hot-plug.
    ASSERT_TRUE(tb.plug("usb-keyboard")) << tb.error();
    ASSERT_TRUE(tb.plug("page-turner")) << tb.error();
    auto notes = in::Input::open_watching_with(in::InputKind::Keyboards, profile("Kobo Libra 2"));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(device_at(*notes, tb.node("usb-keyboard"))->keyboard);
    ASSERT_TRUE(tb.play("usb-keyboard", "type-hi")) << tb.error();
    // The keyboard queue is filled by polling, so this has to run before the events are taken.
    settle(*notes, 400ms);
    const std::string kb = tb.node("usb-keyboard");
    using KE = in::KeyboardEvent;
    // Linux key codes 35 and 23 are H and I; the last argument is 1 for the press and 0 for the
    // release.
    EXPECT_EQ(notes->take_keyboard_events(),
              (std::vector<KE>{KE::key(kb, 35, 1), KE::key(kb, 35, 0), KE::key(kb, 23, 1), KE::key(kb, 23, 0)}));

    auto media = in::Input::open_watching_with(in::InputKind::PowerKeyMedia, profile("Kobo Libra 2"));
    ASSERT_TRUE(media);
    ASSERT_TRUE(tb.play("page-turner", "volume-down")) << tb.error();
    // The same recording turns a page under the Basic kind, as the hot-plug test shows. Under
    // PowerKeyMedia it makes no ordinary event and goes to the media queue instead.
    EXPECT_EQ(settle(*media, 400ms), Events{});
    EXPECT_EQ(media->take_media_keys(), (std::vector<in::MediaKey>{in::MediaKey::VolumeDown}));
}

// Opened again while the first input is still open, each node the first
// holds is what it was (the same lines said, in the same order) without
// being asked, with the axis ranges read again; a node that came meanwhile
// is asked what it is.
TEST(DeviceReopen, EveryNodeIsWhatItWasAndANewOneIsAsked) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    // Kept outside the block because the first capture must end before the second starts, while
    // its text is still needed for the comparison at the end.
    std::string said_first;
    std::optional<in::Input> first;
    {
        StderrCapture err;
        auto opened = in::Input::open_watching_with(in::InputKind::PowerKey, profile("reMarkable 2.0"));
        ASSERT_TRUE(opened) << opened.error().message;
        first.emplace(std::move(*opened));
        said_first = err.text();
    }
    // `first` is not polled after this, so it does not take in the new device and its count stays
    // the one from before the plug.
    ASSERT_TRUE(tb.plug("page-turner")) << tb.error();
    StderrCapture err;
    // Neither kind nor profile is passed; what the new input needs to know of them comes from
    // `first`.
    auto again = in::Input::open_again(*first);
    ASSERT_TRUE(again) << again.error().message;
    ASSERT_EQ(again->device_count(), first->device_count() + 1);
    for (const auto& d : first->devices()) {
        SCOPED_TRACE(d.path);
        const auto* e = device_at(*again, d.path);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((std::array{e->touchscreen, e->home_key, e->power_key, e->page_turner, e->page_keys,
                              e->pen.has_value(), e->pump != nullptr, e->touch.protocol_b(), e->silence_armed}),
                  (std::array{d.touchscreen, d.home_key, d.power_key, d.page_turner, d.page_keys, d.pen.has_value(),
                              d.pump != nullptr, d.touch.protocol_b(), d.silence_armed}));
        // Both inputs are open at this moment, so equal numbers would mean one shared descriptor,
        // which closing either input would take from the other.
        EXPECT_NE(e->fd.get(), d.fd.get()) << "not opened afresh";
    }
    const auto* turner = device_at(*again, "/dev/input/event9");
    ASSERT_NE(turner, nullptr);
    EXPECT_TRUE(turner->page_turner);
    EXPECT_EQ((std::array{again->x_min, again->x_max, again->y_min, again->y_max}),
              (std::array{first->x_min, first->x_max, first->y_min, first->y_max}));
    // Only the beginning is compared, since the line for the page turner comes after those for the
    // nodes already known.
    EXPECT_EQ(err.text().substr(0, said_first.size()), said_first);
    EXPECT_EQ(err.count("velmar-launcher2: page turner /dev/input/event9 "), 1);
}
