/*
 * Checks the clock module from its zone table up to the programs that set the system time. Table
 * lines are parsed into rules, rules turn an instant into an offset from UTC, and the page, the
 * texts and the hand-set time build on those offsets; many expected values come from the C
 * library, so the two act as checks on each other. Setting the time is a chain held in the page: a
 * started step sits in `pending`, finishing it fills `next` or `status`, and the tests drive it in
 * that order. Tests that expect a log line capture standard error around just the call that writes
 * it.
 */
#include "velmar_ui/device/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "orvell_testing/files.h"

namespace clk = velmar_ui::clock;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

namespace {

// The Unix time of a UTC date and time, from the C library.
std::int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // `tm` counts years from 1900 and months from 0, so 5 March 2026 goes in as year 126, month 2.
    // `timegm` reads the fields as UTC and ignores TZ, which keeps these values right while a
    // TzScope is active.
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<std::int64_t>(::timegm(&t));
}

// Parses a rule that is expected to be good. A refusal is recorded as a failure but does not stop
// the test, because the ASSERT macros cannot be used in a function that returns a value; the
// caller then goes on with a default Rule.
clk::Rule rule(std::string_view text) {
    auto r = clk::parse_rule(text);
    EXPECT_TRUE(r.has_value()) << text;
    return r.value_or(clk::Rule{});
}

// Sets TZ for the C library and restores it afterwards.
class TzScope {
public:
    // The old value is copied into a string because the pointer from `getenv` may stop being valid
    // once `setenv` changes the variable.
    TzScope() {
        if (const char* old = ::getenv("TZ")) saved_ = old;
    }
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed again and not set to "". The `tzset` makes the library drop the zone it
    // had loaded.
    ~TzScope() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // `localtime_r` is not required to look at TZ again by itself, so without the `tzset` later
    // conversions could still use the previous zone.
    void set(const std::string& tz) {
        ::setenv("TZ", tz.c_str(), 1);
        ::tzset();
    }

private:
    // Empty when TZ was not set at the time of construction.
    std::optional<std::string> saved_;
};

// Seconds east of UTC in force at `t` under the current TZ, daylight time included. The sign is
// that of the rule engine's offsets: New York in winter gives -18000.
std::int64_t glibc_offset(std::int64_t t) {
    time_t tt = static_cast<time_t>(t);
    tm out{};
    ::localtime_r(&tt, &out);
    return out.tm_gmtoff;
}

}  // namespace

// ---- the table -------------------------------------------------------------

TEST(ClockTable, BuiltInTableHasTheDocumentedShape) {
    std::string_view table = clk::builtin_table();
    // The counts in this test pin the generated data, so they change together with the table. They
    // also fit each other: 458 lines less 39 comments leaves the 419 zones expected below, so
    // there is no room for a blank or refused line.
    EXPECT_EQ(table.size(), 14437u);
    std::size_t lines = 0, comments = 0;
    // Each pass starts at the first character of a line, which is why `table[i]` is enough to spot
    // a comment. A last line without a newline stops the test here.
    for (std::size_t i = 0; i < table.size();) {
        auto nl = table.find('\n', i);
        ASSERT_NE(nl, std::string_view::npos) << "every line ends with a newline";
        if (table[i] == '#') ++comments;
        ++lines;
        i = nl + 1;
    }
    EXPECT_EQ(lines, 458u);
    EXPECT_EQ(comments, 39u);

    testing::internal::CaptureStderr();
    auto zones = clk::parse_table(table);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the built-in table has no bad line";
    ASSERT_EQ(zones.size(), 419u);
    EXPECT_EQ(zones[0].name, "UTC");
    EXPECT_EQ(zones[0].rule, clk::utc_rule());
    // The comparison starts with the pair 1 and 2 because UTC is placed first, out of alphabetical
    // order. Being strict, it also rules out a name that appears twice.
    for (std::size_t i = 2; i < zones.size(); ++i) EXPECT_LT(zones[i - 1].name, zones[i].name);

    // Comparing whole maps also catches an area that is not expected at all. The expected counts
    // add up to 419, the size of the zone list.
    std::map<std::string, int> per_area;
    for (const auto& z : zones) ++per_area[std::string(z.area())];
    std::map<std::string, int> expected{{"UTC", 1},     {"Africa", 52}, {"America", 144}, {"Antarctica", 11},
                                        {"Arctic", 1},  {"Asia", 82},   {"Atlantic", 10}, {"Australia", 11},
                                        {"Europe", 58}, {"Indian", 11}, {"Pacific", 38}};
    EXPECT_EQ(per_area, expected);

    // Looks a zone up by its full name. A missing one is reported by name, and the default Rule
    // that comes back lets the remaining checks run.
    auto find = [&](std::string_view name) {
        for (const auto& z : zones)
            if (z.name == name) return z.rule;
        ADD_FAILURE() << name << " missing";
        return clk::Rule{};
    };
    EXPECT_EQ(find("Europe/Paris"), rule("CET-1CEST,M3.5.0,M10.5.0/3"));
    EXPECT_EQ(find("Asia/Kolkata"), rule("IST-5:30"));
}

