/*
 * Checks the reading progress sync records from their text forms up to a helper process that is
 * really started. The first tests feed strings and temporary files to the account, last-sync,
 * judging, body and answer functions and compare the results, with captured collecting log lines
 * where the log matters. The fixture tests join the pieces: run or spawn starts a shell script,
 * its standard output goes through parse_answer, and the body found there goes on to
 * parse_progress. The last test changes the process environment, and unsets each variable after
 * use so that it does not leak into other tests.
 */
#include "orvell_records/kosync.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"

namespace {

namespace ks = orvell_records::kosync;
using orvell_testing::captured;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// Only the exact word on, after trimming, enables syncing: yes and On leave it off. When a key is
// repeated the later line decides, so on followed by off is off.
TEST(KoSync, AccountKeys) {
    struct Case {
        std::string text;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{"sync=on", true},
                                           {"sync = on ", true},
                                           {"sync=yes", false},
                                           {"sync=On", false},
                                           {"sync=on\nsync=off", false},
                                           {"", false}}) {
        EXPECT_EQ(ks::Account::parse(c.text).enabled, c.enabled) << c.text;
    }
    const auto a = ks::Account::parse(
        "# comment with = in it\r\nserver=\nusername=\nuserkey=abc\r\ndevice-id = dev=1 \nserver=https://my.host\nserver=\n");
    EXPECT_EQ(a.server, "https://my.host");
    EXPECT_EQ(a.username, "");
    EXPECT_EQ(a.userkey, "abc");
    EXPECT_EQ(a.device_id, "dev=1");
    EXPECT_EQ(ks::Account::parse("server=").server, ks::kDefaultServer);
}

