/*
 * Checks how the power page reads, edits and shows power.conf, and how it reads the low-battery
 * marker and works out the main loop's wait. Text goes through PowerSettings::parse or load into
 * two optional minute counts, where an empty one means never, and set_key_value writes a change
 * back into the text. The same samples are also given to the power daemon's own parser, linked
 * into this test, so that a difference between the two readers shows up here. Messages are
 * collected with said(), which runs a function and returns the lines it logged.
 */
#include "velmar_launcher/power.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "powerd.h"

namespace {

using namespace velmar_launcher::power;
using orvell_testing::said;

// The defaults are 10 and 60 minutes, and 0 means the same as never. A bad value costs one logged
// line and leaves what was read so far: 5, oops, 15 ends at 15, while 5, -3 stays at 5. Keys that
// are not timers and commented-out lines are passed over without a message.
TEST(PowerSettings, TimersFromTheFile) {
    struct Case {
        const char* text;
        Minutes idle;
        Minutes off;
        std::size_t logged;
    };
    for (Case c : std::vector<Case>{
             {"idle_minutes = never\n", std::nullopt, 60u, 0},
             {"idle_minutes=0\npower_off_minutes=120\n", std::nullopt, 120u, 0},
             {"idle_minutes=100001\n", 10u, 60u, 1},
             {"idle_minutes=5\nidle_minutes=oops\nidle_minutes=15\n", 15u, 60u, 1},
             {"idle_minutes=5\nidle_minutes=-3\n", 5u, 60u, 1},
             {"# idle_minutes=5\n  suspend_on_power = yes\n", 10u, 60u, 0},
             {"", 10u, 60u, 0},
         }) {
        PowerSettings s;
        auto lines = said([&] { s = PowerSettings::parse(c.text); });
        EXPECT_EQ(s.idle_minutes, c.idle) << c.text;
        EXPECT_EQ(s.power_off_minutes, c.off) << c.text;
        EXPECT_EQ(lines.size(), c.logged) << c.text;
    }
    auto lines = said([] { PowerSettings::parse("idle_minutes=100001\n"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "velmar-launcher2: power.conf: idle_minutes = 100001, is neither a whole number of minutes up to 100000 "
              "nor the word never, so the device keeps its own setting and the row shows that");
}

// A missing file is normal and says nothing, while one that exists but cannot be read logs one
// line. A folder of that name brings about the second case without depending on permissions, which
// root would bypass.
TEST(PowerSettings, LoadFallsBackToDefaults) {
    orvell_testing::TempDir dir;
    auto lines = said([&] { EXPECT_EQ(PowerSettings::load(dir / "power.conf"), PowerSettings{}); });
    EXPECT_TRUE(lines.empty());
    std::filesystem::create_directory(dir / "folder.conf");
    lines = said([&] { EXPECT_EQ(PowerSettings::load(dir / "folder.conf"), PowerSettings{}); });
    ASSERT_EQ(lines.size(), 1u);
    // Only the two ends are compared, because the system's reason stands between them.
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: power: cannot read " + (dir / "folder.conf").string() + ": "));
    EXPECT_TRUE(lines[0].ends_with(" - the two rows show what the device does with no settings file at all"));
    dir.file("power.conf", "idle_minutes=30\n");
    EXPECT_EQ(PowerSettings::load(dir / "power.conf").idle_minutes, Minutes{30u});
}

// Only the value may change: the blanks around the equals sign, a byte-order mark and the line
// endings stay as they were. A key that is not there yet is added at the end, after completing an
// unfinished last line, and with the file's own kind of line ending.
TEST(PowerSettings, EditorKeepsEveryOtherLine) {
    std::string crlf = "# power daemon\r\nidle_minutes =  7\r\nsuspend_on_power=yes\r\n";
    EXPECT_EQ(set_key_value(crlf, "idle_minutes", 15u),
              "# power daemon\r\nidle_minutes =  15\r\nsuspend_on_power=yes\r\n");
    EXPECT_EQ(set_key_value("a=1", "idle_minutes", 15u), "a=1\nidle_minutes = 15\n");
    EXPECT_EQ(set_key_value("a=1\r\nb=2", "power_off_minutes", std::nullopt),
              "a=1\r\nb=2\r\npower_off_minutes = never\r\n");
    EXPECT_EQ(set_key_value("", "idle_minutes", 5u), "idle_minutes = 5\n");
    // Every line of the key is rewritten; a comment stays. A lone CR ends
    // no line (the daemon reads on to the line feed), so what follows it is
    // part of the old value.
    EXPECT_EQ(set_key_value("idle_minutes=1\n# idle_minutes=2\nidle_minutes\t=\t3", "idle_minutes", std::nullopt),
              "idle_minutes=never\n# idle_minutes=2\nidle_minutes\t=\tnever");
    EXPECT_EQ(set_key_value("idle_minutes=1\r# x\n", "idle_minutes", 5u), "idle_minutes=5\n");
    EXPECT_EQ(set_key_value("\xEF\xBB\xBFidle_minutes = 1 \r\n", "idle_minutes", 5u),
              "\xEF\xBB\xBFidle_minutes = 5 \r\n");
    // What the editor writes reads back.
    EXPECT_EQ(PowerSettings::parse(set_key_value(crlf, "idle_minutes", 120u)).idle_minutes, Minutes{120u});
}

// The power page and the power daemon read power.conf alike: each sample
// gives the same two timers to both, and so does each sample after the
// page's editor changed one of them.
TEST(PowerSettings, ThePageAndTheDaemonReadEverySampleAlike) {
    struct Case {
        std::string what, text;
        // The daemon uses plain integers with 0 for never, while the page uses an empty optional;
        // the minutes lambda below translates between them.
        int idle, off;  // as the daemon keeps them: 0 is never
    };
    // Where a sample holds nothing usable for a timer, the expected number is the default, 10 or
    // 60. Several samples sit on a limit: 100000 is accepted and 100001 is not, and a line may
    // have 511 bytes before its line feed but not 512. "idle_minutes=25" has 15 bytes, so 496
    // blanks reach 511 and 497 go past it. The last sample is already full at 19 + 492 = 511, so
    // putting never in place of 1 would make it 515 unless the editor gives up some blanks.
    const std::vector<Case> cases = {
        {"signs", "idle_minutes = +5\npower_off_minutes = -0\n", 5, 0},
        {"a negative number", "idle_minutes=-5\n", 10, 60},
        {"leading zeros", "idle_minutes=never\npower_off_minutes=0007\n", 0, 7},
        {"a space inside a number", "idle_minutes = 5 0\n", 10, 60},
        {"a lone carriage return", "idle_minutes=5\rpower_off_minutes=7\n", 10, 60},
        {"carriage returns and line feeds", "idle_minutes=30\r\npower_off_minutes=120\r\n", 30, 120},
        {"a byte-order mark", "\xEF\xBB\xBFidle_minutes=15\n", 15, 60},
        {"a NUL", std::string("idle_minutes=20\0junk\npower_off_minutes=30", 41), 20, 30},
        {"a line of 512 bytes", "idle_minutes=25" + std::string(497, ' ') + "\n", 10, 60},
        {"a line of 511 bytes", "idle_minutes=25" + std::string(496, ' ') + "\n", 25, 60},
        {"blanks and a comment", "  idle_minutes\t=\t12  \n# power_off_minutes=5\n", 12, 60},
        {"past 32 bits", "idle_minutes=99999999999\n", 10, 60},
        {"past the range", "idle_minutes=100001\npower_off_minutes=100000\n", 10, 100000},
        {"a later bad line keeps the earlier", "idle_minutes=5\nidle_minutes=x\n", 5, 60},
        {"a longest line, which a longer value would overrun", "power_off_minutes=1" + std::string(492, ' ') + "\n", 10,
         1},
    };
    const auto minutes = [](int v) { return v == 0 ? Minutes{} : Minutes{static_cast<std::uint32_t>(v)}; };
    // Checks the daemon against the expected numbers first and then the page against the daemon,
    // so a failure shows which of them is off. The defaults must be set before parsing, because a
    // key missing from the text leaves its field untouched.
    const auto both = [&](const std::string& text, int idle, int off) {
        power_config daemon;
        config_defaults(&daemon);
        parse_config(&daemon, text.data(), text.size(), nullptr, nullptr, nullptr);
        PowerSettings page;
        (void)said([&] { page = PowerSettings::parse(text); });
        EXPECT_EQ(daemon.idle_minutes, idle);
        EXPECT_EQ(daemon.power_off_minutes, off);
        EXPECT_EQ(page.idle_minutes, minutes(daemon.idle_minutes));
        EXPECT_EQ(page.power_off_minutes, minutes(daemon.power_off_minutes));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        both(c.text, c.idle, c.off);
        // The edited text goes through both readers again, so the editor cannot write a line that
        // one of them would refuse or read differently.
        const std::string edited = set_key_value(c.text, "idle_minutes", 45u);
        SCOPED_TRACE("edited: " + edited);
        // A line the editor rewrote may have held the other timer after a lone CR.
        power_config after;
        config_defaults(&after);
        parse_config(&after, edited.data(), edited.size(), nullptr, nullptr, nullptr);
        // The edited timer is held to exactly 45. The other is taken from the daemon's own
        // reading, so this call compares the two readers, and the next check asks whether that
        // timer has changed.
        both(edited, 45, after.power_off_minutes);
        EXPECT_TRUE(after.power_off_minutes == c.off || c.what == "a lone carriage return");
        const std::string never = set_key_value(c.text, "power_off_minutes", std::nullopt);
        power_config off;
        config_defaults(&off);
        parse_config(&off, never.data(), never.size(), nullptr, nullptr, nullptr);
        both(never, off.idle_minutes, 0);
    }
}

// Whole hours are shown as hours and the rest as minutes, so 120 is "2 hours" but 90 stays "90
// minutes". Parsing returns an optional inside an optional: the outer one is empty for text that
// is no label, the inner one for never.
TEST(PowerSettings, LabelsAndTheirInverse) {
    EXPECT_EQ(timer_label(120u), "2 hours");
    EXPECT_EQ(timer_label(90u), "90 minutes");
    EXPECT_EQ(timer_label(1u), "1 minute");
    EXPECT_EQ(timer_label(60u), "1 hour");
    EXPECT_EQ(timer_label(std::nullopt), "Never");
    EXPECT_EQ(parse_timer_label("2 hours"), std::optional<Minutes>(120u));
    EXPECT_EQ(parse_timer_label(" +5 minutes "), std::optional<Minutes>(5u));
    EXPECT_EQ(parse_timer_label("0 minutes"), std::optional<Minutes>(Minutes{}));
    EXPECT_EQ(parse_timer_label("Never"), std::optional<Minutes>(Minutes{}));
    // 71582789 hours is 4294967340 minutes, just past the largest 32-bit number, 4294967295.
    // Without a check the product would wrap round to 44 minutes and pass as valid.
    for (const char* bad : {"-5 minutes", "5  minutes", "5 days", "5", "99999999999 hours", "71582789 hours", ""})
        EXPECT_EQ(parse_timer_label(bad), std::nullopt) << bad;
    // Every choice offered on the page must read back as itself, or picking a row would store
    // another time than the one shown.
    for (auto m : sleep_choices()) EXPECT_EQ(parse_timer_label(timer_label(m)), std::optional<Minutes>(m));
}

TEST(PowerSettings, TimeoutRowsOnTheWindow) {
    TimeoutsWindow w;
    w.power_open_choice = "sleep";
    PowerSettings s;
    s.power_off_minutes = 45u;
    show_timeouts(w, s);
    EXPECT_EQ(w.sleep_after_text, "10 minutes");
    EXPECT_EQ(w.power_off_after_text, "45 minutes");
    EXPECT_EQ(w.sleep_after_choices,
              (std::vector<std::string>{"5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "Never"}));
    EXPECT_EQ(w.power_off_after_choices,
              (std::vector<std::string>{"15 minutes", "30 minutes", "1 hour", "2 hours", "Never"}));
    EXPECT_EQ(w.sleep_after_index, 1);
    // 45 minutes is not among the choices, so no row is marked, yet the text above still shows the
    // real value.
    EXPECT_EQ(w.power_off_after_index, -1);
    // Filling the rows also closes a choice list that was open.
    EXPECT_EQ(w.power_open_choice, "");
}

TEST(PowerSettings, LowBatteryMarker) {
    orvell_testing::TempDir dir;
    EXPECT_EQ(read_low_battery(dir.path), LowBattery{Absent{}});
    dir.file("velmar-low-battery", "17\r\nmore\n");
    // Only the first line counts, and its carriage return is dropped. A negative number is still a
    // whole number and is kept as it is.
    EXPECT_EQ(read_low_battery(dir.path), LowBattery{Percent{17}});
    dir.file("velmar-low-battery", "-4");
    EXPECT_EQ(read_low_battery(dir.path), LowBattery{Percent{-4}});
    dir.file("velmar-low-battery", "17%\n");
    LowBattery got;
    auto lines = said([&] { got = read_low_battery(dir.path); });
    EXPECT_EQ(got, LowBattery{Text{"17%"}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "velmar-launcher2: power: " + (dir / "velmar-low-battery").string() +
                            " holds 17%, and section 7 says one decimal integer - so the warning is shown without a "
                            "percentage rather than with an invented one");
    // One more than a signed 32-bit integer can hold, so it is kept as text like any other
    // unreadable content.
    dir.file("velmar-low-battery", "2147483648\n");
    lines = said([&] { got = read_low_battery(dir.path); });
    EXPECT_EQ(got, LowBattery{Text{"2147483648"}});
}

// The wait is the shorter of a base and the time to the next timer. The base is 16 ms with the
// second flag set, 250 ms with the first, and 2000 ms with neither.
TEST(LoopWait, BaseAndNextTimer) {
    using namespace std::chrono;
    using velmar_launcher::loop_wait_ms;
    EXPECT_EQ(loop_wait_ms(false, true, milliseconds(5)), 5);
    EXPECT_EQ(loop_wait_ms(false, true, std::nullopt), 16);
    EXPECT_EQ(loop_wait_ms(true, false, std::nullopt), 250);
    EXPECT_EQ(loop_wait_ms(false, false, std::nullopt), 2000);
    // Part milliseconds are cut off, not rounded up.
    EXPECT_EQ(loop_wait_ms(false, false, microseconds(1999999)), 1999);
    // A million hours is 3.6 million million milliseconds, far past 32 bits, so the limit has to
    // be applied before the value is narrowed to an int.
    EXPECT_EQ(loop_wait_ms(true, false, hours(1000000)), 250);
}

}  // namespace