TEST(ClockTable, BadLinesAreLoggedAndSkipped) {
    // The sample mixes lines that are skipped, such as the comment and the blank ones, with lines
    // that are refused and logged. A/One ends in spaces and a carriage return, so it also shows
    // that line endings from other systems do not spoil a rule.
    testing::internal::CaptureStderr();
    auto zones =
        clk::parse_table("# comment\r\n\nA/One\tUTC0  \r\nno tab here\nB/Two\tEST5EDT\nC/Three\t<+03>-3\n  \nD\tXY1\n");
    std::string err = testing::internal::GetCapturedStderr();
    // One bad line does not end the parse: C/Three stands after two refused lines and is still
    // read.
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].name, "A/One");
    EXPECT_EQ(zones[1].name, "C/Three");
    // The sign in a TZ string counts west of UTC, so "-3" means three hours east: 3 * 3600 =
    // 10800.
    EXPECT_EQ(zones[1].rule.std, 10800);
    EXPECT_NE(err.find(" velmar-launcher2: clock: zone line has no tab in it: \"no tab here\"\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(" velmar-launcher2: clock: \"B/Two\" has a rule this cannot read: \"EST5EDT\"\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\"D\" has a rule this cannot read: \"XY1\""), std::string::npos) << err;
}

// ---- rules -------------------------------------------------------------------

TEST(ClockRule, FixedOffsetsAndRefusals) {
    // A text with its expected standard offset in seconds east of UTC. The sign is turned round
    // from the text: "<+0545>-5:45" gives 5 * 3600 + 45 * 60 = 20700, and "XYZ+1:00:30" gives
    // -(3600 + 30) = -3630.
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> std_offset;  // none: refused
    } cases[] = {
        {"<+0545>-5:45", 20700},
        {"<-03>3", -10800},
        {"IST-5:30", 19800},
        {"UTC0", 0},
        {"  GMT0 ", 0},
        {"<>1", -3600},
        {"XYZ+1:00:30", -3630},
        {"EST5EDT", std::nullopt},  // daylight name without dates
        {"ES5", std::nullopt},      // two-letter name
        {"<+03-3", std::nullopt},   // "<" never closed
        {"", std::nullopt},
        {"CET", std::nullopt},
        {"CET-1CEST,M3.5.0", std::nullopt},  // one change only
        {"CET-1CEST,M3.5.0,M10.5.0/x", std::nullopt},
        {"CET-99999999999", std::nullopt},  // beyond 32 bits
    };
    for (const auto& c : cases) {
        auto r = clk::parse_rule(c.text);
        // This has to be an ASSERT: the lines below read `*c.std_offset`, which is only there when
        // the parse was meant to succeed.
        ASSERT_EQ(r.has_value(), c.std_offset.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(r->std, *c.std_offset) << c.text;
            // A missing `start` is how a rule says that it has no daylight time, and the tests
            // further down rely on that before reading the changes.
            EXPECT_FALSE(r->start.has_value()) << c.text;
        }
    }
}

