// The marker's notice over a hall sensor that is a FIFO the test writes
// switch records into, and battery folders of plain files.
#include "modules/pen_notice.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace pn = velmar_launcher::modules::pen_notice;
using namespace std::chrono_literals;
using orvell_testing::put;
using orvell_testing::slurp;
using pn::Charging;
using pn::Phase;
using pn::Reading;

// The event starts as all zeros, so its time is 0 and the same arguments give the same bytes. A
// whole struct is the unit in which Linux input devices are read.
std::string record(int type, int code, int value) {
    input_event e{};
    e.type = static_cast<__u16>(type);
    e.code = static_cast<__u16>(code);
    e.value = value;
    return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

// A switch change and the sync record that closes it, as an input device reports them.
std::string pen(bool in) { return record(EV_SW, SW_PEN_INSERTED, in ? 1 : 0) + record(EV_SYN, SYN_REPORT, 0); }

class PenNotice : public testing::Test {
protected:
    void SetUp() override {
        paths.sensor = d / "hall";
        paths.holder = d / "nfc";
        paths.touch = d / "elants";
        ASSERT_EQ(::mkfifo(paths.sensor.c_str(), 0600), 0);
    }
    void TearDown() override {
        if (writer >= 0) ::close(writer);
    }
    pn::PenNotice open() {
        auto n = pn::PenNotice::open(true, level_file, paths);
        // The notice has to open the sensor first: a non-blocking open for writing fails while a
        // FIFO has no reader. The writer is then kept, so a test that opens several notices goes
        // on with the same one.
        if (writer < 0) writer = ::open(paths.sensor.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return n;
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    static void battery(const fs::path& folder, const std::string& present, const std::string& capacity,
                        const std::string& status = "") {
        put(folder / "present", present + "\n");
        put(folder / "capacity", capacity + "\n");
        put(folder / "status", status + "\n");
    }

    orvell_testing::TempDir d;
    pn::Paths paths;
    fs::path level_file = d / "cache-marker-level";
    int writer = -1;
    // The tests pass t0 plus an offset to poll(), so seconds go by without any real waiting.
    pn::PenNotice::Clock::time_point t0 = pn::PenNotice::Clock::now();
};

// What the notice shows right after the marker is attached, by what the two
// batteries report: none means the watcher waits for a reading.
TEST_F(PenNotice, AttachingShowsWhatTheBatteriesReport) {
    // holder lists present, capacity and status, touch just present and capacity. An empty list
    // means that battery has no folder at all.
    struct Case {
        const char* what;
        std::vector<std::string> holder, touch;
        std::optional<Reading> shown;
    };
    // The holder's level is brought into 0 to 100, so 150 becomes 100 and -5 becomes 0, while the
    // touch battery's 150 and 0 are dropped as no reading. A 0 from the holder stands with Full;
    // with Discharging the touch battery is asked instead.
    const std::vector<Case> cases = {
        {"empty and full", {"1", "0", "Full"}, {}, Reading{0, Charging::No}},
        {"charging", {"1", "57", "Charging"}, {}, Reading{57, Charging::Yes}},
        {"over 100 is kept at 100", {"1", "150", "Discharging"}, {}, Reading{100, Charging::No}},
        {"below 0 while charging", {"1", "-5", "Charging"}, {}, Reading{0, Charging::Yes}},
        {"0 with another status: the touch battery's level",
         {"1", "0", "Discharging"},
         {"1", "40"},
         Reading{40, Charging::No}},
        {"a holder without a marker", {"0", "80", "Charging"}, {"1", "80"}, Reading{80, Charging::No}},
        {"a sign alone", {"1", "+", "Charging"}, {}, std::nullopt},
        {"a space inside", {"1", "4 2", "Charging"}, {}, std::nullopt},
        {"150 from the touch battery is no reading", {}, {"1", "150"}, std::nullopt},
        {"0 from the touch battery is no reading", {}, {"1", "0"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(paths.holder);
        fs::remove_all(paths.touch);
        // The kept level has to go as well, or a case that expects no reading would show the level
        // of the case before it.
        fs::remove(level_file);
        if (!c.holder.empty()) battery(paths.holder, c.holder[0], c.holder[1], c.holder[2]);
        if (!c.touch.empty()) battery(paths.touch, c.touch[0], c.touch[1]);
        auto n = open();
        send(pen(true));
        const auto view = n.poll(t0);
        EXPECT_EQ(view.notice, c.shown);
        EXPECT_EQ(n.phase(), c.shown ? Phase::Showing : Phase::Waiting);
        // The wait is how long the caller may sleep before the next poll: at most 500 ms while a
        // reading is shown and 250 ms while one is awaited.
        EXPECT_LE(*view.wait, c.shown ? 500ms : 250ms);
        send(pen(false));
        // Taking the marker off ends the notice in the same poll, with no time having passed.
        EXPECT_EQ(n.poll(t0), pn::PenNoticeView{});
    }
}

// Waiting until the holder's reading comes, shown five seconds, the level
// kept for the next session, which shows it at once on the next attach.
TEST_F(PenNotice, AWaitEndsWithTheReadingAndTheLevelOutlivesTheSession) {
    {
        // The inner block is the first session: its notice is gone before the second one opens.
        auto n = open();
        EXPECT_EQ(n.poll(t0), pn::PenNoticeView{}) << "idle before an attach";
        send(pen(true));
        EXPECT_EQ(n.poll(t0).notice, std::nullopt);
        const auto waiting = n.poll(t0 + 1s);
        EXPECT_EQ(n.phase(), Phase::Waiting);
        EXPECT_EQ(waiting.wait, 250ms);
        battery(paths.holder, "1", "30", "Charging");
        const auto shown = n.poll(t0 + 2s);
        EXPECT_EQ(shown.notice, (Reading{30, Charging::Yes}));
        EXPECT_EQ(shown.wait, 500ms);
        EXPECT_EQ(slurp(level_file), "30\n");
        EXPECT_FALSE(fs::exists(fs::path(level_file).replace_extension("tmp")));
        // Shown at 2 s for five seconds, the notice ends at 7 s. At 6.9 s just 100 ms are left, so
        // the wait is cut from 500 ms to that.
        EXPECT_EQ(n.poll(t0 + 6900ms).wait, 100ms);
        EXPECT_EQ(n.poll(t0 + 7s), pn::PenNoticeView{});
        EXPECT_EQ(n.phase(), Phase::Idle);
    }
    // With the holder gone, the level shown next can come only from the file.
    fs::remove_all(paths.holder);
    ::close(writer);
    // Marks the writer as closed, so open() makes a new one once the second notice reads the FIFO.
    writer = -1;
    auto again = open();
    EXPECT_EQ(again.level(), 30);
    send(pen(true));
    // The file keeps the level but not the charging state: 30 was saved while charging and comes
    // back as Charging::No.
    EXPECT_EQ(again.poll(t0).notice, (Reading{30, Charging::No}));
}

// Nothing read within four seconds and no level known: the notice gives up.
TEST_F(PenNotice, AWaitWithNothingKnownEndsIdle) {
    put(level_file, "101\n");
    auto n = open();
    EXPECT_EQ(n.level(), std::nullopt) << "a level above 100 is not taken back";
    send(pen(true));
    (void)n.poll(t0);
    // The four seconds run from the poll that saw the marker attached, at t0. At 3.9 s the 100 ms
    // left are less than the usual 250 ms, so they are the wait.
    EXPECT_EQ(n.poll(t0 + 3900ms).wait, 100ms);
    EXPECT_EQ(n.poll(t0 + 4s), pn::PenNoticeView{});
    EXPECT_EQ(n.phase(), Phase::Idle);
}

// Within one poll the switch's last record counts, and a part of a record
// at the end of what was read is dropped.
TEST_F(PenNotice, TheLastWholeSwitchRecordDecides) {
    battery(paths.holder, "1", "64", "Discharging");
    auto n = open();
    // Both changes lie in the FIFO before the poll, which sees the marker go in and out at once
    // and shows nothing.
    send(pen(true) + pen(false));
    EXPECT_EQ(n.poll(t0), pn::PenNoticeView{});
    send(pen(false) + pen(true));
    EXPECT_EQ(n.poll(t0).notice, (Reading{64, Charging::No}));
    // Back to detached, so that the next record counts as a new attach.
    send(pen(false));
    (void)n.poll(t0);
    // The first 10 bytes of a record saying the marker is out. If that part counted, the marker
    // would be gone again; the whole record before it decides.
    send(record(EV_SW, SW_PEN_INSERTED, 1) + record(EV_SW, SW_PEN_INSERTED, 0).substr(0, 10));
    EXPECT_EQ(n.poll(t0).notice, (Reading{64, Charging::No}));
}

TEST_F(PenNotice, DisabledOrWithoutASensorItStaysSilent) {
    // A good reading is at hand, so the silence below comes from the switched-off notice or the
    // missing sensor and not from the battery.
    battery(paths.holder, "1", "50", "Charging");
    auto off = pn::PenNotice::open(false, level_file, paths);
    EXPECT_EQ(off.fd(), -1);
    EXPECT_EQ(off.poll(t0), pn::PenNoticeView{});
    paths.sensor = d / "no-such-sensor";
    auto missing = pn::PenNotice::open(true, level_file, paths);
    EXPECT_EQ(missing.fd(), -1);
    EXPECT_EQ(missing.poll(t0), pn::PenNoticeView{});
    // Neither notice reached a reading, so no level may have been written.
    EXPECT_FALSE(fs::exists(level_file));
}

TEST(PenCapacity, SignAndDigitsOnly) {
    EXPECT_EQ(pn::parse_capacity("42"), 42);
    EXPECT_EQ(pn::parse_capacity("+7"), 7);
    // The whole 32-bit range is taken, down to its lowest value. One above its highest,
    // 2147483648, is refused below and not wrapped round.
    EXPECT_EQ(pn::parse_capacity("-2147483648"), INT32_MIN);
    // No sign without digits, no space or other character anywhere, and no value too large for the
    // type.
    for (const char* bad : {"", "+", "-", "4 2", " 42", "42%", "2147483648", "99999999999999999999"})
        EXPECT_EQ(pn::parse_capacity(bad), std::nullopt) << bad;
}

}  // namespace