// A line without = may be a key that lost its separator, as the userkey line here did, so the log
// gives its line number and not its text. An unknown key is named, but its value is left out of
// the expected message.
TEST(KoSync, DamagedLinesAreLoggedWithoutTheirSecrets) {
    std::string log = captured([] {
        const auto a = ks::Account::parse("username=me\nuserkey 5f4dcc3b5aa765d61d8327deb882cf99\ncolour=blue\n");
        EXPECT_EQ(a.username, "me");
        EXPECT_TRUE(a.userkey.empty());
    });
    EXPECT_NE(log.find(" velmar-linux: sync: line 2 has no = in it - ignored\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("5f4dcc3b"), std::string::npos) << log;
    EXPECT_NE(log.find(" velmar-linux: sync: colour= is not a key this build knows - ignored\n"), std::string::npos);
}

TEST(KoSync, AccountFileIsPrivateAndRoundTrips) {
    TempDir dir;
    ks::Account a;
    a.server = "https://sync.example:8443";
    // The space, the non-ASCII letter and the closing = must all come back unchanged; the =
    // survives because reading splits at the first one on the line.
    a.username = "reader é=";
    a.userkey = "5f4dcc3b5aa765d61d8327deb882cf99";
    a.device_id = "0123abcd";
    a.enabled = true;
    const auto path = dir / "deep" / "sync.conf";
    ASSERT_TRUE(a.save_to(path).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits from st_mode, leaving the permissions. 0600 lets the
    // owner alone read the file, which holds the userkey.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = slurp(path);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(text.rfind("# velmar-linux: the reading progress sync account.\n#\n", 0), 0u);
    EXPECT_EQ(text.find("NOT in this file"), std::string::npos);
    EXPECT_NE(
        text.find("\nserver=https://sync.example:8443\nusername=reader é=\nuserkey=5f4dcc3b5aa765d61d8327deb882cf99\n"
                  "device-id=0123abcd\nsync=on\n"),
        std::string::npos);
    const auto back = ks::Account::load_from(path);
    EXPECT_EQ(back.server, a.server);
    EXPECT_EQ(back.username, a.username);
    EXPECT_EQ(back.userkey, a.userkey);
    EXPECT_TRUE(back.enabled);

    // U+0085 is a control character outside ASCII. In UTF-8 it is the two bytes C2 85, both above
    // 0x7F, so a check that looked for bytes below 0x20 would let it through.
    for (const char* bad : {"tab\there", "next\u0085line"}) {
        ks::Account b = a;
        b.username = bad;
        auto r = b.save_to(dir / "other" / "sync.conf");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, "Account fields cannot contain control characters.");
        // The fields are checked before anything is written: a refused save leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "other" / "sync.conf"));
    }
    // Counts the directory entries. One means that the successful save left no temporary file
    // beside sync.conf.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "deep"), {}), 1);

    // A missing file is the default account, silently.
    std::string log = captured([&] { EXPECT_FALSE(ks::Account::load_from(dir / "none.conf").enabled); });
    EXPECT_TRUE(log.empty());
    // The path names a directory, so it exists but cannot be read as a file. Unlike a missing
    // file, that is logged.
    log = captured([&] { ks::Account::load_from(dir.path); });
    EXPECT_NE(log.find(" velmar-linux: sync: cannot read " + dir.path.string() + ": "), std::string::npos);
    EXPECT_NE(log.find(". Reading progress is not shared.\n"), std::string::npos);
}

TEST(KoSync, LastSyncRecord) {
    TempDir dir;
    const auto path = dir / "new" / "sync.state";
    // The directory new does not exist yet, so the save has to make it first.
    ks::LastSync{1700000000, "pull", true}.save_to(path);
    EXPECT_EQ(slurp(path),
              "# velmar-linux: when this device last talked to the sync server.\nat=1700000000\nwhat=pull\nok=yes\n");
    // The second save replaces the whole file rather than adding to it, and a time before 1970
    // keeps its minus sign.
    ks::LastSync{-3, "push", false}.save_to(path);
    EXPECT_EQ(slurp(path),
              "# velmar-linux: when this device last talked to the sync server.\nat=-3\nwhat=push\nok=no\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "new" / "sync.state.new"));

    // A plain file stands where the parent directory would have to be, so the directory cannot be
    // made. The failure is reported through the log.
    spill(dir / "file", "x");
    const std::string log = captured([&] { ks::LastSync{1, "pull", true}.save_to(dir / "file" / "sync.state"); });
    EXPECT_NE(log.find(" velmar-linux: sync: cannot make " + (dir / "file").string() + ": "), std::string::npos) << log;
}

TEST(KoSync, PercentAndJudge) {
    // The fraction is kept to four decimals and within 0 to 1: 1 of 3 is 0.3333, 5 of 4 is held at
    // 1. A total of 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(ks::percent_of(1, 3), 0.3333);
    EXPECT_DOUBLE_EQ(ks::percent_of(5, 4), 1.0);
    EXPECT_DOUBLE_EQ(ks::percent_of(7, 0), 0.0);

    ks::Progress p;
    p.progress = "/body/p[40]";
    p.percentage = 0.6;
    p.device_id = "other";
    p.timestamp = 1000;
    using P = ks::Pulled;
    struct Case {
        const char* what;
        ks::Progress pulled;
        std::string local;
        double local_pct;
        std::int64_t local_time;
        std::string device, declined;
        P verdict;
    };
    ks::Progress empty = p;
    empty.progress.clear();
    // 0.50004 differs from the local 0.5 only past the fourth decimal, and the row using it
    // expects Behind, not Ahead.
    ks::Progress close = p;
    close.percentage = 0.50004;
    close.timestamp = 0;
    // The rows show which rule wins. An empty position is Unknown, a matching device id is Ours,
    // and an equal position is Same although the percentages are 0.6 and 0.1. With both times
    // known the later one wins over the percentages: 1000 against 999 is Ahead even at 0.6 against
    // 0.9, and equal times are Behind. Without a local time the percentages decide, so 0.6 is
    // Ahead of 0.5 and Behind 0.7. Declined applies just to the position that was turned down;
    // another one is offered again.
    const std::vector<Case> cases = {
        {"no position", empty, "/x", 0.1, 0, "me", "", P::Unknown},
        {"ours", p, "/x", 0.1, 0, "other", "", P::Ours},
        {"same", p, "/body/p[40]", 0.1, 0, "me", "", P::Same},
        {"equal times", p, "/x", 0.1, 1000, "me", "", P::Behind},
        {"newer time", p, "/x", 0.9, 999, "me", "", P::Ahead},
        {"cut to the same", close, "/x", 0.5, 999, "me", "", P::Behind},
        {"no local time", p, "/x", 0.5, 0, "me", "", P::Ahead},
        {"declined", p, "/x", 0.5, 0, "me", "/body/p[40]", P::Declined},
        {"declined another", p, "/x", 0.5, 0, "me", "/body/p[3]", P::Ahead},
        {"empty device id", p, "/x", 0.7, 0, "", "", P::Behind},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ks::judge(c.pulled, c.local, c.local_pct, c.local_time, c.device, c.declined), c.verdict) << c.what;
    }
    EXPECT_EQ(ks::name(P::Declined), "Declined");
}

TEST(KoSync, TextsAndBodies) {
    // The device name is trimmed before it goes into the sentence, and a name of nothing but
    // spaces and tabs becomes "a reader".
    EXPECT_EQ(ks::ask_body(42, "  Kobo Libra  "),
              "Continue from page 42 on Kobo Libra? Not now leaves this book where it is.");
    EXPECT_EQ(ks::ask_body(1, " \t "), "Continue from page 1 on a reader? Not now leaves this book where it is.");
    ks::Progress p;
    p.device = "Ünï \"q\"";
    p.device_id = "id";
    p.document = "doc";
    p.progress = "/p[1]";
    p.timestamp = 99;
    p.percentage = 0.12345;
    // The comparison is on exact text: keys in alphabetical order, quotes escaped, other letters
    // left as UTF-8, and the percentage at four decimals. The timestamp of 99 is not sent.
    EXPECT_EQ(
        ks::push_body(p),
        "{\"device\":\"Ünï \\\"q\\\"\",\"device_id\":\"id\",\"document\":\"doc\",\"percentage\":0.1234,\"progress\":"
        "\"/p[1]\"}");
    p.percentage = 1.7;
    EXPECT_NE(ks::push_body(p).find("\"percentage\":1.0,"), std::string::npos);
    // JSON has no way to write NaN, and NaN fails every ordered comparison, so limiting the range
    // with < and > alone would let it pass. It is sent as 0.0.
    p.percentage = std::nan("");
    EXPECT_NE(ks::push_body(p).find("\"percentage\":0.0,"), std::string::npos);
}

TEST(KoSync, Answers) {
    auto a = ks::parse_answer("status\t404\nbody\t{}\n");
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, "{}");
    // An empty object is valid JSON but carries no percentage, so there is no progress in it.
    EXPECT_FALSE(ks::parse_progress(a.body).has_value());

    std::string log = captured([] {
        auto b = ks::parse_answer(
            "status\t200\r\n  \nnoise\nstatus\t70000\nstatus\t+201 \nother\tx\nbody\t first\nbody\t{\"a\":1}\n");
        // The status goes from 200 to 201: 70000 is refused for its size and leaves 200 standing,
        // then "+201 " is accepted with its sign and space. The later body line replaces the
        // first, and the blank line passes without a message.
        EXPECT_EQ(b.status, 201);
        EXPECT_EQ(b.body, "{\"a\":1}");
    });
    EXPECT_NE(log.find(" velmar-linux: sync: answer line has no tab in it: \"noise\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" velmar-linux: sync: status \"70000\" is not a number\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" velmar-linux: sync: \"other\" is not an answer key\n"), std::string::npos) << log;

    // A numeric percentage is the one field that must be there. A device_id of the wrong type
    // reads as empty, 17e2 is a floating point number to the JSON parser and so gives timestamp 0,
    // and the unknown key x is passed over.
    auto p =
        ks::parse_progress(R"({"percentage":1,"progress":"/p","device":"K","device_id":7,"timestamp":17e2,"x":[]})");
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->percentage, 1.0);
    EXPECT_EQ(p->progress, "/p");
    EXPECT_EQ(p->device_id, "");
    EXPECT_EQ(p->timestamp, 0);  // not an integer
    EXPECT_EQ(ks::parse_progress(R"({"percentage":0.5,"timestamp":-5})")->timestamp, -5);
    EXPECT_FALSE(ks::parse_progress(R"({"percentage":"0.5"})").has_value());
    // This is valid JSON, but an array and not an object.
    EXPECT_FALSE(ks::parse_progress("[1]").has_value());
    log = captured([] { EXPECT_FALSE(ks::parse_progress("").has_value()); });
    EXPECT_NE(log.find(" velmar-linux: sync: the server's answer is not JSON: "), std::string::npos);
}

