// power.conf: the tolerant parser, its complaints, the dump and the summary.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvell_testing/process.h"
#include "powerd_fixture.h"

namespace {

// Holds everything one parse yields, so a test can check the settings, the line counts and the
// complaints side by side. The complaints stay in the order the parser raised them, which lets a
// test index them by position.
struct Parsed {
    power_config c;
    config_counts n;
    std::vector<std::string> complaints;
};

// Runs the parser on text in memory, with no file or log involved. Defaults go in first because a
// rejected line leaves its field untouched: without them "poll_seconds=0" would leave an unset
// value instead of 5. The callback captures nothing and reaches the result through ctx, and
// push_back copies each message into a string of its own.
Parsed parse(const std::string& text) {
    Parsed p;
    config_defaults(&p.c);
    parse_config(
        &p.c, text.data(), text.size(),
        [](void* ctx, const char* t) { static_cast<Parsed*>(ctx)->complaints.push_back(t); }, &p, &p.n);
    return p;
}

TEST(PowerConfig, ValuesAndTheirComplaints) {
    struct Case {
        std::string text;
        // A pointer to member lets one table check different int settings. Rows that name no known
        // setting, such as "bogus=1", point at suspend_on_power and expect its default of 1.
        int power_config::*field;
        int want;
        std::string complaint;  // empty: accepted
    } cases[] = {
        {"idle_minutes = never", &power_config::idle_minutes, 0, ""},
        {"idle_minutes=0", &power_config::idle_minutes, 0, ""},
        {"idle_minutes=Never", &power_config::idle_minutes, 10,
         "power.conf line 1: idle_minutes wants a whole number (minutes, or the word never), got \"Never\" - keeping "
         "the default"},
        {"poll_seconds=0", &power_config::poll_seconds, 5,
         "power.conf line 1: poll_seconds = 0 is outside 1..3600 (seconds) - keeping the default"},
        {"ssh_port =  2222 \t", &power_config::ssh_port, 2222, ""},
        {"ssh_port=22 22", &power_config::ssh_port, 22,
         "power.conf line 1: ssh_port wants a whole number (TCP port), got \"22 22\" - keeping the default"},
        {"cover_sleeps=off", &power_config::cover_sleeps, 0, ""},
        {"cover_sleeps=maybe", &power_config::cover_sleeps, 1,
         "power.conf line 1: cover_sleeps wants yes or no, got \"maybe\" - keeping the default"},
        {"wifi_on_suspend=keep", &power_config::wifi_on_suspend, 1, ""},
        {"wifi_on_suspend=up", &power_config::wifi_on_suspend, 0,
         "power.conf line 1: wifi_on_suspend wants down or keep, got \"up\" - keeping the default"},
        {"suspend", &power_config::suspend_on_power, 1,
         "power.conf line 1 has no '=' and is not a comment: \"suspend\""},
        {"  = 3", &power_config::suspend_on_power, 1, "power.conf line 1 has an empty key"},
        {"bogus=1", &power_config::suspend_on_power, 1, "power.conf line 1: no setting called \"bogus\" - ignored"},
        {"\xEF\xBB\xBFidle_minutes=3", &power_config::idle_minutes, 3, ""},
        {"# idle_minutes=3\n\n   # x", &power_config::idle_minutes, 10, ""},
        {"idle_minutes=3\nidle_minutes=4", &power_config::idle_minutes, 4, ""},
        {"low_battery_off_max_voltage_uv=99999999999", &power_config::low_battery_off_max_voltage_uv, 3750000,
         "power.conf line 1: low_battery_off_max_voltage_uv wants a whole number (microvolts, 0 disables), got "
         "\"99999999999\" - keeping the default"},
    };
    for (auto& c : cases) {
        // All rows fail at the same few lines, so the trace is what tells which text was being
        // parsed.
        SCOPED_TRACE(c.text);
        Parsed p = parse(c.text);
        EXPECT_EQ(p.c.*c.field, c.want);
        if (c.complaint.empty()) {
            // The streamed complaints[0] is evaluated only when the expectation fails, which means
            // the vector has an element by then.
            EXPECT_TRUE(p.complaints.empty()) << p.complaints[0];
        } else {
            // ASSERT, because the next line indexes the vector. A wrong count ends the whole test,
            // so later rows do not run.
            ASSERT_EQ(p.complaints.size(), 1u);
            EXPECT_EQ(p.complaints[0], c.complaint);
        }
    }
}

TEST(PowerConfig, CountsLinesAndRejectsOverlongOnes) {
    std::string text = "# comment\nidle_minutes=5\n" + std::string(600, 'x') + "\nssh_port=x\npower_off_minutes=7";
    Parsed p = parse(text);
    EXPECT_EQ(p.n.lines, 5);
    EXPECT_EQ(p.n.applied, 2);
    EXPECT_EQ(p.n.rejected, 2);
    EXPECT_EQ(p.complaints[0], "power.conf line 3 is 600 bytes long, which is longer than any setting: ignored");
    EXPECT_EQ(p.c.power_off_minutes, 7);  // a last line without a newline still counts
}

TEST(PowerConfig, DumpReadsBackUnchanged) {
    power_config c;
    config_defaults(&c);
    c.idle_minutes = 0;
    c.use_state_extended = 1;
    c.wifi_on_suspend = 1;
    char buf[1024];
    ASSERT_EQ(dump_config(&c, buf, sizeof buf), 0);
    std::string dump = buf;
    // Zero minutes is written as the word never, the spelling the parser also accepts. The search
    // spans two lines, so it pins their order as well.
    EXPECT_NE(dump.find("idle_minutes=never\npower_off_minutes=60\n"), std::string::npos);
    EXPECT_NE(dump.find("use_state_extended=yes\n"), std::string::npos);
    Parsed back = parse(dump);
    EXPECT_TRUE(back.complaints.empty());
    // The comparison covers every byte of the struct. Since parse() starts from the defaults, a
    // setting missing from the dump shows up here only if c holds a non-default value for it, so a
    // new setting needs such a value above to be covered.
    EXPECT_EQ(std::memcmp(&back.c, &c, sizeof c), 0);
    char small[64];
    // A buffer too short for the whole dump gives -1, so a caller can tell a failed dump from a
    // complete one.
    EXPECT_EQ(dump_config(&c, small, sizeof small), -1);
}

TEST(PowerConfig, ReloadStartsFromDefaultsAndSummarises) {
    powerd_test::Tree tree;
    tree.put("/power.conf", "idle_minutes=3\npower_off_minutes=2\n");
    std::string path = tree.at("/power.conf").string();
    power_config c;
    read_config(path.c_str(), &c, 1);
    EXPECT_EQ(c.idle_minutes, 3);
    describe_config(&c);
    EXPECT_TRUE(tree.logged("powerd: read " + path + ": 2 setting(s) applied, 0 line(s) rejected"));
    EXPECT_TRUE(
        tree.logged("powerd: This device will switch off rather than sleep, because it is set to power off no "
                    "later than it sleeps. (power_off_minutes=2 is not greater than idle_minutes=3)"));
    EXPECT_TRUE(
        tree.logged("powerd: idle_minutes=3 power_off_minutes=2 suspend_on_power=yes ssh_inhibits=yes "
                    "ssh_port=22 warn=5% off=2% wifi_on_suspend=down transparent_idle=yes "
                    "transparent_idle_seconds=15"));
    tree.put("/power.conf", "power_off_minutes=never\n");
    read_config(path.c_str(), &c, 1);
    // c still held 3 from the first read and the new file does not mention idle_minutes. Getting
    // 10 shows that a reload resets the struct instead of layering the file over the old values.
    EXPECT_EQ(c.idle_minutes, 10);
    describe_config(&c);
    EXPECT_TRUE(
        tree.logged("powerd: The device sleeps after 10 minutes with nobody using it, and never switches "
                    "itself off. (power_off_minutes=never)"));
    read_config((path + ".missing").c_str(), &c, 1);
    EXPECT_TRUE(tree.logged("powerd: no " + path + ".missing, using the built-in defaults"));
    // A pipe in the file's place is refused at once: the defaults apply.
    const std::string pipe = path + ".pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    tree.put("/power.conf", "idle_minutes=3\n");
    read_config(path.c_str(), &c, 0);
    ASSERT_EQ(c.idle_minutes, 3);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. In a
    // child, the alarm ends such a hang after five seconds without stopping the test program.
    const auto piped = orvell_testing::in_child([&] {
        ::alarm(5);
        power_config p;
        read_config(pipe.c_str(), &p, 1);
        // The child's copy of p is out of the parent's reach, so the verdict travels back as the
        // exit status.
        return p.idle_minutes == 10 ? 0 : 1;
    });
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(tree.logged("powerd: cannot read " + pipe + ": not a regular file - using the built-in defaults"));
}

// power.conf is on the card, where anyone with the cable can put a file of
// any size: only its first 64 KiB are read, a bad file's complaints are
// listed to a bound and then counted, and a reload of the same bytes (a
// SIGHUP) says them once.
TEST(PowerConfig, AHugeOrBadFileIsReadToABoundAndSaidOnce) {
    powerd_test::Tree tree;
    const std::string path = tree.at("/power.conf").string();
    std::string bad;
    while (bad.size() < (2u << 20)) bad += "bad line\n";
    // The text is 233017 lines of nine bytes, 2097153 in all, so it runs far past the 65536 bytes
    // that are read.
    tree.put("/power.conf", bad);
    power_config c;
    read_config(path.c_str(), &c, 1);
    // 7281 whole lines of nine bytes fit in 65536; the part-line at the
    // bound is left out.
    const std::vector<std::string> first = tree.log();
    EXPECT_EQ(tree.count("has no '=' and is not a comment"), 20);
    EXPECT_TRUE(tree.logged("powerd: power.conf line 20 has no '=' and is not a comment: \"bad line\""));
    EXPECT_TRUE(tree.logged("powerd: " + path + " is " + std::to_string(bad.size()) +
                            " bytes, longer than any settings file: only its first 65536 bytes are read"));
    // 7281 rejected lines less the 20 listed leaves 7261.
    EXPECT_TRUE(tree.logged("powerd: 7261 more rejected line(s) of " + path + " are not listed one by one"));
    EXPECT_TRUE(tree.logged("powerd: read " + path + ": 0 setting(s) applied, 7281 line(s) rejected"));
    // Twenty complaints, the size notice, the count of unlisted lines and the closing summary make
    // 23.
    EXPECT_EQ(first.size(), 23u);

    // The settings page's reload of the same file: two lines, no complaint.
    read_config(path.c_str(), &c, 1);
    const std::vector<std::string> second = tree.log();
    // log() returns the whole log so far, so the second read's lines start at index first.size().
    // The ASSERT guards the two lookups below.
    ASSERT_EQ(second.size(), first.size() + 2);
    EXPECT_EQ(second[first.size()], "powerd: read " + path + ": 0 setting(s) applied, 7281 line(s) rejected");
    EXPECT_EQ(second[first.size() + 1],
              "powerd: " + path + " has not changed since it was last read, so what was said about it is not repeated");

    // A changed file is read and judged afresh.
    tree.put("/power.conf", "idle_minutes=3\nbogus=1\n");
    read_config(path.c_str(), &c, 1);
    EXPECT_EQ(c.idle_minutes, 3);
    EXPECT_TRUE(tree.logged("powerd: power.conf line 2: no setting called \"bogus\" - ignored"));
    EXPECT_TRUE(tree.logged("powerd: read " + path + ": 1 setting(s) applied, 1 line(s) rejected"));
}

// A sparse gigabyte with one setting in front: the setting applies and the
// read takes no more memory than its bound.
TEST(PowerConfig, ASparseGigabyteTakesNoMemory) {
    powerd_test::Tree tree;
    const std::string path = tree.at("/power.conf").string();
    tree.put("/power.conf", "idle_minutes=7\n");
    // Truncating upwards extends the file with a hole that reads as zero bytes and needs no disk
    // space for the gigabyte.
    ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 30), 0);
    const auto run = orvell_testing::in_child([&] {
        struct rusage before {
        }, after{};
        ::getrusage(RUSAGE_SELF, &before);
        power_config p;
        read_config(path.c_str(), &p, 1);
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a peak in KiB that never falls, so the difference shows only growth beyond
        // the peak reached before the read.
        const long grown_kib = after.ru_maxrss - before.ru_maxrss;
        if (p.idle_minutes != 7) return 1;
        // The limit is 16 MiB, far above the 64 KiB bound and far below the file's size. Status 1
        // means the setting was lost, and 2 means memory grew too much.
        return grown_kib < 16 * 1024 ? 0 : 2;
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        tree.logged("powerd: " + path +
                    " is 1073741824 bytes, longer than any settings file: only its first 65536 bytes are read"));
    // After the 15 bytes of the setting line, the other 65521 bytes read are zeros with no
    // newline. They form a part-line cut off at the bound, so nothing is counted as rejected.
    EXPECT_TRUE(tree.logged("powerd: read " + path + ": 1 setting(s) applied, 0 line(s) rejected"));
}

}  // namespace
