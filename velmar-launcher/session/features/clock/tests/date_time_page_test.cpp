/*
 * Checks the free show function alone, with a page built by hand and a fixed time, so neither a
 * window nor the real clock is needed. The cases cover an unset clock, a chosen zone with a time
 * being edited, and the paging of a long list.
 */
#include "features/clock/clock.h"

#include <gtest/gtest.h>

namespace {

using velmar_launcher::features::clock::show;
using ClockView = velmar_launcher::ui::ClockView;

constexpr std::int64_t kNow = 1781784000;  // 2026-06-18 12:00:00 UTC, a Thursday

TEST(DateTimePage, ClockNotSetYet) {
    velmar_ui::clock::Page page;
    ClockView w;
    show(page, kNow, std::nullopt, w);
    EXPECT_EQ(w.clock_date_text, "Not set yet");
    EXPECT_EQ(w.clock_time_text, "Not set yet");
    EXPECT_EQ(w.status_clock_text, "");
    // The boundary: a build epoch equal to now still reads as not set, and one second earlier is
    // enough to show the time.
    show(page, kNow, kNow, w);
    EXPECT_EQ(w.clock_date_text, "Not set yet");
    show(page, kNow, kNow - 1, w);
    EXPECT_EQ(w.clock_date_text, "Thursday, 18 June 2026");
    EXPECT_EQ(w.clock_time_text, "12:00");
    EXPECT_EQ(w.zone_display_text, "UTC");
    EXPECT_TRUE(w.status_clock_text.ends_with(" UTC")) << w.status_clock_text;
    EXPECT_EQ(w.time_zone_label, "Time zone");
    EXPECT_FALSE(w.set_time_pending);
}

TEST(DateTimePage, ChosenZoneAndTheSetTimeEditor) {
    velmar_ui::clock::Page page;
    page.zone = "America/New_York";
    page.area = "America";
    page.time_24 = false;
    // The edited time is separate from the clock: 12:00 UTC less four hours plus five minutes is
    // 08:05, while the clock itself shows 8:00 am.
    page.set_time = velmar_ui::clock::SetTime::from_seconds(kNow - 4 * 3600 + 5 * 60);
    page.set_pending(velmar_ui::clock::DateStep{"2026-06-18 12:05:00"});
    page.status = "Setting…";
    ClockView w;
    show(page, kNow, 0, w);
    EXPECT_EQ(w.zone_display_text, "America/New York");
    EXPECT_EQ(w.clock_time_text, "8:00 am");
    EXPECT_EQ(w.zone_offset_text, velmar_ui::clock::offset_text(-4 * 3600));
    EXPECT_FALSE(w.status_clock_text.ends_with(" UTC"));
    EXPECT_FALSE(w.clock_24h);
    EXPECT_TRUE(w.set_time_pending);
    EXPECT_EQ(w.clock_message, "Setting…");
    EXPECT_EQ(w.time_zone_label, "America");
    EXPECT_EQ(w.date_time_text, "18 June 2026");
    EXPECT_EQ(w.time_hour_text, "08");
    EXPECT_EQ(w.time_minute_text, "05");
    EXPECT_LE(w.time_zone_rows.size(), velmar_ui::clock::rows_per_page);
}

TEST(DateTimePage, PageTextOfATwoPageList) {
    velmar_ui::clock::Page page;
    // An area whose list takes two pages.
    std::string area;
    // The area is searched for and not named, so the test does not depend on how many zones a
    // certain area has.
    for (const auto& a : page.areas()) {
        velmar_ui::clock::Page probe;
        probe.area = a;
        auto n = probe.list(std::nullopt).size();
        // With nine rows to a page, 10 to 18 entries fill the first page and need exactly one
        // more.
        if (n > 9 && n <= 18) {
            area = a;
            break;
        }
    }
    ASSERT_FALSE(area.empty());
    page.area = area;
    ClockView w;
    show(page, kNow, 0, w);
    EXPECT_EQ(w.time_zone_page_text, "1 of 2");
    EXPECT_EQ(w.time_zone_page_count, 2);
    EXPECT_EQ(w.time_zone_rows.size(), 9u);
    // Pages count from 0, so the last of two is 1 although its text says 2. The same page object
    // is shown again to see it turned back.
    page.page = 5;  // beyond the end: the last page
    show(page, kNow, 0, w);
    EXPECT_EQ(w.time_zone_page, 1);
    EXPECT_EQ(w.time_zone_page_text, "2 of 2");
}

}  // namespace
