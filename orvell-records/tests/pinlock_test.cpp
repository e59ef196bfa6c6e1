#include "orvell_records/pinlock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvell_testing/files.h"
#include "orvell_formats/sha256.h"

namespace pl = orvell_records::pinlock;
using orvell_testing::put;
using orvell_testing::TempDir;
using pl::PinGate;
using pl::PinSettings;
using pl::TryOutcome;

namespace {
// Settings with a cheap derivation, so that the gate's many entries stay
// quick; the check reads the count from the stored value.
PinSettings cheap(std::string_view pin) {
    PinSettings s;
    s.salt = "salt";
    s.hash = pl::derive(pin, s.salt, 1000);
    s.lock = true;
    return s;
}
}  // namespace

TEST(PinSettings, SetAndCheck) {
    PinSettings s;
    EXPECT_EQ(s.set_pin("1234", "c0ffee"), std::nullopt);
    EXPECT_TRUE(s.lock);
    EXPECT_EQ(s.salt, "c0ffee");
    EXPECT_TRUE(s.hash.starts_with("pbkdf2-sha256$200000$"));
    EXPECT_EQ(s.hash.size(), std::string("pbkdf2-sha256$200000$").size() + 64);
    EXPECT_FALSE(s.legacy());
    EXPECT_TRUE(s.check("1234"));
    EXPECT_FALSE(s.check("1235"));
    // The same PIN under another salt is another value.
    PinSettings t;
    t.set_pin("1234", "c0ffef");
    EXPECT_NE(t.hash, s.hash);

    for (std::string_view bad : {"123", "12345", "12a4", "12 4", "", "１２３４"}) {
        PinSettings u = s;
        EXPECT_EQ(u.set_pin(bad, "salt"), "a PIN is four digits") << bad;
        EXPECT_EQ(u, s);
        EXPECT_FALSE(s.check(bad)) << bad;
    }
    PinSettings u = s;
    EXPECT_EQ(u.set_pin("1234", ""), "no salt");
    EXPECT_EQ(u, s);
    // Without a salt nothing matches, even with a hash present.
    u.salt.clear();
    EXPECT_FALSE(u.check("1234"));
    u = s;
    u.hash.clear();
    EXPECT_FALSE(u.check("1234"));
    // A value this build does not know, or a count out of reason, never matches.
    u = s;
    u.hash = "scrypt$1$" + s.hash.substr(s.hash.rfind('$') + 1);
    EXPECT_FALSE(u.check("1234"));
    u.hash = "pbkdf2-sha256$999999999$" + s.hash.substr(s.hash.rfind('$') + 1);
    EXPECT_FALSE(u.check("1234"));
}

TEST(PinSettings, EarlierBuildsHashStillOpens) {
    // SHA-256 of the digest of "salt:PIN", as the earlier build stored it.
    const auto d = orvell_formats::sha256::digest("s1:4711");
    PinSettings s;
    s.salt = "s1";
    s.hash = orvell_formats::sha256::hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    s.lock = true;
    EXPECT_TRUE(s.legacy());
    EXPECT_TRUE(s.check("4711"));
    EXPECT_FALSE(s.check("4712"));
}

TEST(PinSettings, TextForm) {
    PinSettings s;
    EXPECT_EQ(s.to_text(),
              "#\n"
              "# lock is the PIN asked for at boot and on every wake from sleep: on\n"
              "# or off. lock-salt and lock-hash are what the four digits are kept\n"
              "# as; neither is the PIN. A file named unlock in this folder clears it.\n"
              "lock=off\nlock-salt=\nlock-hash=\n");
    EXPECT_TRUE(s.apply_key(" lock ", " on "));
    EXPECT_TRUE(s.lock);
    EXPECT_TRUE(s.apply_key("lock", "ON"));
    EXPECT_FALSE(s.lock);
    EXPECT_TRUE(s.apply_key("lock-salt", " ab "));
    EXPECT_TRUE(s.apply_key("lock-hash", "x$1$y"));
    EXPECT_FALSE(s.apply_key("locks", "on"));
    EXPECT_EQ(s.salt, "ab");
    EXPECT_EQ(s.hash, "x$1$y");

    // Read back through apply_key, a written block gives the same settings.
    PinSettings a;
    a.set_pin("0000", "feed");
    PinSettings b;
    std::string text = a.to_text();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.empty() || line[0] == '#') continue;
        b.apply_key(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
    }
    EXPECT_EQ(a, b);
}

