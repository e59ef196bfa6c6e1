// Key handling, the screenshot chord, keyboards and touch/pen arbitration,
// fed record by record at chosen instants. The whole path from device nodes
// is covered by the umockdev tests.
#include "orvell_platform_linux/input.h"

#include <fcntl.h>
#include <linux/input.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "capture.h"
#include "event_print.h"

namespace in = orvell_platform_linux::input;
namespace op = orvell_platform;
using in::Event;
using in::Instant;
using Events = std::vector<Event>;
using namespace std::chrono_literals;

namespace {

const Instant t0{std::chrono::seconds(1000)};

struct Rig {
    in::Input input;
    explicit Rig(in::InputKind kind = in::InputKind::Basic, const char* model = "Kobo Libra 2")
        : input(in::Input::detached(kind, op::profile_for_model(model))) {}

    std::size_t add(in::Device d) {
        input.add_device(std::move(d));
        return input.device_count() - 1;
    }
    Events key(std::size_t dev, int code, int value, Instant at) {
        Events out;
        input.feed(dev, {EV_KEY, static_cast<std::uint16_t>(code), value}, at, out);
        return out;
    }
    Events feed(std::size_t dev, std::initializer_list<in::RawRecord> recs, Instant at) {
        Events out;
        for (const auto& r : recs) input.feed(dev, r, at, out);
        return out;
    }
    Events chord(Instant at) {
        Events out;
        input.check_chord(at, out);
        return out;
    }
};

in::Device page_keys() {
    in::Device d;
    d.path = "/dev/input/event0";
    d.page_keys = true;
    return d;
}

in::Device touchscreen() {
    in::Device d;
    d.path = "/dev/input/event1";
    d.touchscreen = true;
    d.touch.set_protocol_b();
    return d;
}

in::Device pen_node() {
    in::Device d;
    d.path = "/dev/input/event2";
    d.pen.emplace(in::pen::AxisInfo{0, 0, 100, 0, 0, 0}, in::pen::AxisInfo{0, 0, 100, 0, 0, 0}, op::PenMap{});
    return d;
}

constexpr in::RawRecord syn{EV_SYN, SYN_REPORT, 0};

}  // namespace

TEST(PageKeys, LongPressFromEightHundredMilliseconds) {
    Rig r;
    auto k = r.add(page_keys());
    r.key(k, KEY_F24, 1, t0);
    EXPECT_EQ(r.key(k, KEY_F24, 0, t0 + 800ms), (Events{Event::page_forward(true)}));
    r.key(k, KEY_F23, 1, t0);
    r.key(k, KEY_F23, 2, t0 + 500ms);
    EXPECT_EQ(r.key(k, KEY_F23, 0, t0 + 799ms), (Events{Event::page_back(false)}));
    // A release without a known press is a short turn.
    EXPECT_EQ(r.key(k, KEY_F23, 0, t0), (Events{Event::page_back(false)}));
}

TEST(PageKeys, BothHeldASecondMakeOneScreenshotAndNoTurns) {
    StderrCapture err;
    Rig r;
    auto k = r.add(page_keys());
    r.key(k, KEY_F23, 1, t0);
    r.key(k, KEY_F24, 1, t0 + 300ms);
    EXPECT_EQ(r.input.chord_left(t0 + 300ms), 1000);
    EXPECT_EQ(r.input.chord_left(t0 + 900ms), 400);
    EXPECT_EQ(r.chord(t0 + 1299ms), Events{});
    EXPECT_EQ(r.chord(t0 + 1300ms), (Events{Event::screenshot()}));
    EXPECT_EQ(r.chord(t0 + 1500ms), Events{});
    EXPECT_EQ(r.input.chord_left(t0 + 1500ms), std::nullopt);
    EXPECT_EQ(r.key(k, KEY_F23, 0, t0 + 1600ms), Events{});
    EXPECT_EQ(r.key(k, KEY_F24, 0, t0 + 1700ms), Events{});
    EXPECT_EQ(err.text(),
              "velmar-launcher2: both page buttons held for 1000 ms: a screenshot, and neither press turns "
              "anything\n");
}