// A stand-in for velmar-sync: says what it was given and answers per verb.
const char* const kFakeHelper = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" > "$here/args"
printf '%s' "$VELMAR_SYNC_ACCOUNT" > "$here/account"
read line && echo "stdin was not empty" >&2
case "$1" in
  pull) printf 'status\t200\nbody\t{"percentage":0.25,"progress":"/p[9]","document":"%s"}\n' "$2" ;;
  push) cat "$2" > "$here/pushed"; printf 'status\t202\nbody\t{}\n' ;;
  auth) echo "velmar-sync: no route to host" >&2; exit 3 ;;
  register) sleep 30 & echo $! > "$here/grandchild"; exec sleep 30 ;;
esac
)";

// Gives each test its own directory with a fresh copy of the script. The script finds that
// directory from $0 and writes what it received there, so a test can read it back through dir.
class KoSyncHelper : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path program;
    void SetUp() override {
        program = dir / "velmar-sync";
        spill(program, kFakeHelper);
        // Starting the script as a program needs the execute bit, which owner_all includes.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
};

TEST_F(KoSyncHelper, PullAndPushThroughTheHelper) {
    auto out = ks::run(program, dir / "sync.conf", ks::Verb::Pull, {"0123abcd"});
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_TRUE(out->ok);
    // The script complains on standard error if it can read a line from its input, so an empty
    // string here also shows that the helper was given no input.
    EXPECT_EQ(out->standard_error, "");
    // The script prints one argument to a line: the verb comes first, then the arguments given to
    // run.
    EXPECT_EQ(slurp(dir / "args"), "pull\n0123abcd\n");
    // The account travels as a path in the environment, not on the command line. The test never
    // creates sync.conf, so starting the helper does not depend on the file being there.
    EXPECT_EQ(slurp(dir / "account"), (dir / "sync.conf").string());
    const auto answer = ks::parse_answer(out->standard_output);
    EXPECT_EQ(answer.status, 200);
    auto progress = ks::parse_progress(answer.body);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->document, "0123abcd");
    EXPECT_DOUBLE_EQ(progress->percentage, 0.25);

    // A push runs in the background and is collected later.
    ks::Progress p;
    p.progress = "/p[1]";
    spill(dir / "push.json", ks::push_body(p));
    auto child = ks::spawn(program, dir / "sync.conf", ks::Verb::Push, {(dir / "push.json").string()});
    ASSERT_TRUE(child.has_value());
    // collect waits for the helper to end. The copy in pushed can be relied on only after that, so
    // it is read below and not right after spawn.
    auto pushed = child->collect();
    ASSERT_TRUE(pushed.has_value());
    EXPECT_EQ(ks::parse_answer(pushed->standard_output).status, 202);
    EXPECT_EQ(slurp(dir / "pushed"), ks::push_body(p));
}

