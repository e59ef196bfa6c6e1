// The appearance and Add apps pages in the session window: taps at window
// points reach the window's callbacks with what the pages report, and the
// Add apps list reports indices in the whole list.
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;
using velmar_launcher::ui::PackageRow;

// The literals are UTF-8; the version lines below contain a middle dot.
QString q(const char* s) { return QString::fromUtf8(s); }

void settle(SessionScreen& screen) {
    screen.process();
    // Items dropped with deleteLater can outlive ordinary event processing. Delivering their
    // deletion here keeps exists() from finding a list that has already closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AppearancePageInTheWindow, ChoicesReachTheWindowAndTheSleepPageKeepsItsPicture) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_home_layout_choices(QStringList{q("Standard"), q("Carousel"), q("Wide carousel")});
    w.set_home_layout_index(0);
    std::vector<QString> layouts;
    std::vector<bool> darks;
    std::vector<bool> pictures;
    w.on_home_layout_chosen([&](QString l) { layouts.push_back(l); });
    w.on_dark_mode_chosen([&](bool on) { darks.push_back(on); });
    w.on_sleep_images_toggled([&](bool images) { pictures.push_back(images); });
    w.set_current_page(q("appearance"));
    ASSERT_TRUE(screen.exists("AppearancePage"));
    // The first tap opens the layout list, the second picks from it: the list starts at 660 with
    // entries 94 high, so 660 + 94 + 47 is the middle of entry 1, "Carousel".
    screen.tap(300, 648);
    settle(screen);
    screen.tap(1000, 660 + 94 + 47);
    settle(screen);
    EXPECT_EQ(layouts, (std::vector<QString>{q("Carousel")}));
    screen.tap(300, 430);
    settle(screen);
    EXPECT_EQ(darks, (std::vector<bool>{true}));
    screen.tap(300, 430);
    settle(screen);

    // The page change comes from the tapped row; the test does not set the page itself.
    screen.tap(300, 960);
    settle(screen);
    EXPECT_EQ(w.get_current_page(), q("sleep-appearance"));
    screen.tap(300, 640);
    settle(screen);
    screen.tap(1000, 660 + 94 + 47);
    settle(screen);
    EXPECT_EQ(pictures, (std::vector<bool>{true}));
    // The page shows the pick until the preferences answer; what they write
    // is shown (here they keep the cover).
    EXPECT_EQ(screen.item("PictureRow")->property("value").toString(), q("My images"));
    // The callback above only records the pick, so the test writes the answer in the preferences'
    // place. Ending on false has to bring the row back from the user's pick to the cover.
    w.set_sleep_images(true);
    w.set_sleep_images(false);
    settle(screen);
    EXPECT_EQ(screen.item("PictureRow")->property("value").toString(), q("Cover"));
}

TEST(AddAppsPageInTheWindow, RowsFourAPageNotesWhileBusyAndWholeListIndices) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<PackageRow> rows;
    // Six rows at four a page make two pages, the second holding rows 4 and 5.
    for (int i = 0; i < 6; ++i)
        rows.push_back(PackageRow{q(i == 0 ? "Installed" : "Verify"), q("A small app."), QString("App %1").arg(i),
                                  q("1.0 · Build 3")});
    w.set_add_apps_rows(rows);
    w.set_add_apps_summary(q("App packages"));
    std::vector<int> taps;
    w.on_add_apps_install([&](int row) { taps.push_back(row); });
    w.set_current_page(q("addapps"));
    settle(screen);
    ASSERT_TRUE(screen.exists("AddAppsPager"));
    EXPECT_TRUE(screen.item("AppPackageRow3")->isVisible());
    // A row of another page still exists and is merely hidden, so visibility is what is tested
    // here.
    EXPECT_FALSE(screen.item("AppPackageRow4")->isVisible());
    // The middle of the second slot, which is row 1 on the first page.
    screen.tap(300, 512 + 190 + 95);
    // Past the last page: the last page shows.
    w.set_add_apps_page(7);
    settle(screen);
    EXPECT_TRUE(screen.item("AppPackageRow5")->isVisible());
    EXPECT_EQ(screen.item("AppPackageRow5")->y(), 512 + 190);
    // The same point as before, now showing row 5. The callback must get 5, the index in the whole
    // list, and not the slot's 1.
    screen.tap(300, 512 + 190 + 95);
    EXPECT_EQ(taps, (std::vector<int>{1, 5}));

    w.set_add_apps_busy(true);
    w.set_add_apps_notes(QStringList{q("Checking the signature and package files.")});
    settle(screen);
    // While busy the rows and the pager are absent altogether, unlike the hidden rows above.
    EXPECT_FALSE(screen.exists("AddAppsPager"));
    EXPECT_FALSE(screen.exists("AppPackageRow0"));
    ASSERT_TRUE(screen.exists("AddAppsNote"));
    EXPECT_EQ(screen.item("AddAppsNote")->property("text").toString(), q("Checking the signature and package files."));
    EXPECT_FALSE(screen.exists("AddAppsMessage"));
    // The message is separate from the notes: it was absent while its text was unset and appears
    // though the page is still busy.
    w.set_add_apps_message(q("Wait for the current operation to finish, then try again."));
    settle(screen);
    EXPECT_TRUE(screen.exists("AddAppsMessage"));
}

}  // namespace