TEST(ClockRule, DaylightRulesReadTheirChanges) {
    // Nothing is written after the daylight name, so its offset is standard time plus one hour:
    // -18000 + 3600 = -14400.
    auto us = rule("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(us.std, -18000);
    EXPECT_EQ(us.dst, -14400);
    ASSERT_TRUE(us.start && us.end);
    // The expected value is built in the field's own type because `day` also has to hold the other
    // ways of naming a day. M3.2.0 is month 3, week 2, weekday 0, the second Sunday of March.
    EXPECT_EQ(us.start->day, (decltype(us.start->day){clk::MonthWeekDay{3, 2, 0}}));
    // A change without "/time" happens at 02:00 local time, which is 7200 seconds.
    EXPECT_EQ(us.start->time, 7200);

    // A change time may be negative. "/-1" is one hour before midnight at the start of the named
    // day, so this change falls on the evening before the last Sunday of March.
    auto nuuk = rule("<-02>2<-01>,M3.5.0/-1,M10.5.0/0");
    EXPECT_EQ(nuuk.dst, -3600);
    EXPECT_EQ(nuuk.start->time, -3600);
    EXPECT_EQ(nuuk.end->time, 0);

    // A written daylight offset replaces the usual one-hour step. Here the clocks move by half an
    // hour, from 10:30 (37800) to 11:00 (39600) ahead of UTC.
    auto lord_howe = rule("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0");
    EXPECT_EQ(lord_howe.std, 37800);
    EXPECT_EQ(lord_howe.dst, 39600);
}

TEST(ClockRule, OffsetsAndChanges) {
    // `take_offset` reads an offset from the front of the text and returns it together with what
    // it did not use, so the caller can carry on from there.
    auto off = [](std::string_view s) { return clk::take_offset(s); };
    EXPECT_EQ(off("5")->first, -18000);
    EXPECT_EQ(off("+5")->first, -18000);
    EXPECT_EQ(off("-5:30")->first, 19800);
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds, negative because an unsigned hour lies west of
    // UTC.
    EXPECT_EQ(off("1:02:03,rest")->first, -3723);
    EXPECT_EQ(off("1:02:03,rest")->second, ",rest");
    // A colon with no digits after it is not part of the offset and stays in the rest, where the
    // next step of the parse can object to it.
    EXPECT_EQ(off("1:,x")->second, ":,x");
    EXPECT_FALSE(off("-"));
    EXPECT_FALSE(off("x"));

    // `time` counts only where `ok` is true. The cases sit on the limits: J days run from 1 to
    // 365, plain days from 0 to 365, months to 12, weeks to 5 and weekdays from 0 to 6. A time may
    // pass the end of its day, as 26 hours does with 93600.
    struct Case {
        std::string_view text;
        bool ok;
        std::int64_t time;
    } cases[] = {
        {"M4.5.5/0", true, 0},
        {"M10.5.4/24", true, 86400},
        {"M3.5.0/-1", true, -3600},
        {"M3.4.4/26", true, 93600},
        {"J60", true, 7200},
        {"0", true, 7200},
        {"365/+3", true, 10800},
        {"J0", false, 0},
        {"J366", false, 0},
        {"366", false, 0},
        {"M13.1.0", false, 0},
        {"M3.6.0", false, 0},
        {"M3.1.7", false, 0},
        {"M3.1", false, 0},
        {"M3.1.0.1", false, 0},
        {"M3.1.0/", false, 0},
        {"M3.1.0/2x", false, 0},
        {"x", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        auto ch = clk::parse_change(c.text);
        // Stops at the first wrong verdict and prints its text, so the `time` check below only
        // sees changes that were meant to parse.
        ASSERT_EQ(ch.has_value(), c.ok) << c.text;
        if (ch) {
            EXPECT_EQ(ch->time, c.time) << c.text;
        }
    }
}

TEST(ClockRule, TransitionsOfTheDocumentedZones) {
    // Most cases come in pairs, the last second before a change and the first second after it, so
    // an error of one second shows. New York changes at 02:00 local time: in March that is still
    // at -5, so 07:00 UTC, and in November at -4, so 06:00 UTC.
    struct Case {
        std::string_view rule;
        // The instant in UTC. In the southern rule daylight time spans the new year, so its start
        // comes later in the year than its end. The case of 31 December 23:00 UTC is already 1
        // January at +11, and must still give 39600.
        std::int64_t at;
        // The expected offset in seconds east of UTC. In the Julian cases day 60 of the J form is
        // 1 March even in 2024, while zero-based day 59 is 29 February: 31 days of January plus 28
        // come before it.
        std::int32_t offset;
    } cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 6, 59, 59), -18000},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 7, 0, 0), -14400},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 11, 1, 5, 59, 59), -14400},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 11, 1, 6, 0, 0), -18000},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 4, 4, 15, 59, 59), 39600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 4, 4, 16, 0, 0), 36000},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 10, 3, 15, 59, 59), 36000},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 10, 3, 16, 0, 0), 39600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 12, 31, 23, 0, 0), 39600},
        // Cairo: the last Friday of April at local midnight (24 April 2026,
        // 00:00 +2) to the end of the last Thursday of October (29 October
        // 2026, 24:00 +3).
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", utc(2026, 4, 23, 21, 59, 59), 7200},
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", utc(2026, 4, 23, 22, 0, 0), 10800},
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", utc(2026, 10, 29, 20, 59, 59), 10800},
        {"EET-2EEST,M4.5.5/0,M10.5.4/24", utc(2026, 10, 29, 21, 0, 0), 7200},
        // Before the epoch the year still comes out right.
        {"EST5EDT,M3.2.0,M11.1.0", utc(1969, 7, 1), -14400},
        {"EST5EDT,M3.2.0,M11.1.0", utc(1969, 1, 1), -18000},
        // Julian days never land on 29 February; zero-based days do.
        {"AAA0BBB,J60/0,J365/0", utc(2024, 3, 1, 0, 0, 0), 3600},
        {"AAA0BBB,J60/0,J365/0", utc(2024, 2, 29, 23, 59, 59), 0},
        {"AAA0BBB,59/0,365/0", utc(2024, 2, 29, 0, 0, 0), 3600},
    };
    for (const auto& c : cases) EXPECT_EQ(clk::offset_at(rule(c.rule), c.at), c.offset) << c.rule << " at " << c.at;
}

