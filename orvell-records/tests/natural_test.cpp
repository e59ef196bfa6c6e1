/*
 * Checks a light schedule that is read from key=value lines, evaluated at an instant and written
 * back as text. Bedtime and wake time are minutes after midnight. warmth_now adds the offset to a
 * UTC instant to find the local time of day, climbs evenly from the day warmth at wake time to 1
 * at bedtime, and holds 1 until the next wake time; step turns the result into a whole number from
 * 0 to 100.
 */
#include "orvell_records/natural.h"

#include <gtest/gtest.h>

namespace nat = orvell_records::natural;

namespace {

// A UTC instant at a local time of day, with the given offset.
std::int64_t at(int hour, int minute, std::int64_t offset = 0) {
    const std::int64_t day = 20000;  // any day
    // Taking the offset away gives the UTC instant at which a local clock shows the wanted time:
    // at(14, 30, 19800) is 09:00 UTC, five and a half hours earlier.
    return day * 86400 + hour * 3600 + minute * 60 - offset;
}

}  // namespace

TEST(NaturalSchedule, DefaultsAndReading) {
    // 1320 minutes is 22:00 and 420 is 07:00.
    EXPECT_EQ(nat::Schedule::parse(""), (nat::Schedule{0.0f, 1320, 420, false}));

    auto s = nat::Schedule::parse(
        "# home.conf\r\n"
        "dark-mode=on\n"
        "natural-light = on \r\n"
        "natural-bedtime=23:30\n"
        "natural-bedtime=24:00\n"  // ignored: the earlier value stays
        "natural-wake= 6 : 5\n"
        "natural-day-warmth=0.35\n"
        "natural-day-warmth=warm\n"  // not a number: the earlier value stays
        "no equals sign here\n");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.bedtime, 23 * 60 + 30);
    EXPECT_EQ(s.wake, 6 * 60 + 5);
    EXPECT_FLOAT_EQ(s.day_warmth, 0.35f);

    struct Case {
        std::string_view value;
        float expected;
    } warmths[] = {{"1.5", 1.0f}, {"-3", 0.0f},   {"+0.25", 0.25f}, {"inf", 0.5f}, {"nan", 0.5f},
                   {"", 0.5f},    {"0.5x", 0.5f}, {"+-1", 0.5f},    {"1e-1", 0.1f}};
    // Starting from 0.5 shows what was refused, since a refused value leaves 0.5 in place. Numbers
    // outside 0 to 1 are brought to the nearer end, but inf and nan are refused. apply_key returns
    // true all the same, because it reports whether the key is its own, not whether the value was
    // good.
    for (const auto& c : warmths) {
        nat::Schedule w;
        w.day_warmth = 0.5f;
        EXPECT_TRUE(w.apply_key(" natural-day-warmth ", c.value));
        EXPECT_FLOAT_EQ(w.day_warmth, c.expected) << c.value;
    }
    nat::Schedule other;
    EXPECT_FALSE(other.apply_key("dark-mode", "on"));
    EXPECT_EQ(other, nat::Schedule{});
    EXPECT_TRUE(other.apply_key("natural-light", "ON"));
    EXPECT_FALSE(other.enabled);
}

TEST(NaturalSchedule, TimesOfDay) {
    for (auto text : {"7:05", "07:05", " 7 : 5 ", "+7:+5"}) EXPECT_EQ(nat::parse_hm(text), 425) << text;
    // 65536:00 would turn into 0:00 if the hour were cut to 16 bits before its range was checked.
    for (auto text : {"24:00", "12:60", "7", ":5", "7:", "+:5", "-1:00", "7:05:00", "a:b", "65536:00"})
        EXPECT_FALSE(nat::parse_hm(text).has_value()) << text;
}

TEST(NaturalSchedule, WarmthThroughTheDay) {
    nat::Schedule s;
    s.enabled = true;
    EXPECT_FLOAT_EQ(nat::warmth_now(s, at(7, 0), 0), 0.0f);
    // 07:00 to 22:00 is 900 minutes and 14:30 is 450 of them in, so the warmth is 0.5.
    EXPECT_FLOAT_EQ(nat::warmth_now(s, at(14, 30), 0), 0.5f);
    EXPECT_EQ(nat::step(nat::warmth_now(s, at(14, 30), 0)), 50);
    EXPECT_FLOAT_EQ(nat::warmth_now(s, at(21, 59), 0), 899.0f / 900.0f);
    for (int h : {22, 23, 0, 3, 6}) EXPECT_EQ(nat::warmth_now(s, at(h, 0), 0), 1.0f) << h;
    EXPECT_EQ(nat::step(nat::warmth_now(s, at(22, 0), 0)), 100);
    EXPECT_FLOAT_EQ(nat::warmth_now(s, at(6, 59), 0), 1.0f);

    // The offset moves the local day; instants before 1970 work the same.
    EXPECT_FLOAT_EQ(nat::warmth_now(s, at(14, 30, 19800), 19800), 0.5f);
    // The instant is -34200 seconds. A C++ remainder keeps the minus sign, so it must be wrapped
    // into the day to reach minute 870, which is 14:30.
    EXPECT_FLOAT_EQ(nat::warmth_now(s, -86400 + 14 * 3600 + 30 * 60, 0), 0.5f);

    // A day that runs past midnight: 07:00 to 01:00 is 1080 minutes.
    s.bedtime = 60;
    EXPECT_FLOAT_EQ(nat::warmth_now(s, at(0, 0), 0), 1020.0f / 1080.0f);
    EXPECT_EQ(nat::warmth_now(s, at(1, 0), 0), 1.0f);

    s.day_warmth = 0.4f;
    // The climb then has no length, so full warmth is returned without dividing by 0.
    s.bedtime = 420;  // bedtime equals wake time
    for (int h : {0, 7, 12}) EXPECT_EQ(nat::warmth_now(s, at(h, 0), 0), 1.0f);

    s.enabled = false;
    for (int h : {0, 7, 12, 22}) EXPECT_EQ(nat::warmth_now(s, at(h, 0), 0), 0.4f);
}

TEST(NaturalSchedule, StepsAndWrittenForm) {
    // Halves round up: 34.5 becomes 35 and 0.5 becomes 1.
    EXPECT_EQ(nat::step(0.345f), 35);
    EXPECT_EQ(nat::step(0.005f), 1);
    EXPECT_EQ(nat::step(-2.0f), 0);
    EXPECT_EQ(nat::step(7.0f), 100);

    nat::Schedule s{0.35f, 1320, 425, true};
    const std::string lines = s.to_lines();
    EXPECT_EQ(lines,
              "#\n"
              "# natural-light warms gradually from wake time to full at bedtime,\n"
              "# staying full overnight: on or off. natural-bedtime and natural-wake are\n"
              "# HH:MM on the 24 hour clock; natural-day-warmth is the warmth the day\n"
              "# starts at, 0 to 1, which the warmth slider sets while this is on.\n"
              "natural-light=on\n"
              "natural-bedtime=22:00\n"
              "natural-wake=07:05\n"
              "natural-day-warmth=0.35\n");
    EXPECT_EQ(nat::Schedule::parse(lines), s);

    // 1501 minutes is a day and 61 minutes, and is written as 01:01.
    nat::Schedule full{1.0f, 1440 + 61, 0, false};
    const std::string written = full.to_lines();
    EXPECT_NE(written.find("natural-light=off\nnatural-bedtime=01:01\nnatural-wake=00:00\nnatural-day-warmth=1.00\n"),
              std::string::npos)
        << written;
}
