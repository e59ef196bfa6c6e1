/*
 * Feeds made-up sightings to a DeviceStore and checks what it keeps, reports and drops. peer()
 * builds the device and at() its time, so the test fixes the order and age of sightings, not the
 * clock. The pair that record_seen returns shows the event and the device after it; devices()
 * shows the whole list. The last test goes through DiscoveryShared, which also offers the event to
 * a channel. Tests share no state.
 */
#include "dozuvurez/discovery/store.h"

#include <gtest/gtest.h>

#include "dozuvurez/discovery/discovery.h"
#include "dozuvurez/util/log.h"
#include "runtime.h"

using namespace dozuvurez::discovery;
using namespace dozuvurez::discovery::store;
using dozuvurez::model::Protocol;

namespace {

// Fingerprint and ip have no default, since they settle which device and which address a sighting
// counts for.
DeviceInfo peer(std::string fp, std::string ip, std::uint16_t port = 53317, Protocol p = Protocol::Https,
                std::string alias = "Peer") {
    DeviceInfo d;
    d.alias = std::move(alias);
    d.version = "2.1";
    d.fingerprint = std::move(fp);
    d.ip = std::move(ip);
    d.port = port;
    d.protocol = p;
    return d;
}

WallTime at(std::int64_t s) { return {s, 0}; }

}  // namespace

TEST(DeviceStore, FoundThenSeen) {
    DeviceStore s;
    auto [e1, d1] = s.record_seen(peer("A", "10.0.0.2"), at(1));
    ASSERT_TRUE(std::holds_alternative<Found>(e1));
    EXPECT_EQ(d1.addresses.size(), 1u);
    ASSERT_EQ(d1.events.size(), 1u);
    EXPECT_FALSE(d1.events[0].repeat);

    auto [e2, d2] = s.record_seen(peer("A", "10.0.0.2", 53317, Protocol::Https, "Renamed"), at(2));
    ASSERT_TRUE(std::holds_alternative<Seen>(e2));
    EXPECT_EQ(std::get<Seen>(e2).info.alias, "Renamed");
    EXPECT_EQ(d2.info.alias, "Renamed");
    ASSERT_EQ(d2.events.size(), 2u);
    EXPECT_TRUE(d2.events[1].repeat);
    EXPECT_EQ(d2.events[1].time, at(2));
}

TEST(DeviceStore, TheGenerationMovesWithEverySightingOnly) {
    DeviceStore s;
    const auto empty = s.generation();
    EXPECT_EQ(s.generation(), empty);  // reading changes nothing
    (void)s.devices();
    EXPECT_EQ(s.generation(), empty);
    (void)s.record_seen(peer("A", "10.0.0.2"), at(1));
    const auto one = s.generation();
    EXPECT_NE(one, empty);
    (void)s.record_seen(peer("A", "10.0.0.2"), at(2));  // seen again: the record changed
    EXPECT_NE(s.generation(), one);
}

TEST(DeviceStore, OneDeviceWhateverTheCaseOfItsFingerprint) {
    DeviceStore s;
    (void)s.record_seen(peer("ab12cd", "10.0.0.2"), at(1));
    // Differs from the first in case alone, so it is Seen; AB12CE below differs in a character and
    // becomes a second device.
    auto [e, d] = s.record_seen(peer("AB12CD", "10.0.0.2"), at(2));
    EXPECT_TRUE(std::holds_alternative<Seen>(e));
    EXPECT_EQ(s.devices().size(), 1u);
    (void)s.record_seen(peer("AB12CE", "10.0.0.3"), at(3));
    EXPECT_EQ(s.devices().size(), 2u) << "only the case is forgiven";
}

TEST(DeviceStore, BoundedInAddressesAndBytes) {
    DeviceStore s;
    for (int i = 0; i < 20; ++i) (void)s.record_seen(peer("A", "10.0.0." + std::to_string(i)), at(i));
    auto one = s.devices();
    ASSERT_EQ(one.size(), 1u);
    // The ips end in 0 to 19 and the first one left ends in 4, so the cap comes to 16 and the four
    // oldest went.
    ASSERT_EQ(one[0].addresses.size(), kMaxAddresses);
    EXPECT_EQ(one[0].addresses.front().ip, "10.0.0.4") << "the latest addresses are kept";
    EXPECT_EQ(one[0].addresses.back().ip, "10.0.0.19");

    // Every device at its longest: names of 200 bytes, a hundred sightings
    // from long scoped addresses. The bytes stay bounded; the newest stays.
    DeviceStore full;
    // Times rise through both loops: device d is seen from d * 100 to d * 100 + 99, so FP0 ends at
    // 99 before FP1 starts at 100. A lower number is staler, and FP255 is the last that may go.
    for (int d = 0; d < 256; ++d) {
        for (int e = 0; e < 100; ++e) {
            // Twenty different addresses for each device, more than kMaxAddresses keeps.
            auto info = peer("FP" + std::to_string(d), "fe80::1234:5678:9abc:" + std::to_string(e % 20) + "%wlan0",
                             53317, Protocol::Https, std::string(200, 'a'));
            info.version = std::string(200, 'v');
            (void)full.record_seen(std::move(info), at(d * 100 + e));
        }
    }
    EXPECT_LE(full.bytes(), kMaxBytes);
    auto kept = full.devices();
    // Fewer than 256 shows that devices were dropped; more than 100 shows that making room does
    // not empty the store.
    EXPECT_LT(kept.size(), 256u);
    EXPECT_GT(kept.size(), 100u);
    EXPECT_EQ(kept.back().info.fingerprint, "FP255");
}