// Our rule engine against the C library's own reading of the same TZ
// string, for every zone of the table, across the whole 32-bit era.
TEST(ClockRule, AgreesWithTheCLibraryOnEveryZoneRule) {
    // Declared ahead of the loop, so TZ is put back even when an ASSERT leaves the test early.
    TzScope tz;
    auto zones = clk::parse_table(clk::builtin_table());
    // The table is read a second time as plain text because a parsed zone carries its rule and not
    // the string the rule came from, and the C library needs that string.
    std::string_view table = clk::builtin_table();
    std::size_t checked = 0;
    for (const auto& zone : zones) {
        // The newline and the tab fix the match to a whole name at the start of a line, so a name
        // that is part of a longer one cannot match.
        auto at = table.find("\n" + zone.name + "\t");
        ASSERT_NE(at, std::string_view::npos);
        // The 2 skips the newline and the tab. For "UTC" the match is five characters long, and
        // the rule text starts at `at + 3 + 2`.
        auto start = at + zone.name.size() + 2;
        std::string text(table.substr(start, table.find('\n', start) - start));
        tz.set(text);

        // The stride is 285180 seconds, which gives about 7500 instants for each zone. The range
        // stops at the end of 2037, just before a signed 32-bit time runs out in January 2038.
        std::vector<std::int64_t> instants;
        // A stride that drifts through every hour and weekday.
        for (std::int64_t t = utc(1970, 1, 1); t < utc(2037, 12, 31); t += 86400 * 3 + 3600 * 7 + 60 * 13)
            instants.push_back(t);
        // Zones without daylight time have no changes to probe, and `start` and `end` must not be
        // read for them.
        if (zone.rule.start) {
            for (std::int64_t y = 1970; y <= 2037; ++y) {
                // Each change is written in the local time in force just before it, so the start
                // is converted with the standard offset and the end with the daylight one.
                // Swapping them would move both edges by the daylight step.
                for (std::int64_t edge : {clk::change_at(*zone.rule.start, y, zone.rule.std),
                                          clk::change_at(*zone.rule.end, y, zone.rule.dst)}) {
                    // The stride would almost never land on a change, so the second before and the
                    // first second of each one are added by hand.
                    instants.push_back(edge - 1);
                    instants.push_back(edge);
                }
            }
        }
        for (std::int64_t t : instants) {
            // Ends the test at the first disagreement; an error in the engine would otherwise
            // print thousands of lines.
            ASSERT_EQ(clk::offset_at(zone.rule, t), glibc_offset(t)) << zone.name << " " << text << " at " << t;
            ++checked;
        }
    }
    // Guards against a pass that compared nothing. The stride alone gives more than 7000 instants
    // a zone, so the total must be above 419 * 7000.
    EXPECT_GT(checked, 419u * 7000u);
}

// The table against the system's zone database, where the rule alone
// governs (from 2026 on). Only meaningful when the table and the system
// come from the same tzdata release.
TEST(ClockRule, AgreesWithTheSystemZoneFilesFromNowOn) {
    // If the file is not there, `first` stays empty, the release comparison below fails and the
    // test is skipped.
    std::ifstream zi("/usr/share/zoneinfo/tzdata.zi");
    std::string first;
    std::getline(zi, first);
    std::string_view table = clk::builtin_table();
    auto rel = table.find("# Release: tzdata ");
    ASSERT_NE(rel, std::string_view::npos);
    // "# Release: tzdata " is 18 characters long, so the release name starts at `rel + 18` and
    // runs up to the next full stop.
    std::string release(table.substr(rel + 18, table.find('.', rel + 18) - rel - 18));
    if (first != "# version " + release)
        GTEST_SKIP() << "the system has tzdata \"" << first << "\", the table is from " << release;

    // The compiled files of Morocco and Palestine list their Ramadan changes
    // one by one for decades ahead; their TZ strings only give the rule of
    // the rest of the year, which is all the table can carry.
    const std::set<std::string> listed_changes{"Africa/Casablanca", "Africa/El_Aaiun", "Asia/Gaza", "Asia/Hebron"};
    TzScope tz;
    for (const auto& zone : clk::parse_table(table)) {
        if (zone.name == "UTC" || listed_changes.count(zone.name)) continue;
        // The leading colon makes the C library load the named zone file. The other test gives it
        // the rule string itself, so the two cover different sources.
        tz.set(":" + zone.name);
        for (std::int64_t t = utc(2026, 1, 1); t < utc(2037, 12, 31); t += 86400 * 2 + 3600 * 5 + 60 * 17)
            ASSERT_EQ(clk::offset_at(zone.rule, t), glibc_offset(t)) << zone.name << " at " << t;
    }
}

// ---- dates and texts -----------------------------------------------------------

TEST(ClockText, CivilFromEpochMatchesTheCLibrary) {
    // The list holds the spots where calendar arithmetic tends to slip: the second before the
    // epoch, the last seconds of 1968, a leap day, the day after February in 2100, which is no
    // leap year, and 1 January 1900.
    for (std::int64_t t :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-86400 * 365 - 7}, utc(2000, 2, 29, 23, 59, 59),
          utc(2026, 3, 5, 14, 7), utc(2100, 3, 1), std::int64_t{-2208988800}}) {
        // Where `time_t` has 32 bits the cast changes a large value, and the comparison on the
        // next line notices that.
        time_t tt = static_cast<time_t>(t);
        if (tt != t) continue;  // beyond a 32-bit time_t (the devices' C library)
        tm g{};
        ::gmtime_r(&tt, &g);
        clk::Civil c = clk::civil_from_epoch(t);
        // The C library's year and month are shifted back to calendar numbers. The weekday needs
        // no shift; both sides count from Sunday as 0.
        EXPECT_EQ(c, (clk::Civil{g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, g.tm_wday}))
            << t;
    }
}

