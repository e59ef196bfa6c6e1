// Where the app looks for the reader's records; local days on either side
// of a daylight-saving change, checked against the system's own `date`
// with the zone's rules; the calendar's month grids against `ncal -M`.
#include "game/inputs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "game/statsmodel.h"
#include "velmar_ui/device/clock.h"

namespace velmar_stats {
namespace {

TEST(StatsInputs, TheDataFolderAndTheThumbnails) {
    orvell_platform::AppStorage storage;
    EXPECT_EQ(reader_data_dir(false), "/var/lib/velmar/reader");
    // Mounted, but the reader never ran on the card: the internal folder.
    if (!std::filesystem::exists("/mnt/onboard/velmar-linux/reader/face.conf")) {
        EXPECT_EQ(reader_data_dir(true), "/var/lib/velmar/reader");
    }
    EXPECT_EQ(thumbnail_dir(storage), "/var/lib/velmar/reader");
    // The variables win, and the card is then not looked at.
    storage.stats_reader_data = "/somewhere/data";
    storage.stats_reader_cache = "/somewhere/thumbs";
    EXPECT_EQ(reader_data_if_mounted(storage), "/somewhere/data");
    EXPECT_EQ(thumbnail_dir(storage), "/somewhere/thumbs");
}

// `date` in a zone for an instant, or empty without it.
std::string date_in(const char* zone, std::int64_t t, const char* format) {
    const std::string cmd = std::string("TZ=") + zone + " date -d @" + std::to_string(t) + " '+" + format + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    ::pclose(p);
    std::string s = read ? line : "";
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::int64_t seconds_of(const std::string& z) {  // "+0100"
    const int sign = z[0] == '-' ? -1 : 1;
    return sign * (std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60);
}

// Berlin went from +01:00 to +02:00 at 01:00 UTC on 30 March 2025, and back
// at 01:00 UTC on 26 October. A load on either side takes that side's
// offset; a sitting 40 minutes before the load lands on the local day
// `date` names (twice just past local midnight, so on the day before).
TEST(StatsInputs, LocalDaysEitherSideOfADaylightSavingChange) {
    if (date_in("Europe/Berlin", 0, "%z").empty()) GTEST_SKIP() << "date is needed";
    velmar_ui::clock::Page page;
    page.zone = "Europe/Berlin";
    int crossed = 0;
    for (const std::int64_t change : {std::int64_t{1743296400}, std::int64_t{1761440400}}) {
        for (const std::int64_t now : {change - 1800, change + 1800, change - 6000, change - 9600}) {
            const std::int64_t offset = page.offset(now);
            EXPECT_EQ(offset, seconds_of(date_in("Europe/Berlin", now, "%z"))) << now;
            orvell_records::stats::Summary s;
            s.sittings.push_back({.started = static_cast<std::uint64_t>(now - 2400), .pages = 10, .seconds = 600});
            const statsmodel::StatsModel m = statsmodel::compute(s, now, offset);
            EXPECT_EQ(m.through_text, "Through " + date_in("Europe/Berlin", now, "%-d %B %Y")) << now;
            // The sitting's local day against today's.
            const bool same_day = date_in("Europe/Berlin", now - 2400, "%F") == date_in("Europe/Berlin", now, "%F");
            crossed += !same_day;
            EXPECT_EQ(m.hours_today_text, same_day ? "0.2" : "0.0") << now;
            EXPECT_EQ(m.streak_text, "1") << now;
        }
    }
    EXPECT_EQ(crossed, 2);  // local midnight between sitting and load, once each side of the year
}

// The three month grids of a day late in January against ncal's Monday-
// first months: each printed day is a day of the grid (all of them past),
// each blank a cell with no day; the two months of the year before carry
// their year.
TEST(StatsInputs, MonthGridsAsNcalPrintsThem) {
    if (std::system("command -v ncal >/dev/null 2>&1") != 0) GTEST_SKIP() << "ncal is needed";
    const std::int64_t now = 1769860800;  // Saturday 31 January 2026, noon UTC
    const statsmodel::StatsModel m = statsmodel::compute({}, now, 0);
    ASSERT_EQ(m.calendar_cells.size(), 126u);
    EXPECT_EQ(m.calendar_months, (std::vector<std::string>{"November 2025", "December 2025", "January"}));
    const int months[3][2] = {{11, 2025}, {12, 2025}, {1, 2026}};
    for (int k = 0; k < 3; ++k) {
        const std::string cmd = "ncal -M -h -b -m " + std::to_string(months[k][0]) + " " + std::to_string(months[k][1]);
        std::FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::vector<std::string> lines;
        for (char line[256]; std::fgets(line, sizeof line, p);) lines.emplace_back(line);
        ::pclose(p);
        ASSERT_GE(lines.size(), 6u);
        std::vector<int> want(42, -1);
        for (std::size_t w = 0; w + 2 < lines.size() && w < 6; ++w)
            for (std::size_t d = 0; d < 7; ++d) {
                const std::string cell = lines[w + 2].size() >= 3 * d + 2 ? lines[w + 2].substr(3 * d, 2) : "  ";
                if (cell.find_first_not_of(' ') != std::string::npos) want[w * 7 + d] = 0;
            }
        const std::vector<int> got(m.calendar_cells.begin() + 42 * k, m.calendar_cells.begin() + 42 * (k + 1));
        EXPECT_EQ(got, want) << lines[0];
    }
}

}  // namespace
}  // namespace velmar_stats
