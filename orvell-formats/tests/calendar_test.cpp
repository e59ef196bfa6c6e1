/*
 * Checks date arithmetic against the C library and known instants, and mount lookup against small
 * made-up tables and the running system's own /proc/mounts.
 */
#include "orvell_formats/calendar.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <tuple>

#include "orvell_testing/files.h"
#include "orvell_formats/mounts.h"

namespace calendar = orvell_formats::calendar;
namespace mounts = orvell_formats::mounts;
using orvell_testing::slurp;

TEST(Calendar, DaysAndIsoInstants) {
    for (auto [y, m, d] :
         {std::tuple{1970, 1, 1}, {2024, 2, 29}, {1969, 12, 31}, {1600, 3, 1}, {2100, 2, 28}, {1, 1, 1}}) {
        tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        // Days times 86400 gives the second at midnight. 1969-12-31 is day -1 and must give
        // -86400, so the count has to run below zero.
        const std::int64_t ours = calendar::days_from_civil(y, m, d) * 86400;
        // The C library answers where its time_t reaches (1901 to 2038 with
        // the devices' 32-bit one).
        if (static_cast<time_t>(ours) != ours) continue;
        EXPECT_EQ(ours, static_cast<std::int64_t>(::timegm(&t))) << y;
    }
    EXPECT_EQ(calendar::epoch_from_iso8601("1970-01-01T00:00:00Z"), 0);
    // Text after the Z is ignored. 19782 days times 86400, plus 43200 for noon, makes 1709208000.
    EXPECT_EQ(calendar::epoch_from_iso8601("2024-02-29T12:00:00Z and more"), 1709208000);
    // Day 31 is accepted in a shorter month and runs on: February 2023 has 28 days, so it lands on
    // March 3.
    EXPECT_EQ(calendar::epoch_from_iso8601("2023-02-31T00:00:00Z"),
              calendar::epoch_from_iso8601("2023-03-03T00:00:00Z"));
    // Second 60 is let through for leap seconds and equals 2017-01-01T00:00:00Z; 61 is refused
    // below.
    EXPECT_EQ(calendar::epoch_from_iso8601("2016-12-31T23:59:60Z"), 1483228800);
    for (auto bad : {"1970-01-01T00:00:00", "1970-01-01 00:00:00Z", "1970-13-01T00:00:00Z", "1970-00-01T00:00:00Z",
                     "1970-01-32T00:00:00Z", "1970-01-01T24:00:00Z", "1970-01-01T00:60:00Z", "1970-01-01T00:00:61Z",
                     "197x-01-01T00:00:00Z", "1970-+1-01T00:00:00Z"})
        EXPECT_EQ(calendar::epoch_from_iso8601(bad), std::nullopt) << bad;
}

TEST(Mounts, SecondFieldOnly) {
    const std::string table =
        "rootfs / rootfs rw 0 0\r\n"
        "/dev/mmcblk0p3 /mnt/onboard vfat rw,noatime 0 0\n"
        "/mnt/onboard /media vfat rw 0 0\n";
    EXPECT_TRUE(mounts::is_mounted(table, "/mnt/onboard"));
    EXPECT_TRUE(mounts::is_mounted(table, "/"));
    // The whole field has to match, not just its beginning.
    EXPECT_FALSE(mounts::is_mounted("/dev/x /mnt/onboardx vfat rw 0 0\n", "/mnt/onboard"));
    // The path stands first here with no second field behind it.
    EXPECT_FALSE(mounts::is_mounted("/mnt/onboard\n", "/mnt/onboard"));
    EXPECT_FALSE(mounts::is_mounted("", "/mnt/onboard"));
    EXPECT_TRUE(mounts::is_mounted(slurp("/proc/mounts"), "/proc"));
}