TEST(PageKeys, ChordFiresAtTheReleaseWhenDueAndNotWhenPressesAreFarApart) {
    Rig r;
    auto k = r.add(page_keys());
    r.key(k, KEY_F23, 1, t0);
    r.key(k, KEY_F24, 1, t0 + 100ms);
    // No poll ran in between: the release itself fires the due chord.
    EXPECT_EQ(r.key(k, KEY_F23, 0, t0 + 1200ms), (Events{Event::screenshot()}));
    EXPECT_EQ(r.key(k, KEY_F24, 0, t0 + 1200ms), Events{});

    r.key(k, KEY_F23, 1, t0 + 5s);
    r.key(k, KEY_F24, 1, t0 + 5s + 500ms);
    EXPECT_EQ(r.input.chord_left(t0 + 7s), std::nullopt);
    EXPECT_EQ(r.chord(t0 + 7s), Events{});
    EXPECT_EQ(r.key(k, KEY_F23, 0, t0 + 7s), (Events{Event::page_back(true)}));
    EXPECT_EQ(r.key(k, KEY_F24, 0, t0 + 7s), (Events{Event::page_forward(true)}));
}

TEST(HomeAndPower, ReleasesCountOnlyAfterAPressWhereTheyMust) {
    Rig kobo(in::InputKind::PowerKey, "Kobo Libra 2");
    in::Device power;
    power.path = "/dev/input/event3";
    power.power_key = true;
    auto p = kobo.add(std::move(power));
    EXPECT_EQ(kobo.key(p, KEY_POWER, 0, t0), (Events{Event::power()}));
    kobo.key(p, KEY_POWER, 1, t0);
    EXPECT_EQ(kobo.key(p, KEY_POWER, 0, t0), (Events{Event::power()}));
    EXPECT_EQ(kobo.key(p, KEY_POWER2, 0, t0), Events{});

    Rig rm1(in::InputKind::PowerKey, "reMarkable 1.0");
    in::Device gpio;
    gpio.path = "/dev/input/event0";
    gpio.home_key = true;
    gpio.power_key = true;
    auto g = rm1.add(std::move(gpio));
    EXPECT_EQ(rm1.key(g, KEY_POWER, 0, t0), Events{});
    rm1.key(g, KEY_POWER, 1, t0);
    EXPECT_EQ(rm1.key(g, KEY_POWER, 0, t0), (Events{Event::power()}));
    EXPECT_EQ(rm1.key(g, KEY_HOME, 0, t0), Events{});
    rm1.key(g, KEY_HOME, 1, t0);
    EXPECT_EQ(rm1.key(g, KEY_HOME, 2, t0), Events{});
    EXPECT_EQ(rm1.key(g, KEY_HOME, 0, t0), (Events{Event::home()}));
    EXPECT_EQ(rm1.key(g, KEY_HOME, 0, t0), Events{});
}

TEST(PageTurner, VolumeKeyTurnsWithKindZeroAndIsAMediaKeyWithKindThree) {
    StderrCapture err;
    in::Device remote;
    remote.path = "/dev/input/event5";
    remote.page_turner = true;

    Rig basic(in::InputKind::Basic);
    in::Device a;
    a.path = remote.path;
    a.page_turner = true;
    auto k = basic.add(std::move(a));
    EXPECT_EQ(basic.key(k, KEY_VOLUMEUP, 1, t0), (Events{Event::page_back(false)}));
    EXPECT_EQ(basic.key(k, KEY_VOLUMEUP, 0, t0), Events{}) << "only presses turn";
    EXPECT_EQ(basic.key(k, KEY_VOLUMEDOWN, 1, t0), (Events{Event::page_forward(false)}));
    EXPECT_EQ(basic.key(k, KEY_PLAYPAUSE, 1, t0), Events{});
    EXPECT_EQ(basic.key(k, KEY_NEXTSONG, 1, t0), Events{});
    EXPECT_TRUE(basic.input.take_media_keys().empty());

    Rig media(in::InputKind::PowerKeyMedia);
    auto m = media.add(std::move(remote));
    EXPECT_EQ(media.key(m, KEY_VOLUMEUP, 1, t0), Events{});
    EXPECT_EQ(media.key(m, KEY_PLAYCD, 1, t0), Events{});
    EXPECT_EQ(media.key(m, KEY_RIGHT, 1, t0), (Events{Event::page_forward(false)}));
    EXPECT_EQ(media.input.take_media_keys(), (std::vector<in::MediaKey>{in::MediaKey::VolumeUp, in::MediaKey::Play}));
    EXPECT_TRUE(media.input.take_media_keys().empty());

    EXPECT_EQ(err.text(),
              "velmar-launcher2: page turner /dev/input/event5: KEY_VOLUMEUP turns the page back. Said once for "
              "this device.\n"
              "velmar-launcher2: page turner /dev/input/event5: key code 164 is not one this reads, and is ignored. "
              "KOReader's set is the volume pair, the arrows, page up and down, space and enter. Said once for "
              "this device.\n"
              "velmar-launcher2: page turner /dev/input/event5: KEY_RIGHT turns the page forward. Said once for "
              "this device.\n");
}

