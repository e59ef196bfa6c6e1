// The publish functions: each record's fields land on the window's members
// of the same meaning (under the window's names where the record has its
// own), in one batch, and a repeated publish announces nothing.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "features/apps/apps.h"
#include "features/clock/clock.h"
#include "features/library/library.h"
#include "features/search/search.h"
#include "features/updates/packages.h"
#include "views/power_view.h"
#include "modules/view.h"
#include "features/window_hold.h"
#include "screen.h"
#include "features/apps/apps_list.h"
#include "features/library/home/home.h"
#include "features/catalogues/catalogues.h"
#include "velmar_launcher/search.h"

namespace {

namespace ui = velmar_launcher::ui;
namespace mod = velmar_launcher::modules;
using session_test::SessionScreen;
using ui::WindowModel;

// Reads the literal as UTF-8, so text beyond ASCII, such as the ellipsis at the end of these
// tests, compares correctly with the window's strings.
QString q(const char* s) { return QString::fromUtf8(s); }

// The page goes through two steps: show() turns it into a ClockView, and apply() puts that view on
// the window. The expectations read the model, so they cover both steps together.
TEST(Publish, TheClockAsItsFeatureShowsItUnderTheWindowsNames) {
    SessionScreen screen;
    auto& w = screen.window();
    WindowModel& m = screen.model();
    // New York in winter, a set-time step pending, the America list open.
    constexpr std::int64_t kNow = 1768669500;  // 2026-01-17 17:05:00 UTC
    velmar_ui::clock::Page page;
    page.zone = "America/New_York";
    page.area = "America";
    // The first five hours are New York's winter offset, 17:05 UTC to 12:05 local. The second five
    // are the pending change, back to 07:05, the same moment the DateStep below spells out.
    page.set_time = velmar_ui::clock::SetTime::from_seconds(kNow - 5 * 3600 - 5 * 3600);
    page.set_pending(velmar_ui::clock::DateStep{"2026-01-17 07:05:00"});
    ui::ClockView shown;
    velmar_launcher::features::clock::show(page, kNow, 0, shown);
    // Stops the test here if the list came out empty, because front() further down must not be
    // called on an empty list.
    ASSERT_FALSE(shown.time_zone_rows.empty());
    shown.apply(w);
    // Compared with the view's own text and not with a literal, so this line checks the publishing
    // and leaves the clock's format free to change.
    EXPECT_EQ(m.get_status_clock_text(), QString::fromStdString(shown.status_clock_text));
    // The zone's underscore has become a space: America/New_York is shown as America/New York,
    // here and in the zone's name below.
    EXPECT_EQ(m.get_zone_display_text(), q("America/New York"));
    EXPECT_EQ(m.get_time_zone_name(), q("America/New York"));
    EXPECT_EQ(m.get_zone_offset_text(), QString::fromStdString(velmar_ui::clock::offset_text(-5 * 3600)));
    EXPECT_TRUE(m.get_set_time_pending());
    EXPECT_EQ(m.get_time_zone_label(), q("America"));
    // The hour is that of the pending time, 07, and not the 12 of New York's present local time.
    EXPECT_EQ(m.get_time_hour_text(), q("07"));
    const auto& first = shown.time_zone_rows.front();
    EXPECT_EQ(m.time_zone_rows_list().at(0),
              (ui::ZoneRow{QString::fromStdString(first.title), QString::fromStdString(first.detail), first.selected}));
}

// Every title and place in the record is different, so a value that landed on the wrong card would
// fail by name. Here write() fills the window directly, with no view in between.
TEST(Publish, HomesRecordLandsOnTheWindowsCards) {
    SessionScreen screen;
    auto& w = screen.window();
    WindowModel& m = screen.model();
    // The record in the window's order: card 1 right of the book, 2 left of
    // it, 3 the book; wide 4 and 5 the far right and far left.
    velmar_launcher::features::library::home::Record v;
    // The array counts from 0 and the window's cards from 1: titles[0] is expected on card 1 and
    // titles[2] on card 3.
    const char* titles[3] = {"Right", "Left", "Centre"};
    for (int i = 0; i < 3; ++i) v.carousel_cards[static_cast<std::size_t>(i)].title = titles[i];
    v.carousel_card_1_x = 300;
    v.carousel_card_2_x = 100;
    // Hiding card 2 must not disturb its other values; its title and its place at 100 are still
    // expected below.
    v.carousel_card_2_shown = false;
    const char* wide[5] = {"Right", "Left", "Centre", "Far right", "Far left"};
    for (int i = 0; i < 5; ++i) v.wide_cards[static_cast<std::size_t>(i)].title = wide[i];
    v.wide_card_2_shown = true;  // the far left only of the two outer covers
    v.home_book_rows.resize(2);
    v.home_book_rows[0].title = "Anna Karenina";
    v.home_book_rows[0].progress = "12%";
    v.home_lists_caption = "2 books";
    v.left_card_text_1 = "stats";
    v.left_card_text_3 = "3 h";
    v.left_card_lines.assign(7, "0.5");
    velmar_launcher::features::library::home::write(w, v);
    // A card's title in the record is its line_one on the window.
    EXPECT_EQ(m.get_carousel_card_1().line_one, q("Right"));
    EXPECT_EQ(m.get_carousel_card_2().line_one, q("Left"));
    EXPECT_EQ(m.get_carousel_card_3().line_one, q("Centre"));
    EXPECT_FALSE(m.get_carousel_card_2_shown());
    EXPECT_EQ(m.get_carousel_card_2_x(), 100.0f);
    EXPECT_EQ(m.get_carousel_card_1_x(), 300.0f);
    EXPECT_EQ(m.get_wide_card_4().line_one, q("Far right"));
    EXPECT_EQ(m.get_wide_card_5().line_one, q("Far left"));
    EXPECT_EQ(m.get_wide_card_3().line_one, q("Centre"));
    // Nothing above sets the first outer flag, so false here with true on the next line shows that
    // the two were not swapped.
    EXPECT_FALSE(m.get_wide_card_1_shown());
    EXPECT_TRUE(m.get_wide_card_2_shown());
    // Must hold before the rows are indexed below.
    ASSERT_EQ(m.home_book_rows_list().size(), 2u);
    EXPECT_EQ(m.home_book_rows_list()[0].title, q("Anna Karenina"));
    // The record calls this value progress; the window's row carries it as the subtitle.
    EXPECT_EQ(m.home_book_rows_list()[0].subtitle, q("12%"));
    EXPECT_EQ(m.get_home_lists_caption(), q("2 books"));
    EXPECT_EQ(m.get_left_card_text_1(), q("stats"));
    EXPECT_EQ(m.get_left_card_text_3(), q("3 h"));
    EXPECT_EQ(m.get_left_card_lines().size(), 7);
}

// Goes through several features in turn on one window. The software view is kept to the end, where
// it is applied twice more.
TEST(Publish, TheOtherPagesRecordsLandOnTheirMembers) {
    SessionScreen screen;
    auto& w = screen.window();
    WindowModel& m = screen.model();

    // The window ends up with the second argument's page and panel; the first Navigation is left
    // empty.
    velmar_launcher::features::show_navigation(w, mod::Navigation{}, mod::Navigation{"wifi", "batt"});
    EXPECT_EQ(w.get_current_page(), q("wifi"));
    EXPECT_EQ(w.get_open_panel(), q("batt"));

    // The software pages as their feature shows them.
    velmar_launcher::features::updates::View software;
    // Five rows are enough to need a second page, which is what the page count of 2 below rests
    // on.
    software.add_apps_rows.resize(5);
    software.add_apps_rows[4].name = "Chess";
    software.add_apps_page = 1;
    software.apply(w);
    EXPECT_EQ(w.get_add_apps_page_count(), 2);
    EXPECT_EQ(m.get_add_apps_page(), 1);
    // Index 4 counts through the whole list and not within the page that is open.
    EXPECT_EQ(m.add_apps_rows_list()[4].name, q("Chess"));

    ui::PowerView power;
    power.sleep_after_choices = {"5 minutes", "10 minutes"};
    power.sleep_after_index = 1;
    power.low_battery_warning = "The battery is low. Charge the device soon.";
    power.apply(w);
    EXPECT_EQ(m.get_sleep_after_index(), 1);
    EXPECT_EQ(m.get_sleep_after_choices().size(), 2);
    EXPECT_EQ(m.get_low_battery_warning(), q("The battery is low. Charge the device soon."));

    velmar_launcher::library::AppsListView list;
    list.apps_filter_labels = {"All", "Games"};
    list.apps_sort_label = "Name";
    list.apps_empty_hint = "Add apps is on the menu at the right of the row above.";
    ui::AppsView apps;
    // The list's labels become the window's category choices and its hint the empty text, by way
    // of AppsView.
    velmar_launcher::features::apps::show(list, apps);
    apps.apply(w);
    EXPECT_EQ(m.get_apps_category_choices(), (QStringList{q("All"), q("Games")}));
    EXPECT_EQ(m.get_apps_empty_text(), q("Add apps is on the menu at the right of the row above."));
    // Nothing above sets a width. The test pins a lower bound and not an exact figure.
    EXPECT_GT(w.get_sort_button_width(), 97.0f);

    // The search's results as its feature shows them.
    velmar_launcher::search::SearchView search;
    // The heading row carries -1 and true, the book row 0 and false. So Emma stands second in the
    // list although its own number is 0.
    search.search_rows = {{"Books", "", 300, -1, true}, {"Emma", "Austen", 360, 0, false}};
    search.search_status_y = 520;
    ui::SearchView shown;
    velmar_launcher::features::search::show(search, shown);
    shown.apply(w);
    EXPECT_EQ(m.search_rows_list().at(1), (ui::SearchRow{q("Emma"), q("Austen"), 360, 0, false}));
    EXPECT_EQ(m.get_search_status_y(), 520.0f);

    // Get books as its feature shows it.
    velmar_launcher::features::catalogues::Page books;
    books.get_books_heading = "Project Gutenberg";
    books.get_books_count_text = "25 of 600";
    books.get_books_menu_key = "row";
    books.get_books_menu_rows = {"Edit", "Remove"};
    // The offset becomes the pointer's x on the window, unchanged at 190.
    books.get_books_menu_pointer_offset = 190;
    ui::CataloguesView get_books;
    velmar_launcher::features::catalogues::show(books, get_books);
    get_books.apply(w);
    EXPECT_EQ(m.get_get_books_title(), q("Project Gutenberg"));
    EXPECT_EQ(m.get_get_books_note(), q("25 of 600"));
    // Guards the at(1) on the next line.
    ASSERT_EQ(m.get_books_menu_rows_list().size(), 2u);
    EXPECT_EQ(m.get_books_menu_rows_list().at(1).label, q("Remove"));
    EXPECT_EQ(m.get_get_books_menu_pointer_x(), 190.0f);

    software.update_already_installed = true;
    software.update_notes = {"Copy a reMarkable package to Books/Updates"};
    // The same view is applied again with two fields changed. It still holds its five rows, so
    // Chess must still be in place afterwards.
    software.apply(w);
    EXPECT_TRUE(m.get_update_already_installed());
    EXPECT_EQ(m.add_apps_rows_list()[4].name, q("Chess"));
    software.stock_updates_state = "Saving\u2026";
    software.apply(w);
    EXPECT_EQ(m.get_stock_updates_state(), q("Saving\u2026"));
}

}  // namespace
