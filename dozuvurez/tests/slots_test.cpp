// The slot table of a listener's connections: the reserve, the connection
// closed to make room, and who may take a slot from whom. Every
// connection's last request or answer is set by the test, so the choice of
// the one that makes room is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "http/server/slots.h"

using namespace dozuvurez;
using namespace dozuvurez::http::server;
using Refusal = ConnectionSlots::Refusal;

namespace dozuvurez::http::server {
void PrintTo(Refusal r, std::ostream* os) {
    *os << (r == Refusal::None ? "None" : r == Refusal::Full ? "Full" : "AddressFull");
}
}  // namespace dozuvurez::http::server

namespace {

// A connection is named by its host's letter and a number: "a1" and "a2"
// come from 10.0.0.1, "b1" from 10.0.0.2.
ip::address host_of(const std::string& conn) {
    return ip::address_v4(0x0a000000u + static_cast<unsigned>(conn.at(0) - 'a' + 1));
}

// One step of a case, at its own time: step i happens i seconds after the
// case starts.
struct Step {
    enum class Do {
        Open,   // take a slot; then the connection's last answer is now
        Drop,   // the connection ends and its slot is given back
        Work,   // a route of the connection is at work from now on
        Touch,  // a request or answer of the connection moves now
    };
    Do what;
    std::string conn;
    Refusal refusal = Refusal::None;  // Open: why it gets no slot
    std::string closes = {};          // Open: the connection closed to make room for it
};

Step open(std::string conn, std::string closes = {}) {
    return {Step::Do::Open, std::move(conn), Refusal::None, std::move(closes)};
}
Step refused(std::string conn, Refusal why) { return {Step::Do::Open, std::move(conn), why}; }
Step drop(std::string conn) { return {Step::Do::Drop, std::move(conn)}; }
Step work(std::string conn) { return {Step::Do::Work, std::move(conn)}; }
Step touch(std::string conn) { return {Step::Do::Touch, std::move(conn)}; }

Limits sized(std::size_t all, std::size_t per_address, std::size_t reserved) {
    Limits l;
    l.max_connections = all;
    l.max_per_address = per_address;
    l.reserved_connections = reserved;
    return l;
}

// Runs the steps on a new table and checks, after each, what take() gave
// and which connections have been told to close.
class Table {
public:
    explicit Table(Limits limits) : limits_(limits) {}

    void run(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + " (" + s.conn + ")");
            step(s, start_ + std::chrono::seconds(i));
            for (const auto& [name, slot] : open_)
                EXPECT_EQ(slot->closed().is_cancelled(), closed_.contains(name)) << name << " told to close";
        }
    }

private:
    void step(const Step& s, Clock::time_point now) {
        switch (s.what) {
            case Step::Do::Open: {
                ASSERT_FALSE(open_.contains(s.conn)) << "a name is used once";
                auto taken = slots_->take(host_of(s.conn), limits_);
                EXPECT_EQ(taken.refusal, s.refusal);
                EXPECT_EQ(taken.slot != nullptr, s.refusal == Refusal::None);
                std::optional<std::string> from;
                if (!s.closes.empty()) from = host_of(s.closes).to_string();
                EXPECT_EQ(taken.made_room_from, from);
                if (!s.closes.empty()) closed_.insert(s.closes);
                if (taken.slot) {
                    taken.slot->progress()->open_at(now);
                    taken.slot->progress()->touch(now);
                    open_.emplace(s.conn, std::move(taken.slot));
                }
                break;
            }
            case Step::Do::Drop:
                ASSERT_TRUE(open_.contains(s.conn));
                working_.erase(s.conn);
                open_.erase(s.conn);
                break;
            case Step::Do::Work:
                ASSERT_TRUE(open_.contains(s.conn));
                working_.emplace(s.conn,
                                 std::make_unique<ConnectionProgress::Working>(open_[s.conn]->progress().get()));
                break;
            case Step::Do::Touch:
                ASSERT_TRUE(open_.contains(s.conn));
                open_[s.conn]->progress()->touch(now);
                break;
        }
    }

    const Limits limits_;
    const Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1);
    std::shared_ptr<ConnectionSlots> slots_ = std::make_shared<ConnectionSlots>();
    std::map<std::string, std::unique_ptr<ConnectionSlots::Slot>> open_;
    // After open_: a Working points into the progress its slot owns.
    std::map<std::string, std::unique_ptr<ConnectionProgress::Working>> working_;
    std::set<std::string> closed_;
};

}  // namespace