TEST(DeviceStore, KeepsTheLastHundredSightings) {
    DeviceStore s;
    // Times run from 0 to 149 and 100 events are kept, so 0 to 49 go and the list starts at 50.
    for (int i = 0; i < 150; ++i) s.record_seen(peer("A", "10.0.0.2"), at(i));
    auto d = s.devices();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].events.size(), 100u);
    EXPECT_EQ(d[0].events.front().time, at(50));
    EXPECT_EQ(d[0].events.back().time, at(149));
    EXPECT_TRUE(d[0].events.front().repeat) << "the first sighting has gone";
}

TEST(DeviceStore, OneAddressPerIp) {
    DeviceStore s;
    s.record_seen(peer("A", "10.0.0.2", 53317, Protocol::Https), at(1));
    // Same ip with a new port: the entry is replaced, so the old port is no longer listed.
    s.record_seen(peer("A", "10.0.0.2", 53318, Protocol::Https), at(2));
    auto d = s.devices();
    ASSERT_EQ(d[0].addresses.size(), 1u);
    EXPECT_EQ(d[0].addresses[0], (PeerAddress{"10.0.0.2", 53318, Protocol::Https}));
    s.record_seen(peer("A", "fe80::1%3", 53318, Protocol::Https), at(3));
    EXPECT_EQ(s.devices()[0].addresses.size(), 2u);
    s.record_seen(peer("B", "10.0.0.2"), at(4));
    ASSERT_EQ(s.devices().size(), 2u) << "same ip, other fingerprint: another peer";
    EXPECT_EQ(s.devices()[1].info.fingerprint, "B");
}

TEST(DeviceStore, PlainSightingsDoNotOverwriteAProvenPeer) {
    DeviceStore s;
    s.record_seen(peer("A", "10.0.0.2", 53317, Protocol::Https, "Real"), at(1));
    // Plain http after https: alias, ip and addresses stay as they were, and just the event list
    // grows, from one to two.
    auto [e, d] = s.record_seen(peer("A", "10.0.0.66", 80, Protocol::Http, "Forged"), at(2));
    ASSERT_TRUE(std::holds_alternative<Seen>(e));
    EXPECT_EQ(std::get<Seen>(e).info.alias, "Real");
    EXPECT_EQ(d.info.ip, "10.0.0.2");
    ASSERT_EQ(d.addresses.size(), 1u);
    EXPECT_EQ(d.addresses[0].protocol, Protocol::Https);
    EXPECT_EQ(d.events.size(), 2u) << "the sighting itself is still kept";

    // A peer that only ever spoke plain http takes a plain update, and
    // becomes proven by a later https one.
    s.record_seen(peer("P", "10.0.0.3", 80, Protocol::Http, "one"), at(3));
    s.record_seen(peer("P", "10.0.0.3", 81, Protocol::Http, "two"), at(4));
    EXPECT_EQ(s.devices()[1].info.alias, "two");
    s.record_seen(peer("P", "10.0.0.3", 443, Protocol::Https, "three"), at(5));
    // The https sighting before this one made P proven, so "four" is ignored as "Forged" was.
    s.record_seen(peer("P", "10.0.0.3", 80, Protocol::Http, "four"), at(6));
    EXPECT_EQ(s.devices()[1].info.alias, "three");
}

TEST(DeviceStore, BoundedByDroppingTheLeastRecentlySeen) {
    DeviceStore s;
    // One time for all of them, so age cannot tell them apart and the order of recording decides
    // who is stalest. The shared ip does not merge them, as their fingerprints differ.
    for (std::size_t i = 0; i < kMaxDevices; ++i) s.record_seen(peer("F" + std::to_string(i), "10.0.0.2"), at(1));
    s.record_seen(peer("F0", "10.0.0.2"), at(2));  // F0 seen again: F1 is now the stalest
    // The store is full, so F1 goes and the list reads F0, F2 and on to "new"; F0's later sighting
    // did not move it.
    s.record_seen(peer("new", "10.0.0.9"), at(3));
    auto d = s.devices();
    ASSERT_EQ(d.size(), kMaxDevices);
    EXPECT_EQ(d.front().info.fingerprint, "F0");
    EXPECT_EQ(d[1].info.fingerprint, "F2") << "order of first recording is kept";
    EXPECT_EQ(d.back().info.fingerprint, "new");
}

TEST(DeviceStore, RecordPeerOffersTheEventWithoutWaiting) {
    dozuvurez::test::Runtime run;
    auto shared = std::make_shared<DiscoveryShared>();
    // Room for one event: the Found fills it, and nothing reads before the Seen is offered.
    auto [tx, rx] = dozuvurez::rt::channel<DiscoveryEvent>(1);
    shared->events = tx;
    dozuvurez::log::Capture cap;
    shared->record_peer(peer("A", "10.0.0.2"));
    shared->record_peer(peer("A", "10.0.0.2"));  // no room for its Seen
    EXPECT_EQ(cap.count("Dropped a discovery event: no available capacity"), 1u);
    EXPECT_EQ(shared->store.devices()[0].events.size(), 2u) << "recorded all the same";
    // Taking the Found out frees the channel's one place, so the drop further down can come from
    // the closed receiver alone, not from a full channel.
    auto first = rx.try_recv();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<Found>(*first));
    { auto gone = std::move(rx); }
    shared->record_peer(peer("B", "10.0.0.3"));
    EXPECT_EQ(cap.count("Dropped a discovery event: channel closed"), 1u);
}