// Two failures are told apart. A helper that ran and exited with 3 still yields a result, with ok
// false and its standard error kept; one that could not be started yields an error instead.
TEST_F(KoSyncHelper, FailuresOfTheHelper) {
    auto out = ks::run(program, dir / "sync.conf", ks::Verb::Auth, {});
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->ok);
    EXPECT_EQ(out->standard_error, "velmar-sync: no route to host\n");

    auto missing = ks::run(dir / "nowhere", dir / "sync.conf", ks::Verb::Pull, {"x"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message.rfind("cannot run " + (dir / "nowhere").string() + " pull: No such file", 0), 0u)
        << missing.error().message;
}

// A helper that hangs is stopped at the bound, with what it started.
TEST_F(KoSyncHelper, HangingHelperIsStopped) {
    const auto start = std::chrono::steady_clock::now();
    // For this verb the script starts one sleep in the background, records its pid, and turns
    // itself into another. The 300 milliseconds must leave it time to write the grandchild file,
    // which the checks below need.
    auto out = ks::run(program, dir / "sync.conf", ks::Verb::Register, {}, std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind, orvell_platform::ErrorKind::TimedOut);
    EXPECT_EQ(out.error().message, "cannot collect " + program.string() +
                                       " register: it did not finish within 300 milliseconds and was stopped");
    EXPECT_LT(took, std::chrono::seconds(20));  // a guard only, inside the helper's 30 s
    const std::string grandchild = slurp(dir / "grandchild");
    ASSERT_FALSE(grandchild.empty());
    // stoi stops at the newline that echo wrote after the number. It would throw on an empty
    // string, hence the assertion before it.
    const pid_t pid = std::stoi(grandchild);
    // Gone, or a zombie waiting for its new parent to reap it.
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            // Signal 0 sends nothing and just asks whether the pid exists, which is still true of
            // a zombie. The state letter follows the name in brackets in /proc/pid/stat, so ") Z"
            // marks a zombie.
            const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
            return ::kill(pid, 0) != 0 || stat.empty() || stat.find(") Z") != std::string::npos;
        },
        std::chrono::milliseconds(10));
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
}

