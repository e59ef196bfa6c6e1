/*
 * Pins down the settings side of progress sync: form fields, the saved record of the last sync,
 * server addresses, device ids and the sentences made from server answers. Most of it turns text
 * or numbers into text, so the tests are largely tables of input and exact wording. The last sync
 * and the random bytes go through files in a temporary folder, and there the logged lines are
 * captured and compared as well. Bad input ends in a default, an empty optional or a fallback
 * sentence.
 */
#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/kosync.h"

namespace ks = orvell_records::kosync;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::TempDir;

TEST(SyncSettings, FormFields) {
    EXPECT_EQ(ks::Field::parse("server"), ks::Field(ks::Field::Server));
    EXPECT_EQ(ks::Field::parse("password"), ks::Field(ks::Field::Password));
    // Field names match by exact case.
    EXPECT_EQ(ks::Field::parse("Server"), std::nullopt);
    EXPECT_EQ(ks::Field(ks::Field::Username).prompt(), "What user name?");
    // The password is left out of the initialiser, so it is empty and reads back as "".
    const ks::Form form{"sync.example", "ann"};
    EXPECT_EQ(ks::Account::field(form, ks::Field::Server), "sync.example");
    EXPECT_EQ(ks::Account::field(form, ks::Field::Username), "ann");
    EXPECT_EQ(ks::Account::field(form, ks::Field::Password), "");
}

TEST(SyncSettings, LastSyncSentence) {
    TempDir dir;
    const auto path = dir / "sync.state";
    // A state file that does not exist loads as a device that has never synced.
    EXPECT_EQ(ks::LastSync::load_from(path).describe(100), "This device has not synced yet.");

    ks::LastSync{1000, "push", true}.save_to(path);
    ks::LastSync last = ks::LastSync::load_from(path);
    EXPECT_EQ(last.at, 1000);
    // The argument is the current time in seconds: 1300 - 1000 is 300, or 5 minutes. The verb
    // follows what was done, "synced" for a push and "checked" for a pull, and a failed attempt
    // reads "tried".
    EXPECT_EQ(last.describe(1300), "Last synced 5 minutes ago.");
    ks::LastSync{1000, "pull", true}.save_to(path);
    EXPECT_EQ(ks::LastSync::load_from(path).describe(1000 + 7200), "Last checked 2 hours ago.");
    ks::LastSync{1000, "pull", false}.save_to(path);
    EXPECT_EQ(ks::LastSync::load_from(path).describe(1010), "Last tried a moment ago, and the server did not answer.");

    put(path, "at=soon\nwhat=push\nok=yes\ncolour=blue\n");
    auto lines = said([&] { last = ks::LastSync::load_from(path); });
    // "soon" is no number, so the time stays 0, which describe takes as never synced even with
    // ok=yes. Only the unknown key is logged; the bad time passes without a line.
    EXPECT_EQ(last.at, 0);
    EXPECT_EQ(last.describe(5), "This device has not synced yet.");
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-linux: sync: colour= is not a state key - ignored"});
    put(path, "at=-5\nok=YES\n");
    last = ks::LastSync::load_from(path);
    // A negative time is a number and is kept. "YES" is not "yes", so ok is false.
    EXPECT_EQ(last.at, -5);
    EXPECT_FALSE(last.ok);
    // A clock that went back, and an age past every limit.
    EXPECT_EQ((ks::LastSync{500, "push", true}.describe(400)),
              "Last synced at a time this device no longer agrees with.");
    // The distance between these two times does not fit in 64 signed bits, so a plain subtraction
    // would overflow. Only the opening words are compared, as the point is that a sentence still
    // comes out.
    EXPECT_EQ((ks::LastSync{INT64_MIN, "push", true}.describe(INT64_MAX)).substr(0, 12), "Last synced ");
}

TEST(SyncSettings, AgoText) {
    struct Case {
        std::int64_t age;
        std::string text;
    };
    // Ages are in seconds and round to the nearest unit, halves going up: 5399 is still 1 hour and
    // 5400 is 2. A larger unit takes over once rounding reaches it, so 3570 gives 1 hour and not
    // 60 minutes. Up to 90 seconds is "a moment". The largest age leaves 55807 seconds over its
    // whole days, more than half a day, yet stays at 106751991167300, since adding the half day
    // first would overflow.
    for (const Case& c :
         {Case{-1, "at a time this device no longer agrees with"}, Case{0, "a moment ago"}, Case{90, "a moment ago"},
          Case{91, "2 minutes ago"}, Case{3569, "59 minutes ago"}, Case{3570, "1 hour ago"}, Case{5399, "1 hour ago"},
          Case{5400, "2 hours ago"}, Case{84599, "23 hours ago"}, Case{84600, "1 day ago"}, Case{129599, "1 day ago"},
          Case{129600, "2 days ago"}, Case{INT64_MAX, "106751991167300 days ago"}}) {
        EXPECT_EQ(ks::ago_text(c.age), c.text) << c.age;
    }
}