TEST(Keyboard, DroppedEventsLoseTheKeyboardUntilTheNextReport) {
    Rig r(in::InputKind::Keyboards);
    in::Device kb;
    kb.path = "/dev/input/event7";
    kb.keyboard = true;
    auto k = r.add(std::move(kb));
    r.feed(k,
           {{EV_KEY, KEY_A, 1},
            syn,
            {EV_SYN, SYN_DROPPED, 0},
            {EV_KEY, KEY_B, 1},
            {EV_KEY, KEY_C, 1},
            syn,
            {EV_KEY, KEY_D, 2},
            {EV_KEY, KEY_E, 3},
            {EV_ABS, ABS_X, 1}},
           t0);
    using KE = in::KeyboardEvent;
    EXPECT_EQ(r.input.take_keyboard_events(),
              (std::vector<KE>{KE::key("/dev/input/event7", KEY_A, 1), KE::lost("/dev/input/event7"),
                               KE::key("/dev/input/event7", KEY_D, 2)}));
    r.input.apply({in::NodeChange::Kind::Removed, "/dev/input/event7"});
    EXPECT_EQ(r.input.take_keyboard_events(), (std::vector<KE>{KE::lost("/dev/input/event7")}));
    EXPECT_EQ(r.input.device_count(), 0u);
}

TEST(Arbitration, TouchIsRefusedWhileThePenIsNearAndHalfASecondAfter) {
    Rig r(in::InputKind::Basic, "reMarkable 2.0");
    auto t = r.add(touchscreen());
    auto p = r.add(pen_node());
    r.input.x_max = 1000;
    r.input.y_max = 1000;
    auto finger_down = [&](Instant at) {
        return r.feed(
            t, {{EV_ABS, ABS_MT_TRACKING_ID, 1}, {EV_ABS, ABS_MT_POSITION_X, 10}, {EV_ABS, ABS_MT_POSITION_Y, 20}, syn},
            at);
    };
    auto finger_up = [&](Instant at) { return r.feed(t, {{EV_ABS, ABS_MT_TRACKING_ID, -1}, syn}, at); };

    // Hovering pen: a palm landing is dropped, with its move and its lift.
    r.feed(p, {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_X, 50}, {EV_ABS, ABS_Y, 50}, syn}, t0);
    EXPECT_EQ(finger_down(t0 + 10ms), Events{});
    EXPECT_EQ(r.feed(t, {{EV_ABS, ABS_MT_POSITION_X, 11}, syn}, t0 + 20ms), Events{});
    EXPECT_EQ(finger_up(t0 + 30ms), Events{});

    // The pen writes; then leaves range.
    EXPECT_EQ(r.feed(p, {{EV_KEY, BTN_TOUCH, 1}, syn}, t0 + 40ms), (Events{Event::touch_down(500, 500)}));
    EXPECT_EQ(r.feed(p, {{EV_KEY, BTN_TOUCH, 0}, syn}, t0 + 50ms), (Events{Event::touch_up(500, 500)}));
    r.feed(p, {{EV_KEY, BTN_TOOL_PEN, 0}, syn}, t0 + 60ms);

    EXPECT_EQ(finger_down(t0 + 60ms + 499ms), Events{});
    EXPECT_EQ(finger_up(t0 + 600ms), Events{});
    EXPECT_EQ(finger_down(t0 + 60ms + 500ms + 10ms), (Events{Event::touch_down(10, 20)}));

    // While the finger is down, the pen cannot go down either.
    r.feed(p, {{EV_KEY, BTN_TOOL_PEN, 1}, {EV_KEY, BTN_TOUCH, 1}, syn}, t0 + 700ms);
    EXPECT_EQ(finger_up(t0 + 710ms), (Events{Event::touch_up(10, 20)}));
}