TEST(ClockText, Formats) {
    const std::int64_t t = utc(2026, 3, 5, 14, 7);
    // The date text is in UTC and always has two digits in each field, while the texts below drop
    // the leading zero of the day and of the hour.
    EXPECT_EQ(clk::date_text(t), "2026-03-05 14:07:00");
    auto c = clk::civil_from_epoch(t);
    EXPECT_EQ(clk::month_text(c), "5 March 2026");
    EXPECT_EQ(clk::weekday_date_text(c), "Thursday, 5 March 2026");
    EXPECT_EQ(clk::time_text(c, true), "14:07");
    EXPECT_EQ(clk::time_text(c, false), "2:07 pm");

    // No offset is shown as bare "(UTC)". East of UTC the number has no plus sign, and the minutes
    // are taken from the size of the offset: -12600 is 3 hours 30 minutes with one minus in front.
    EXPECT_EQ(clk::offset_text(0), "(UTC)");
    EXPECT_EQ(clk::offset_text(19800), "(UTC 5:30)");
    EXPECT_EQ(clk::offset_text(-18000), "(UTC -5:00)");
    EXPECT_EQ(clk::offset_text(-12600), "(UTC -3:30)");
    EXPECT_EQ(clk::offset_text(20700), "(UTC 5:45)");
}

TEST(ClockText, StatusBar) {
    const std::int64_t built = utc(2025, 1, 1);
    const std::int64_t five_past_seven = utc(2026, 3, 5, 7, 5);
    // The arguments are the time now, the build time, the offset, whether the clock has 24 hours,
    // and a flag. With that flag false, the expected text carries "UTC" after the time.
    EXPECT_EQ(clk::bar_text(five_past_seven, built, 0, true, false), "7:05 UTC");
    EXPECT_EQ(clk::bar_text(five_past_seven, built, 3600, true, true), "8:05");
    // In the 12-hour form both hour 0 and hour 12 are written as 12, and only am or pm tells them
    // apart.
    EXPECT_EQ(clk::bar_text(utc(2026, 3, 5, 0, 5), built, 0, false, true), "12:05 am");
    EXPECT_EQ(clk::bar_text(utc(2026, 3, 5, 12, 0), built, 0, false, true), "12:00 pm");
    EXPECT_EQ(clk::bar_text(utc(2026, 3, 5, 12, 30), built, 0, false, true), "12:30 pm");
    // The offset is applied before the hour is split into am and pm: 23:30 less two hours is
    // 21:30, so 9:30 pm.
    EXPECT_EQ(clk::bar_text(utc(2026, 3, 5, 23, 30), built, -7200, false, true), "9:30 pm");
    // A clock not set since the build, or no build time known: nothing.
    EXPECT_EQ(clk::bar_text(built, built, 0, true, true), "");
    EXPECT_EQ(clk::bar_text(five_past_seven, std::nullopt, 0, true, true), "");
}

TEST(ClockPage, ChosenZoneAndUnknownZone) {
    clk::Page page;
    EXPECT_EQ(page.zones.size(), 419u);
    EXPECT_TRUE(page.time_24);
    // A new page has no zone chosen, and that counts as UTC.
    EXPECT_EQ(page.offset(utc(2026, 7, 1)), 0);

    page.zone = "Europe/Paris";
    EXPECT_EQ(page.offset(utc(2026, 7, 1)), 7200);
    // `local_now` returns the instant moved by the offset, so that formatting it as if it were UTC
    // gives the local wall time.
    EXPECT_EQ(page.local_now(utc(2026, 1, 1)), utc(2026, 1, 1) + 3600);

    page.zone = "Mars/Olympus";
    testing::internal::CaptureStderr();
    // The call sits inside the capture because looking the rule up is what logs the unknown name.
    // The page keeps working with the UTC rule.
    EXPECT_EQ(page.rule(), clk::utc_rule());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" velmar-launcher2: clock: home.conf names \"Mars/Olympus\", which is not in the zone "
                       "table - the clock is on UTC\n"),
              std::string::npos)
        << err;
}

// ---- the zone list ----------------------------------------------------------------

TEST(ClockList, AreasAndOneTapZones) {
    clk::Page page;
    EXPECT_EQ(page.areas(), (std::vector<std::string>{"UTC", "Africa", "America", "Antarctica", "Arctic", "Asia",
                                                      "Atlantic", "Australia", "Europe", "Indian", "Pacific"}));
    // A page shows nine rows, so eleven areas need two pages.
    EXPECT_EQ(page.page_count(), 2u);
    auto first = page.rows(0);
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[0], (clk::Row{"UTC", "", false}));

    // `picked` returns true when the tap chose a zone. An area with a single zone is chosen at
    // once, so `area` stays empty and no second list opens.
    EXPECT_TRUE(clk::picked(page, 0));  // UTC
    EXPECT_EQ(page.zone, "UTC");
    EXPECT_EQ(page.area, "");
    EXPECT_TRUE(clk::picked(page, 4));  // Arctic
    EXPECT_EQ(page.zone, "Arctic/Longyearbyen");
    EXPECT_TRUE(page.list(std::nullopt)[4].selected);

    page.turn_to(1);
    testing::internal::CaptureStderr();
    // The row is counted on the page shown: page 1 times 9 plus 5 is row 14, and the last area is
    // row 10.
    EXPECT_FALSE(clk::picked(page, 5));  // row 14 of 11
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" velmar-launcher2: clock: no region at row 14\n"),
              std::string::npos);
}

