#include "orvell_platform_linux/input/pen_pump.h"

#include <linux/input.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "orvell_platform_linux/wakelock.h"

namespace pp = orvell_platform_linux::input::pen_pump;
using orvell_platform::UniqueFd;
using orvell_platform_linux::input::RawRecord;

namespace {

// A stand-in pen node: what is written to `feed` is read by the pump as
// input_event records.
struct FakeNode {
    UniqueFd feed, node;
    FakeNode() {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
        feed.reset(sv[0]);
        node.reset(sv[1]);
    }
    // Until the pump has read everything sent, within a guard.
    void wait_read() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            int unread = 0;
            if (::ioctl(feed.get(), SIOCOUTQ, &unread) == 0 && unread == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < until);
        ADD_FAILURE() << "the pump did not read";
    }
    // Each record stamped `at` (microseconds on the monotonic clock; 0:
    // none, as a recording's own times would be).
    void send(std::initializer_list<RawRecord> recs, std::int64_t at = 0) {
        std::vector<input_event> evs;
        for (const auto& r : recs) {
            input_event e{};
            e.input_event_sec = static_cast<decltype(e.input_event_sec)>(at / 1000000);
            e.input_event_usec = static_cast<decltype(e.input_event_usec)>(at % 1000000);
            e.type = r.type;
            e.code = r.code;
            e.value = r.value;
            evs.push_back(e);
        }
        ASSERT_EQ(::write(feed.get(), evs.data(), evs.size() * sizeof(input_event)),
                  static_cast<ssize_t>(evs.size() * sizeof(input_event)));
    }
};

std::vector<RawRecord> drain_until(pp::Pump& p, std::size_t n) {
    std::vector<RawRecord> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (all.size() < n && std::chrono::steady_clock::now() < until) {
        std::pair<int, orvell_platform_linux::wakelock::Mark> m[] = {
            {p.wake_fd(), orvell_platform_linux::wakelock::Mark::Plain}};
        orvell_platform_linux::wakelock::poll_wait(m, 50);
        for (const pp::Stamped& s : p.drain()) all.push_back(s.record);
    }
    return all;
}

// Whether the pump's thread ("pen-input") is back in its wait, within a
// guard.
bool pen_thread_waits() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(t.path() / "comm");
            std::string name, wchan;
            std::getline(comm, name);
            if (name != "pen-input") continue;
            std::getline(std::ifstream(t.path() / "wchan"), wchan);
            if (wchan.find("poll") != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Whether the pump's thread has ended (no task of this process is named
// "pen-input" any more), within a guard.
bool pen_thread_ended() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        bool there = false;
        for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(t.path() / "comm");
            std::string name;
            std::getline(comm, name);
            there = there || name == "pen-input";
        }
        if (!there) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace

TEST(PenPump, MovesRecordsInOrderAndWakesTheLoop) {
    FakeNode n;
    auto p = pp::Pump::open(std::move(n.node));
    ASSERT_TRUE(p);
    n.send({{EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_X, 5}, {EV_SYN, SYN_REPORT, 0}});
    n.send({{EV_KEY, BTN_TOUCH, 1}});
    auto got = drain_until(*p, 4);
    EXPECT_EQ(got,
              (std::vector<RawRecord>{
                  {EV_KEY, BTN_TOOL_PEN, 1}, {EV_ABS, ABS_X, 5}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, BTN_TOUCH, 1}}));
    EXPECT_TRUE(p->drain().empty());
}

TEST(PenPump, ReadsOnAThreadNamedPenInput) {
    auto named = [] {
        int n = 0;
        for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(t.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "pen-input") ++n;
        }
        return n;
    };
    // The kernel names and unlists a thread a moment after the calls that
    // start and join it return, so each count is awaited with a deadline.
    auto settles_at = [&](int want) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (named() != want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return named();
    };
    FakeNode n;
    {
        auto p = pp::Pump::open(std::move(n.node));
        ASSERT_TRUE(p);
        EXPECT_EQ(settles_at(1), 1);
    }
    EXPECT_EQ(settles_at(0), 0) << "joined when the pump goes";
}

TEST(PenPump, OverflowKeepsOnlyTheNewestBehindADrop) {
    FakeNode n;
    auto p = pp::Pump::open(std::move(n.node));
    ASSERT_TRUE(p);
    // 8192 records fill the queue; the next batch throws them away.
    for (int batch = 0; batch < 128; ++batch) {
        std::vector<input_event> evs(64);
        for (auto& e : evs) {
            e.type = EV_ABS;
            e.code = ABS_X;
            e.value = batch;
        }
        ASSERT_EQ(::write(n.feed.get(), evs.data(), evs.size() * sizeof(input_event)),
                  static_cast<ssize_t>(evs.size() * sizeof(input_event)));
    }
    // Once the pump has read all of them, push one more.
    n.wait_read();
    n.send({{EV_KEY, BTN_TOUCH, 0}});
    n.wait_read();
    // Read is not yet queued: the record is in the queue once the pump's
    // thread waits on its node again (no wake comes for a queue already
    // holding records, and a drain now would empty the queue under it).
    ASSERT_TRUE(pen_thread_waits());
    auto got = p->drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].record, (RawRecord{EV_SYN, SYN_DROPPED, 0}));
    EXPECT_EQ(got[1].record, (RawRecord{EV_KEY, BTN_TOUCH, 0}));
}

// Records keep the moment the node stamped them, however long they wait for
// the main loop; a stamp that is not on the monotonic clock (none at all,
// or a recording's own times) gives the moment the pump read it.
TEST(PenPump, RecordsKeepTheirStampsOrTheReadTime) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    FakeNode n;
    auto p = pp::Pump::open(std::move(n.node));
    ASSERT_TRUE(p);
    const Clock::time_point touched = Clock::now() - 700ms;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(touched.time_since_epoch()).count();
    n.send({{EV_KEY, BTN_TOUCH, 1}, {EV_SYN, SYN_REPORT, 0}}, micros);
    n.wait_read();
    const Clock::time_point before = Clock::now();
    n.send({{EV_KEY, BTN_TOUCH, 0}, {EV_SYN, SYN_REPORT, 0}});
    n.wait_read();
    ASSERT_TRUE(pen_thread_waits());
    const Clock::time_point after = Clock::now();
    // The loop comes late, past the microsecond `after` falls in, so that a
    // stamp made at the drain would show as later: the stamps stay.
    const auto late = std::chrono::time_point_cast<std::chrono::microseconds>(after) + 2us;
    while (Clock::now() < late) std::this_thread::yield();
    const auto got = p->drain();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].at, std::chrono::time_point_cast<std::chrono::microseconds>(touched));
    EXPECT_EQ(got[1].at, got[0].at);
    EXPECT_GE(got[2].at, before);
    EXPECT_LE(got[2].at, after);
}

TEST(PenPump, StopsPromptlyWhileItsThreadWaits) {
    FakeNode n;
    auto p = pp::Pump::open(std::move(n.node));
    ASSERT_TRUE(p);
    ASSERT_TRUE(pen_thread_waits());
    const auto t0 = std::chrono::steady_clock::now();
    { auto gone = std::move(*p); }
    // A guard only: a thread that went on waiting would never be joined.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST(PenPump, EndsByItselfWhenTheNodeGoesAway) {
    FakeNode n;
    auto p = pp::Pump::open(std::move(n.node));
    ASSERT_TRUE(p);
    n.feed.reset();
    ASSERT_TRUE(pen_thread_ended());
    EXPECT_TRUE(p->drain().empty());
}