TEST(Inhibit, DropsTouchesForEightHundredMilliseconds) {
    in::Inhibit i;
    EXPECT_TRUE(i.accepts(t0));
    i.arm(t0);
    EXPECT_FALSE(i.accepts(t0 + 799ms));
    EXPECT_TRUE(i.accepts(t0 + 800ms));
}

TEST(Wait, NothingToWaitOnSleepsTheTimeOut) {
    auto r = in::Input::detached(in::InputKind::Basic, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(r.wait({}, 30).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_TRUE(r.wait({}, -5).empty());
}

TEST(Monotonic, CountsMillisecondsSinceBoot) {
    const auto a = in::monotonic_ms();
    EXPECT_GT(a, 0u);
    EXPECT_LE(a, in::monotonic_ms());
}

TEST(ReadFailure, SaidOnceAndAKeyboardIsDropped) {
    StderrCapture err;
    Rig r(in::InputKind::Keyboards);
    // Directories cannot be read: a node that fails like a vanished device.
    in::Device keys = page_keys();
    keys.fd.reset(::open("/", O_RDONLY | O_DIRECTORY));
    in::Device kb;
    kb.path = "/dev/input/event7";
    kb.keyboard = true;
    kb.fd.reset(::open("/", O_RDONLY | O_DIRECTORY));
    r.add(std::move(keys));
    EXPECT_FALSE(r.input.keyboard_attached()) << "page keys are no text keyboard";
    r.add(std::move(kb));
    EXPECT_TRUE(r.input.keyboard_attached());
    EXPECT_TRUE(r.input.poll().empty());
    EXPECT_TRUE(r.input.poll().empty());
    EXPECT_EQ(r.input.device_count(), 1u) << "the keyboard is dropped, the page keys stay";
    EXPECT_FALSE(r.input.keyboard_attached());
    EXPECT_EQ(r.input.take_keyboard_events(),
              (std::vector<in::KeyboardEvent>{in::KeyboardEvent::lost("/dev/input/event7")}));
    EXPECT_EQ(err.text(),
              "velmar-launcher2: input /dev/input/event0: read failed: Is a directory (os error 21). Said once for "
              "this node.\n"
              "velmar-launcher2: input /dev/input/event7: read failed: Is a directory (os error 21). Said once for "
              "this node.\n");
}

// What a node reports carries the moment the node stamped the record that
// completed it, whenever the program reads it: a press and its lift read
// together are still 700 ms apart.
TEST(InputStamps, EventsCarryTheirRecordsMoments) {
    Rig r;
    auto t = r.add(touchscreen());
    auto k = r.add(page_keys());
    const Events down = r.feed(
        t, {{EV_ABS, ABS_MT_TRACKING_ID, 1}, {EV_ABS, ABS_MT_POSITION_X, 10}, {EV_ABS, ABS_MT_POSITION_Y, 20}, syn},
        t0);
    const Events up = r.feed(t, {{EV_ABS, ABS_MT_TRACKING_ID, -1}, syn}, t0 + 700ms);
    ASSERT_EQ(down, (Events{Event::touch_down(10, 20)}));
    ASSERT_EQ(up, (Events{Event::touch_up(10, 20)}));
    EXPECT_EQ(down[0].at, t0);
    EXPECT_EQ(up[0].at, t0 + 700ms);
    (void)r.key(k, KEY_F24, 1, t0 + 1s);
    const Events turn = r.key(k, KEY_F24, 0, t0 + 1s + 800ms);
    ASSERT_EQ(turn, (Events{Event::page_forward(true)}));
    EXPECT_EQ(turn[0].at, t0 + 1s + 800ms);
}

// A node's stamp is believed only on the monotonic clock: no later than the
// read and at most ten seconds before it; else the read's moment. A node's
// stamps never go back.
TEST(InputStamps, OnlyAStampOnTheMonotonicClockIsBelieved) {
    const Instant read = t0 + 1h;
    const auto secs = [](Instant at) {
        return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    };
    struct Case {
        const char* what;
        Instant stamp;
        Instant want;
    };
    for (const Case& c :
         {Case{"700 ms before the read", read - 700ms, read - 700ms}, Case{"at the read", read, read},
          Case{"after the read", read + 1s, read}, Case{"more than ten seconds before", read - 11s, read},
          Case{"a recording's own time", Instant{} + 2s, read},
          Case{"the wall clock", Instant{} + 1'800'000'000s, read}}) {
        SCOPED_TRACE(c.what);
        std::optional<Instant> last;
        const auto s = secs(c.stamp);
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(c.stamp.time_since_epoch()).count() - s * 1'000'000;
        EXPECT_EQ(in::stamp_of(s, us, read, last), c.want);
        EXPECT_EQ(last, c.want);
    }
    std::optional<Instant> last = read - 100ms;
    EXPECT_EQ(in::stamp_of(secs(read - 200ms), 800'000, read, last), read - 100ms);
}

namespace {

// One node opened twice, as the kernel serves it: each descriptor gets every
// record written from its open on. `before` writes into the first only (the
// second not yet open), `after` into both; `into` into one of them alone, as
// an emulated node that is one stream for all its readers hands each record
// to whichever descriptor reads first.
struct TwiceOpened {
    op::UniqueFd first_writer, second_writer;
    op::UniqueFd first_reader, second_reader;
    TwiceOpened() {
        int a[2], b[2];
        EXPECT_EQ(::pipe2(a, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(::pipe2(b, O_CLOEXEC | O_NONBLOCK), 0);
        first_reader.reset(a[0]);
        first_writer.reset(a[1]);
        second_reader.reset(b[0]);
        second_writer.reset(b[1]);
    }
    // Records stamped as the kernel stamps them: now, on the monotonic clock.
    static std::vector<input_event> stamped(std::initializer_list<in::RawRecord> recs) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::vector<input_event> out;
        for (const auto& r : recs) {
            input_event e{};
            e.input_event_sec = now.tv_sec;
            e.input_event_usec = now.tv_nsec / 1000;
            e.type = r.type;
            e.code = r.code;
            e.value = r.value;
            out.push_back(e);
        }
        return out;
    }
    static void write_to(int fd, const std::vector<input_event>& recs) {
        const auto size = static_cast<ssize_t>(recs.size() * sizeof(input_event));
        ASSERT_EQ(::write(fd, recs.data(), recs.size() * sizeof(input_event)), size);
    }
    void before(std::initializer_list<in::RawRecord> recs) { write_to(first_writer.get(), stamped(recs)); }
    void after(std::initializer_list<in::RawRecord> recs) {
        const auto same = stamped(recs);
        write_to(first_writer.get(), same);
        write_to(second_writer.get(), same);
    }
    void into(bool first, std::initializer_list<in::RawRecord> recs) {
        write_to(first ? first_writer.get() : second_writer.get(), stamped(recs));
    }
    in::Device node(in::Device d, bool first) {
        d.fd = std::move(first ? first_reader : second_reader);
        return d;
    }
};

in::Device home_key_node() {
    in::Device d;
    d.path = "/dev/input/event0";
    d.home_key = true;
    d.power_key = true;
    return d;
}

constexpr in::RawRecord home_down{EV_KEY, KEY_HOME, 1};
constexpr in::RawRecord home_up{EV_KEY, KEY_HOME, 0};

}  // namespace

// A key pressed while only the first input was open is the first input's
// alone: the second takes it over. One pressed once both were open, which
// both descriptors hold, counts once; the same key pressed again after it is
// a second press, not the first one's copy.
TEST(TakeOver, WhatOnlyTheFirstInputHeldCountsOnceAndWhatBothHeldOnce) {
    struct Case {
        const char* what;
        std::function<void(TwiceOpened&)> press;
        Events want;
    };
    const Case cases[] = {
        {"pressed before the second open", [](TwiceOpened& n) { n.before({home_down, syn, home_up, syn}); },
         {Event::home()}},
        {"pressed after it", [](TwiceOpened& n) { n.after({home_down, syn, home_up, syn}); }, {Event::home()}},
        {"pressed before and again after",
         [](TwiceOpened& n) {
             n.before({home_down, syn, home_up, syn});
             std::this_thread::sleep_for(2ms);  // a later stamp
             n.after({home_down, syn, home_up, syn});
         },
         {Event::home(), Event::home()}},
        {"held across the second open", [](TwiceOpened& n) {
             n.before({home_down, syn});
             n.after({home_up, syn});
         },
         {Event::home()}},
        {"nothing", [](TwiceOpened&) {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwiceOpened node;
        Rig first(in::InputKind::PowerKey);
        first.add(node.node(home_key_node(), true));
        Rig second(in::InputKind::PowerKey);
        second.add(node.node(home_key_node(), false));
        c.press(node);
        Events got = second.input.take_over(first.input);
        for (const auto& e : second.input.poll()) got.push_back(e);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(second.input.poll().empty());
    }
}

// A finger that landed while only the first input was open and lifts once
// both are is one touch: down from the first, up from the second, never a
// second landing. Where the node is one stream (an emulated one), a frame
// split between the two descriptors is joined.
TEST(TakeOver, ATouchAcrossTheSecondOpenIsOneTouch) {
    const in::RawRecord land[] = {{EV_ABS, ABS_MT_SLOT, 0},
                                  {EV_ABS, ABS_MT_TRACKING_ID, 62},
                                  {EV_ABS, ABS_MT_POSITION_X, 1174},
                                  {EV_ABS, ABS_MT_POSITION_Y, 1414},
                                  syn};
    const in::RawRecord lift[] = {{EV_ABS, ABS_MT_TRACKING_ID, -1}, syn};
    {
        SCOPED_TRACE("one descriptor a copy per open");
        TwiceOpened node;
        Rig first;
        first.add(node.node(touchscreen(), true));
        Rig second;
        second.add(node.node(touchscreen(), false));
        node.before({land[0], land[1], land[2], land[3], land[4]});
        node.after({{EV_ABS, ABS_MT_POSITION_X, 1180}, syn});
        EXPECT_EQ(second.input.take_over(first.input),
                  (Events{Event::touch_down(1174, 1414), Event::touch_move(1180, 1414)}));
        node.after({lift[0], lift[1]});
        EXPECT_EQ(second.input.poll(), (Events{Event::touch_up(1180, 1414)}));
    }
    {
        SCOPED_TRACE("one stream, the frame split between the descriptors");
        TwiceOpened node;
        Rig first;
        first.add(node.node(touchscreen(), true));
        Rig second;
        second.add(node.node(touchscreen(), false));
        node.into(true, {land[0], land[1]});
        node.into(false, {land[2], land[3], land[4]});
        EXPECT_EQ(second.input.take_over(first.input), (Events{Event::touch_down(1174, 1414)}));
        node.into(false, {lift[0], lift[1]});
        EXPECT_EQ(second.input.poll(), (Events{Event::touch_up(1174, 1414)}));
    }
}

// A node the kernel took away while the first input was open is another
// device once it is back, whatever its path: nothing of the first's state
// or records carries over.
TEST(TakeOver, ANodeThatWentAwayCarriesNothing) {
    StderrCapture err;
    TwiceOpened node;
    Rig first(in::InputKind::PowerKey);
    in::Device gone = home_key_node();
    gone.fd.reset(::open("/", O_RDONLY | O_DIRECTORY));  // reads fail as a vanished node's
    first.add(std::move(gone));
    (void)first.key(0, KEY_HOME, 1, t0);  // held down as it went
    Rig second(in::InputKind::PowerKey);
    second.add(node.node(home_key_node(), false));
    EXPECT_TRUE(second.input.take_over(first.input).empty());
    // The new device never saw the press: its release is no Home.
    node.into(false, {home_up, syn});
    EXPECT_TRUE(second.input.poll().empty());
}

// A node with nothing waiting is not read at the take-over: the two inputs'
// descriptors are looked at once and only those with something to say are
// read. The first input's node here is a listening socket, which says it has
// nothing and fails a read as a vanished node does: had it been read, the Home
// key held down through the reopening would have been another device's, and
// its release no Home.
TEST(TakeOver, ANodeWithNothingWaitingIsNotRead) {
    TwiceOpened node;
    Rig first(in::InputKind::PowerKey);
    in::Device quiet = home_key_node();
    quiet.fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(quiet.fd);
    sockaddr_in here{};
    here.sin_family = AF_INET;
    here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(quiet.fd.get(), reinterpret_cast<const sockaddr*>(&here), sizeof here), 0);
    ASSERT_EQ(::listen(quiet.fd.get(), 1), 0);
    first.add(std::move(quiet));
    (void)first.key(0, KEY_HOME, 1, t0);
    Rig second(in::InputKind::PowerKey);
    second.add(node.node(home_key_node(), false));
    EXPECT_TRUE(second.input.take_over(first.input).empty());
    node.into(false, {home_up, syn});
    EXPECT_EQ(second.input.poll(), (Events{Event::home()}));
}