TEST(ConnectionSlots, WhoGetsASlotAndWhoseIsClosedForIt) {
    using enum ConnectionSlots::Refusal;
    struct Case {
        const char* what;
        Limits limits;
        std::vector<Step> steps;
    } cases[] = {
        {"a newcomer gets a slot from the reserve, which a host that holds some cannot enter",
         sized(4, 4, 2),
         {open("a1"), open("a2"), refused("a3", AddressFull), open("b1"), refused("b2", AddressFull), open("c1")}},
        {"when all are taken, a newcomer closes the idle connection with the oldest answer of the host that holds "
         "most, and that host then holds one fewer",
         sized(5, 5, 0),
         // a1 is the oldest of a's but at work; b's are older still, but b
         // holds fewer. Once a2 has gone, a and b hold two each, and b1 is
         // the oldest of all.
         {open("b1"), open("b2"), open("a1"), open("a2"), open("a3"), work("a1"), open("c1", "a2"), open("d1", "b1")}},
        {"a connection whose request or answer moved lately is kept",
         sized(3, 3, 0),
         {open("a1"), open("a2"), open("b1"), touch("a1"), open("c1", "a2")}},
        {"when every connection is at work, a newcomer is refused",
         sized(2, 2, 0),
         {open("a1"), open("b1"), work("a1"), work("b1"), refused("c1", Full)}},
        {"hosts that hold as many as each other cannot take each other's slots",
         sized(4, 4, 0),
         {open("a1"), open("a2"), open("b1"), open("b2"), refused("a3", AddressFull), refused("b3", AddressFull)}},
        {"nor can a host take one from a host that holds one more, or they would trade it back and forth",
         sized(5, 5, 0),
         {open("a1"), open("a2"), open("b1"), open("b2"), open("b3"), refused("a3", AddressFull)}},
        {"a host that holds its share is refused, though others hold fewer and slots are free",
         sized(8, 2, 2),
         {open("a1"), open("a2"), refused("a3", AddressFull), open("b1")}},
        // The lockout found under load: a sender's upload came while the
        // slot of its last connection, already ended, was still held.
        {"a host that holds one whose slot is not yet given back gets one from a host that holds more",
         sized(8, 4, 2),
         {open("s1"), open("a1"), open("a2"), open("a3"), open("b1"), open("b2"), open("c1"), open("s2", "a1"),
          // a and s hold two each now; b holds two, c one.
          refused("s3", AddressFull), refused("a4", AddressFull)}},
        {"a slot given back is room again",
         sized(3, 3, 1),
         {open("a1"), open("a2"), refused("a3", AddressFull), drop("a1"), open("a3"), open("b1"), drop("b1"),
          open("c1")}},
        {"a slot closed for another host and then given back is not given back twice",
         sized(3, 3, 0),
         // After b1 the table is full with a2, a3 and b1, a holding two;
         // a1's end must change neither.
         {open("a1"), open("a2"), open("a3"), open("b1", "a1"), drop("a1"), open("c1", "a2"),
          refused("a4", AddressFull)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table(c.limits).run(c.steps);
    }
}

// Seventeen hosts that each try to hold eight connections, under the
// default limits, while a sender still holds the slot of the connection it
// has just ended: the hosts take all but the reserve, three or four each,
// and cannot push each other out; the sender's next connection still gets
// a slot, closing the oldest of a host that holds four.
TEST(ConnectionSlots, SeventeenHostsFillingTheTableLockNoSenderOut) {
    const Limits lim;
    auto slots = std::make_shared<ConnectionSlots>();
    auto now = Clock::time_point{} + std::chrono::hours(1);
    const ip::address sender = ip::make_address("10.77.0.2");
    auto last = slots->take(sender, lim);
    ASSERT_TRUE(last.slot);
    last.slot->progress()->touch(now);

    std::vector<std::unique_ptr<ConnectionSlots::Slot>> held;
    std::map<std::string, std::size_t> per_host;
    for (std::size_t round = 0; round < lim.max_per_address; ++round) {
        for (unsigned host = 3; host <= 19; ++host) {
            const ip::address from = ip::make_address("10.77.0." + std::to_string(host));
            auto t = slots->take(from, lim);
            if (round == 0) {
                EXPECT_TRUE(t.slot) << from.to_string() << " is a newcomer";
            }
            EXPECT_FALSE(t.made_room_from) << "no host holds two more than " << from.to_string();
            if (!t.slot) continue;
            ++per_host[from.to_string()];
            now += std::chrono::seconds(1);
            t.slot->progress()->touch(now);
            held.push_back(std::move(t.slot));
        }
    }
    EXPECT_EQ(held.size() + 1, lim.max_connections - lim.reserved_connections) << "all but the reserve";
    ASSERT_EQ(per_host.size(), 17u);
    std::size_t fewest = held.size(), most = 0;
    for (const auto& [host, n] : per_host) {
        fewest = std::min(fewest, n);
        most = std::max(most, n);
    }
    EXPECT_LE(most, fewest + 1) << "each host holds its share";
    EXPECT_EQ(per_host["10.77.0.3"], most);

    auto next = slots->take(sender, lim);
    EXPECT_TRUE(next.slot) << "the sender's next connection is not refused";
    EXPECT_EQ(next.refusal, Refusal::None);
    EXPECT_EQ(next.made_room_from, std::optional<std::string>("10.77.0.3"));
    // The first connection of 10.77.0.3 is the oldest of those that hold
    // the most; the sender's own is left alone.
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->closed().is_cancelled(), i == 0) << i;
    EXPECT_FALSE(last.slot->closed().is_cancelled());
}

// The bodies a connection's routes hold are charged to the connection, its
// host and the listener's budget in all: each is refused past its own cap,
// a host's first 64 KiB are not charged in all (so a small record still
// fits when other hosts have filled it), and what a body gives back is free
// again, a host's budget outliving none of its connections.
TEST(ConnectionSlots, BodiesAreBoundedPerConnectionHostAndInAll) {
    constexpr std::size_t MiB = 1 << 20;
    auto all = std::make_shared<BodyBudget>(kBodiesInAll);
    auto slots = std::make_shared<ConnectionSlots>(all);
    Limits lim = sized(64, 8, 0);
    auto open = [&](char host) {
        auto t = slots->take(host_of(std::string(1, host)), lim);
        EXPECT_TRUE(t.slot);
        return std::move(t.slot);
    };
    auto a1 = open('a'), a2 = open('a'), a3 = open('a');
    BodyBudget& c1 = *a1->progress()->bodies;
    EXPECT_TRUE(c1.take(kBodiesPerConnection));
    EXPECT_FALSE(c1.take(1)) << "past the connection's cap";
    EXPECT_TRUE(a2->progress()->bodies->take(kBodiesPerHost - kBodiesPerConnection));
    EXPECT_FALSE(a3->progress()->bodies->take(1)) << "past the host's cap, on a connection that holds nothing";
    EXPECT_EQ(all->held(), kBodiesPerHost - kBodiesFreePerHost);
    c1.give(MiB);
    EXPECT_TRUE(a3->progress()->bodies->take(MiB)) << "given back, free again";

    // Hosts b... fill the budget in all with their connections' bodies.
    std::vector<std::unique_ptr<ConnectionSlots::Slot>> others;
    for (char h = 'b'; all->held() + kBodiesPerHost - kBodiesFreePerHost <= kBodiesInAll; ++h) {
        others.push_back(open(h));
        ASSERT_TRUE(others.back()->progress()->bodies->take(kBodiesPerConnection));
        others.push_back(open(h));
        ASSERT_TRUE(others.back()->progress()->bodies->take(kBodiesPerConnection));
    }
    auto filler = open('y');
    BodyBudget& last = *filler->progress()->bodies;
    for (std::size_t step = MiB / 4; step > 0; step /= 2)
        while (last.take(step)) {
        }
    EXPECT_EQ(all->held(), kBodiesInAll) << "the budget in all is what refused";
    auto newcomer = open('z');
    EXPECT_TRUE(newcomer->progress()->bodies->take(8 * 1024)) << "a small record from a host that holds none";
    EXPECT_FALSE(newcomer->progress()->bodies->take(kBodiesFreePerHost)) << "but no more than its free share";

    // A connection that ends holding bytes gives them back in all.
    const std::size_t before = all->held(), filled = last.held();
    filler.reset();
    EXPECT_EQ(all->held(), before - (filled - kBodiesFreePerHost));
}

// Who makes room, beside who holds the most: a connection that has said
// nothing since it opened more than two seconds ago goes first, then one
// that has said nothing yet, then one that spoke; one that carries an
// accepted transfer never goes, however old its last request.
TEST(ConnectionSlots, SilentConnectionsGoFirstAndAcceptedTransfersNever) {
    auto slots = std::make_shared<ConnectionSlots>();
    const Limits lim = sized(3, 3, 0);
    const auto now = Clock::now();
    auto open = [&](const std::string& conn, Clock::time_point opened, bool heard) {
        auto t = slots->take(host_of(conn), lim);
        EXPECT_TRUE(t.slot) << conn;
        t.slot->progress()->open_at(opened);
        t.slot->progress()->touch(opened);
        if (heard) t.slot->progress()->hear();
        return std::move(t.slot);
    };
    auto spoke = open("a1", now - std::chrono::hours(1), true);
    auto silent_old = open("b1", now - std::chrono::seconds(10), false);
    auto silent_new = open("c1", now, false);
    auto first = slots->take(host_of("d1"), lim);
    EXPECT_EQ(first.made_room_from, host_of("b1").to_string());
    EXPECT_TRUE(silent_old->closed().is_cancelled());
    auto second = slots->take(host_of("e1"), lim);
    EXPECT_EQ(second.made_room_from, host_of("c1").to_string()) << "silent, though younger than the one that spoke";
    EXPECT_FALSE(spoke->closed().is_cancelled());

    auto session = std::make_shared<bool>(true);
    spoke->progress()->keep_for(session);
    first.slot->progress()->hear();
    first.slot->progress()->keep_for(session);
    second.slot->progress()->hear();
    second.slot->progress()->keep_for(session);
    auto refused = slots->take(host_of("f1"), lim);
    EXPECT_EQ(refused.refusal, Refusal::Full) << "every connection carries the accepted transfer";
    session.reset();
    auto third = slots->take(host_of("f1"), lim);
    EXPECT_EQ(third.made_room_from, host_of("a1").to_string()) << "the transfer over, the oldest goes";
}