TEST(ClockList, AmericaPagesAndLabels) {
    clk::Page page;
    // America has many zones, so this tap opens its list instead: it returns false, sets `area`,
    // starts at page 0 and leaves the zone alone.
    EXPECT_FALSE(clk::picked(page, 2));
    EXPECT_EQ(page.area, "America");
    EXPECT_EQ(page.page, 0u);
    EXPECT_EQ(page.zone, "");
    EXPECT_EQ(page.list(std::nullopt).size(), 144u);
    // 144 zones fill exactly 16 pages of nine; an exact multiple must not add an empty page at the
    // end.
    EXPECT_EQ(page.page_count(), 16u);
    // A page number past the end is held at the last page.
    page.turn_to(99);
    EXPECT_EQ(page.page, 15u);
    EXPECT_EQ(page.rows(0).size(), 9u);

    auto winter = page.list(utc(2026, 1, 15));
    auto summer = page.list(utc(2026, 7, 15));
    // Finds a row by the title shown, which has the area taken off and spaces for underscores. The
    // index from the winter list is used in the other lists too, because the time changes the
    // details and not the order.
    auto row_of = [&](std::string_view title) {
        auto it = std::find_if(winter.begin(), winter.end(), [&](const clk::Row& r) { return r.title == title; });
        EXPECT_NE(it, winter.end()) << title;
        return static_cast<std::size_t>(it - winter.begin());
    };
    EXPECT_EQ(winter[row_of("Argentina/Buenos Aires")].detail, "(UTC -3:00)");
    EXPECT_EQ(winter[row_of("New York")].detail, "(UTC -5:00)");
    EXPECT_EQ(summer[row_of("New York")].detail, "(UTC -4:00)");
    // Without a time to go by, the row shows the standard offset, so New York reads -5:00 and not
    // its summer value.
    EXPECT_EQ(page.list(std::nullopt)[row_of("New York")].detail, "(UTC -5:00)");

    // Choosing a zone on a later page, then opening the list on it again.
    std::vector<std::string> america;
    for (const auto& z : page.zones)
        if (z.area() == "America") america.push_back(z.name);
    page.turn_to(8);
    EXPECT_TRUE(clk::picked(page, 3));
    // Page 8, row 3 is entry 8 * 9 + 3 = 75 of the area, in the order of the zone table.
    EXPECT_EQ(page.zone, america[8 * 9 + 3]);
    // Puts the page back at the top list while the choice stays. `show_chosen` then has to find
    // entry 75 again, which lies on page 8 at row 3.
    page.area.clear();
    page.page = 0;
    page.show_chosen();
    EXPECT_EQ(page.area, "America");
    EXPECT_EQ(page.page, 8u);
    auto rows = page.rows(0);
    EXPECT_TRUE(rows[3].selected);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const clk::Row& r) { return r.selected; }), 1);

    page.turn_to(15);
    EXPECT_TRUE(clk::picked(page, 8));
    EXPECT_EQ(page.zone, america.back());
    testing::internal::CaptureStderr();
    // Row 15 * 9 + 9 = 144 is one past the last entry. It is logged, and the zone chosen before is
    // kept.
    EXPECT_FALSE(clk::picked(page, 9));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" velmar-launcher2: clock: no zone at row 144\n"),
              std::string::npos);
    EXPECT_EQ(page.zone, america.back());
}

TEST(ClockList, EmptyListAndUnknownChoice) {
    clk::Page page;
    page.area = "Nowhere";
    // A list with nothing in it still counts as one page, so there is always a valid page to be
    // on.
    EXPECT_EQ(page.page_count(), 1u);
    EXPECT_TRUE(page.rows(0).empty());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(clk::picked(page, 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("clock: no zone at row 0\n"), std::string::npos);

    page.zone = "Mars/Olympus";
    // A chosen zone that the table lacks has no area to open, so the list of areas is shown from
    // its first page with nothing marked.
    page.show_chosen();
    EXPECT_EQ(page.area, "");
    EXPECT_EQ(page.page, 0u);
    for (const auto& row : page.list(std::nullopt)) EXPECT_FALSE(row.selected);
}

// ---- the hand-set time ---------------------------------------------------------------

TEST(ClockSetTime, StepsWrapWithinTheirUnit) {
    auto st = clk::SetTime::from_seconds(utc(2026, 3, 5, 0, 59, 42));
    EXPECT_EQ(st.hour, 0);
    EXPECT_EQ(st.minute, 59);
    const auto day = st.days;
    // Each unit turns round by itself: an hour before 0 gives 23 and the date stays as it was.
    // Likewise minute 59 goes to 0 without moving the hour.
    st.add_hours(-1);
    EXPECT_EQ(st.hour, 23);
    EXPECT_EQ(st.days, day);
    st.add_minutes(1);
    EXPECT_EQ(st.minute, 0);
    EXPECT_EQ(st.hour, 23);
    // 49 hours are two whole turns and one hour more, so 23 becomes 22.
    st.add_hours(-49);
    EXPECT_EQ(st.hour, 22);
    // The lowest 64-bit value cannot be negated, and its remainder by 60 is -8, so the step has to
    // bring a negative remainder back into 0 to 59 without overflowing.
    st.add_minutes(std::numeric_limits<std::int64_t>::min());
    EXPECT_GE(st.minute, 0);
    EXPECT_LT(st.minute, 60);
    st.add_days(-1);
    EXPECT_EQ(st.civil().day, 4);

    // Times before the epoch must round down to the day. Plain integer division would put -1 in
    // day 0; here it is 23:59 of day -1.
    auto before = clk::SetTime::from_seconds(-1);
    EXPECT_EQ(before.days, -1);
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.minute, 59);
}