TEST(PinGate, LocksOutAfterTheFifthWrongEntry) {
    PinSettings s = cheap("2580");
    PinGate g;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.try_pin(s, "0000", 100), (TryOutcome{TryOutcome::Wrong, 0}));
    EXPECT_EQ(g.retry_text(100, true), "Try again");
    EXPECT_EQ(g.try_pin(s, "0000", 100), (TryOutcome{TryOutcome::LockedOut, 30}));
    EXPECT_EQ(g.retry_text(100, true), "Wait 30 seconds");
    EXPECT_EQ(g.locked_for(100), 30u);
    // Even the right PIN waits, and nothing is counted.
    EXPECT_EQ(g.try_pin(s, "2580", 110), (TryOutcome{TryOutcome::LockedOut, 20}));
    EXPECT_EQ(g.retry_text(129, false), "Wait 1 seconds");
    EXPECT_EQ(g.locked_for(131), 0u);
    EXPECT_EQ(g.try_pin(s, "0000", 130), (TryOutcome{TryOutcome::Wrong, 0}));
    EXPECT_EQ(g.retry_text(130, false), "");
    EXPECT_EQ(g.wrong, 1u);
}

TEST(PinGate, ARightEntryResetsTheCount) {
    PinSettings s = cheap("2580");
    PinGate g;
    for (int i = 0; i < 3; ++i) g.try_pin(s, "1111", 5);
    EXPECT_EQ(g.try_pin(s, "2580", 5), (TryOutcome{TryOutcome::Accepted, 0}));
    EXPECT_EQ(g.wrong, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.try_pin(s, "1111", 6).kind, TryOutcome::Wrong);
}

TEST(PinGate, SurvivesARestart) {
    TempDir dir;
    const auto path = dir / "pin-gate";
    PinSettings s = cheap("2580");
    const std::int64_t wall = 1'700'000'000;

    PinGate g = PinGate::load(path, 50, wall);
    for (int i = 0; i < 3; ++i) g.try_pin(s, "9999", 50);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Restarted: the count goes on, the fifth entry still locks out.
    PinGate h = PinGate::load(path, 7, wall + 60);
    EXPECT_EQ(h.wrong, 3u);
    EXPECT_EQ(h.try_pin(s, "9999", 7).kind, TryOutcome::Wrong);
    EXPECT_EQ(h.try_pin(s, "9999", 8), (TryOutcome{TryOutcome::LockedOut, 30}));

    // Restarted ten seconds into the lock-out: 20 seconds are left.
    PinGate i = PinGate::load(path, 0, wall + 60 + 1 + 10);
    EXPECT_EQ(i.locked_for(0), 20u);
    EXPECT_EQ(i.try_pin(s, "2580", 5), (TryOutcome{TryOutcome::LockedOut, 15}));
    // Restarted after it ended: over.
    PinGate j = PinGate::load(path, 0, wall + 1000);
    EXPECT_EQ(j.locked_for(0), 0u);
    // A clock set far back counts as one whole lock-out, not more.
    PinGate k = PinGate::load(path, 0, wall - 100000);
    EXPECT_EQ(k.locked_for(0), 30u);
    // A gate file of nonsense is a fresh gate.
    put(path, "wrong=lots\nlocked-until=soon\n");
    PinGate l = PinGate::load(path, 0, wall);
    EXPECT_EQ(l.wrong, 0u);
    EXPECT_EQ(l.locked_for(0), 0u);
}