TEST(KoSync, PathsAndNames) {
    // Each variable has to be clear before a default is checked, or a value inherited from the
    // shell running the tests would decide the result.
    TempDir dir;
    ::unsetenv("VELMAR_SYNC_DIR");
    EXPECT_EQ(ks::account_path("/mnt/onboard"), "/mnt/onboard/velmar-linux/launcher/sync.conf");
    ::setenv("VELMAR_SYNC_DIR", "/run/sync-here", 1);
    // With the variable set, its directory is used as it stands and the root passed in plays no
    // part.
    EXPECT_EQ(ks::state_path("/mnt/onboard"), "/run/sync-here/sync.state");
    ::unsetenv("VELMAR_SYNC_DIR");

    ::setenv("VELMAR_SYNC", "relative-helper", 1);
    // The value is returned unchanged, without being made absolute.
    EXPECT_EQ(ks::helper(), "relative-helper");
    ::unsetenv("VELMAR_SYNC");
    EXPECT_EQ(ks::helper(), "/usr/sbin/velmar-sync");

    spill(dir / "name", "  Libra 2 \n");
    EXPECT_EQ(ks::device_name_from(dir / "name"), "Libra 2");
    spill(dir / "blank", " \n\t");
    // A blank file and a missing one both fall back to the words that ask_body uses for a blank
    // name.
    EXPECT_EQ(ks::device_name_from(dir / "blank"), "a reader");
    EXPECT_EQ(ks::device_name_from(dir / "missing"), "a reader");
    ::setenv("VELMAR_NAME_FILE", (dir / "name").c_str(), 1);
    EXPECT_EQ(ks::device_name(), "Libra 2");
    ::unsetenv("VELMAR_NAME_FILE");
}

}  // namespace