TEST(ClockSetTime, InstantTakesTheOffsetOfItsSideOfTheChange) {
    clk::Page page;
    page.zone = "Europe/Paris";
    // Set in winter for a summer date: the summer offset applies.
    page.set_time = clk::SetTime::from_seconds(utc(2026, 7, 1, 12, 0));
    // The hand-set time is local, and the offset comes from the date being set, not from today's.
    // Noon on 1 July in Paris is at +2, so 10:00 UTC, although the clock stands in January.
    EXPECT_EQ(clk::set_time_instant(page, utc(2026, 1, 10)), utc(2026, 7, 1, 10, 0));
    page.set_time = clk::SetTime::from_seconds(utc(2026, 1, 10, 12, 0));
    EXPECT_EQ(clk::set_time_instant(page, utc(2026, 7, 1)), utc(2026, 1, 10, 11, 0));
}

TEST(ClockSetTime, ToolMessages) {
    // The first line with something on it becomes a sentence: trimmed, its first letter made a
    // capital, and a full stop added unless it ends in one of the other closing marks.
    EXPECT_EQ(clk::tool_message("\n  date: invalid date 'x'\nmore\n"), "Date: invalid date 'x'.");
    EXPECT_EQ(clk::tool_message("\r\n  \r\nno such device!\r\n"), "No such device!");
    EXPECT_EQ(clk::tool_message("what?"), "What?");
    // Capitals follow the full Unicode mapping, in which one letter can become two, so the text
    // can grow.
    EXPECT_EQ(clk::tool_message("ßad clock"), "SSad clock.");
    EXPECT_EQ(clk::tool_message("\u00e9tat"), "\u00c9tat.");
    EXPECT_EQ(clk::tool_message(""), "The time could not be set, and nothing said why.");
    EXPECT_EQ(clk::tool_message(" \n\t\n"), "The time could not be set, and nothing said why.");
}

TEST(ClockSetTime, OutcomesOfTheSteps) {
    clk::Page page;
    // An old message must vanish as soon as a new step starts, or it would seem to be about that
    // step.
    page.status = "old";
    page.set_pending(clk::DateStep{"2026-03-05 14:07:00"});
    EXPECT_EQ(page.status, "");
    clk::finish_set_time(page, true, "");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(page.pending));
    // When the date step succeeds, the hardware clock step is only noted in `next`; starting it is
    // left to `start_next`.
    EXPECT_TRUE(std::holds_alternative<clk::HwclockStep>(page.next));

    // Cleared by hand, so that the check after the failed date step cannot be met or missed
    // because of the step left over from above.
    page.next = {};
    page.set_pending(clk::DateStep{"x"});
    clk::finish_set_time(page, false, "date: invalid date");
    EXPECT_EQ(page.status, "Date: invalid date.");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(page.next));

    page.set_pending(clk::HwclockStep{});
    clk::finish_set_time(page, true, "");
    EXPECT_EQ(page.status, "The time is set.");
    page.set_pending(clk::HwclockStep{});
    clk::finish_set_time(page, false, "hwclock: cannot open /dev/rtc0");
    EXPECT_EQ(page.status,
              "The time is set, but it will not be kept when this device is switched off. Hwclock: cannot open "
              "/dev/rtc0.");

    testing::internal::CaptureStderr();
    // Nothing is pending now, so the result belongs to no step. It is logged, and the status from
    // the last real step stays.
    clk::finish_set_time(page, true, "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  " velmar-launcher2: clock: a program finished that nothing had started\n"),
              std::string::npos);
    EXPECT_EQ(page.status,
              "The time is set, but it will not be kept when this device is switched off. Hwclock: cannot open "
              "/dev/rtc0.");
}

// ---- running the clock programs ------------------------------------------------------