TEST(SyncSettings, ServerAddress) {
    EXPECT_EQ(ks::clean_server("  sync.example.org:7200/// "), "https://sync.example.org:7200");
    EXPECT_EQ(ks::clean_server("http://lan.box:8081/"), "http://lan.box:8081");
    EXPECT_EQ(ks::clean_server("https://x"), "https://x");
    EXPECT_EQ(ks::clean_server("/"), ks::kDefaultServer);
    EXPECT_EQ(ks::clean_server(""), ks::kDefaultServer);
    EXPECT_TRUE(std::string(ks::kDefaultServer).starts_with("https://"));
    EXPECT_TRUE(std::string(ks::kDefaultServer).ends_with(":443"));
}

TEST(SyncSettings, DeviceIds) {
    auto id = ks::new_device_id();
    ASSERT_TRUE(id);
    // 32 hex digits stand for 16 random bytes.
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(ks::new_device_id(), id);

    TempDir dir;
    put(dir / "short", "\x01\x02\xff");
    EXPECT_EQ(ks::random_hex(dir / "short", 3), "0102ff");
    // A source that runs out early gives no id at all, rather than a shorter one.
    auto lines = said([&] { EXPECT_EQ(ks::random_hex(dir / "short", 4), std::nullopt); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-linux: sync: " + (dir / "short").string() +
                                              " gave 3 bytes and not 4, so this device has no id"});
    lines = said([&] { EXPECT_EQ(ks::random_hex(dir / "none", 4), std::nullopt); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-linux: sync: cannot open " + (dir / "none").string() + ": "));
    // On Linux a folder can be opened for reading but not read, so this reaches the read failure
    // and not the open failure above. The system's own error text follows, so only the start of
    // the line is compared.
    lines = said([&] { EXPECT_EQ(ks::random_hex(dir.path, 4), std::nullopt); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-linux: sync: cannot read " + dir.path.string() + ": "));
}

TEST(SyncSettings, AnswersAsSentences) {
    EXPECT_EQ(ks::server_message(R"({"message":"  Username is already registered. "})"),
              "Username is already registered.");
    // A blank message, one that is not a string, JSON that is not an object and text that is not
    // JSON all count as no message.
    EXPECT_EQ(ks::server_message(R"({"message":"  "})"), std::nullopt);
    EXPECT_EQ(ks::server_message(R"({"message":3})"), std::nullopt);
    EXPECT_EQ(ks::server_message(R"(["message"])"), std::nullopt);
    EXPECT_EQ(ks::server_message("Bad Gateway"), std::nullopt);

    using V = ks::Verb;
    struct Case {
        V kind;
        std::uint16_t status;
        std::string text;
    };
    // The same status can mean different things for each verb: 202 is success for a push but
    // unusable for a pull, and 200 logs in but does not register, which needs 201. Status 0 stands
    // for no answer from the server.
    for (const Case& c : {
             Case{V::Pull, 0, "The sync server could not be reached. Check the connection and try again."},
             Case{V::Push, 401, "That user name and password were not accepted. Check them and try again."},
             Case{V::Register, 201, "That account is ready to use."},
             Case{V::Register, 402,
                  "That user name is taken. Try another one, or log in with the password you "
                  "already have."},
             Case{V::Auth, 200, "Logged in."},
             Case{V::Push, 200, "Progress sent."},
             Case{V::Push, 202, "Progress sent."},
             Case{V::Pull, 200, "Progress checked."},
             Case{V::Pull, 202, "The sync server answered 202, which this device cannot use."},
             Case{V::Register, 200, "The sync server answered 200, which this device cannot use."},
         }) {
        EXPECT_EQ((ks::Outcome{c.kind, c.status}.text()), c.text) << int(c.kind) << " " << c.status;
    }

    // The first line with text is used, without its program prefix and carriage return, and then
    // made into a sentence.
    EXPECT_EQ(ks::helper_line("\n  \r\nvelmar-sync: could not reach the server\r\nmore\n", "fallback"),
              "Could not reach the server.");
    // A prefix with nothing after it gives the fallback; the second line is not tried.
    EXPECT_EQ(ks::helper_line("velmar-sync: \nsecond line\n", "fallback"), "fallback");
    EXPECT_EQ(ks::helper_line("velmar-sync: done!\n", "fallback"), "Done!");
    EXPECT_EQ(ks::helper_line("  \n\n", "fallback"), "fallback");
    // Capitalising works on characters and may lengthen the text: ß becomes SS. An ending mark
    // already there gets no full stop added.
    EXPECT_EQ(ks::helper_line("ßtrange answer?", "x"), "SStrange answer?");
    EXPECT_EQ(ks::sentence("  é voilà  "), "É voilà.");
    // Blank text stays empty and does not become a lone full stop.
    EXPECT_EQ(ks::sentence(" "), "");
}