namespace {

// A stand-in for date or hwclock: records its arguments, one a line, says
// what it is told on standard error and exits with the given status.
std::filesystem::path fake_program(const std::filesystem::path& dir, const std::string& name, int status,
                                   const std::string& complaint = "", const std::string& extra = "") {
    // `extra` is shell text that runs after the arguments are saved and before the complaint. The
    // complaint is used as a single-quoted `printf` format, so its backslash escapes are acted on,
    // and it must not hold a quote or a stray percent sign.
    auto path = dir / name;
    spill(path,
          "#!/bin/sh\n"
          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
              (dir / (name + ".args")).string() + "'\n" + extra + "printf '" + complaint +
              "' >&2\n"
              "exit " +
              std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST(ClockPrograms, DateThenHardwareClock) {
    TempDir dir;
    auto date = fake_program(dir.path, "date", 0);
    auto hwclock = fake_program(dir.path, "hwclock", 0);
    clk::Page page;
    page.zone = "Asia/Kolkata";
    page.set_time = clk::SetTime::from_seconds(utc(2026, 3, 5, 19, 37));

    auto tool = clk::start_set_time(page, utc(2026, 3, 1), date);
    ASSERT_TRUE(tool.has_value());
    // 19:37 in Kolkata is 14:07 in UTC. The step carries the UTC text because `date` is run with
    // -u.
    EXPECT_EQ(std::get<clk::DateStep>(page.pending).text, "2026-03-05 14:07:00");
    // Waits for the program to end and gathers its result. Only after that is `finish_set_time`
    // called, and that fills `next` for the second half.
    auto end = clk::collect(*tool);
    EXPECT_TRUE(end.ok);
    clk::finish_set_time(page, end.ok, end.message);
    EXPECT_EQ(slurp(dir.path / "date.args"), "-u\n-s\n2026-03-05 14:07:00\n");

    auto next = clk::start_next(page, hwclock);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(std::holds_alternative<clk::HwclockStep>(page.pending));
    // Starting the step moves it from `next` to `pending`, so it cannot be started twice; the last
    // check of this test finds nothing left to start.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(page.next));
    end = clk::collect(*next);
    clk::finish_set_time(page, end.ok, end.message);
    EXPECT_EQ(slurp(dir.path / "hwclock.args"), "-w\n-u\n-f\n/dev/rtc0\n");
    EXPECT_EQ(page.status, "The time is set.");
    EXPECT_FALSE(clk::start_next(page, hwclock).has_value());
}

TEST(ClockPrograms, FailuresBecomeSentences) {
    TempDir dir;
    // Arguments that a shell would act on reach the program untouched.
    clk::Page page;
    auto date = fake_program(dir.path, "date", 1, "\\ndate: invalid date \\377\\n");
    auto tool = clk::run_tool(date, {"-s", "$(touch pwned); x"});
    ASSERT_TRUE(tool.has_value());
    auto end = clk::collect(*tool);
    EXPECT_FALSE(end.ok);
    // Octal 377 is a lone byte that is not valid UTF-8. It comes back as the three bytes of the
    // replacement character, so the message can be shown as text.
    EXPECT_EQ(end.message, "\ndate: invalid date \xEF\xBF\xBD\n");
    EXPECT_EQ(slurp(dir.path / "date.args"), "-s\n$(touch pwned); x\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));

    // A program that cannot start fails the step at once.
    page.set_time = clk::SetTime::from_seconds(utc(2026, 3, 5, 14, 7));
    EXPECT_FALSE(clk::start_set_time(page, utc(2026, 3, 1), dir.path / "missing").has_value());
    // No program is running after a failed start, so nothing may be left pending to wait for.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(page.pending));
    // `rfind` with position 0 only tries the very start, so a result of 0 means that the status
    // begins with this text. The reason from the system follows it and is not compared.
    EXPECT_EQ(page.status.rfind("Cannot start " + (dir.path / "missing").string() + ": ", 0), 0u) << page.status;
    EXPECT_EQ(page.status.back(), '.');

    // A hardware clock that fails leaves the time set but says so.
    auto hwclock = fake_program(dir.path, "hwclock", 2, "hwclock: ioctl failed\\n");
    page.next = clk::HwclockStep{};
    auto hw = clk::start_next(page, hwclock);
    ASSERT_TRUE(hw.has_value());
    end = clk::collect(*hw);
    clk::finish_set_time(page, end.ok, end.message);
    EXPECT_EQ(page.status,
              "The time is set, but it will not be kept when this device is switched off. Hwclock: ioctl failed.");
}

TEST(ClockPrograms, AProgramThatHangsIsStopped) {
    TempDir dir;
    // `exec` replaces the shell with `sleep`, so the process that gets stopped is the one that
    // hangs and no child of the shell is left behind.
    auto hang = fake_program(dir.path, "date", 0, "", "exec sleep 30\n");
    auto tool = clk::run_tool(hang, {});
    ASSERT_TRUE(tool.has_value());
    // Read before `collect`, because the process is probed by number once the tool is finished
    // with.
    const pid_t pid = tool->pid();
    auto end = clk::collect(*tool, std::chrono::milliseconds(300));
    EXPECT_FALSE(end.ok);
    EXPECT_EQ(end.message, hang.string() + " did not finish within 300 ms and was stopped");
    // Signal 0 is not delivered; it only asks whether the process exists. A killed but unreaped
    // child would still exist, so failure here shows that it was also waited for.
    EXPECT_NE(::kill(pid, 0), 0) << "the program was reaped";
}
