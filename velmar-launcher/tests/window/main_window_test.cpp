// The session window's handle: made into the platform with every default,
// the writer rules of its accessors, equal writes, callbacks with and
// without handlers, weak handles, the Theme global and Style's colours.
#include <thread>

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "screen.h"
#include "window/theme.h"
#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/look.h"

namespace {

using session_test::SessionScreen;
using velmar_launcher::ui::MainWindow;
using velmar_launcher::ui::Theme;
using velmar_launcher::ui::WindowModel;

// The handle's side of a property follows who writes it.
template <class H>
concept ReadsMenuRows = requires(H h) {
    // An accessor that does not exist makes the concept false instead of breaking the build, which
    // works because the handle's type is a template parameter.
    h.get_menu_rows();
};
template <class H>
concept WritesTextInputActive = requires(H h) {
    h.set_text_input_active(true);
};
template <class H>
concept ReachesBluetoothOn = requires(H h) {
    h.get_bluetooth_on();
}
|| requires(H h) { h.set_bluetooth_on(true); };
// Either accessor is enough to make the concept true, so its negation below demands that the
// handle has neither a getter nor a setter.
template <class H>
concept ReadsWeatherConfigured = requires(H h) {
    h.get_weather_configured();
};

TEST(MainWindow, AccessorsFollowWhoWritesEachProperty) {
    // These are settled while compiling: an accessor added on the wrong side stops the build, and
    // the test has nothing left to do when it runs.
    static_assert(!ReadsMenuRows<MainWindow>);          // the logic writes the menu
    static_assert(!WritesTextInputActive<MainWindow>);  // the window computes it
    static_assert(!ReachesBluetoothOn<MainWindow>);     // the root's own
    static_assert(ReadsWeatherConfigured<MainWindow>);  // Home's weather card reads it back
    SUCCEED();
}

// What the session's input asks of the window: the page as it tells pages
// apart, and the conditions of its logging, swipes and list turns.
TEST(MainWindow, AnswersTheInputsQuestionsFromItsOwnRows) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    WindowModel& m = screen.model();
    using velmar_launcher::ui::Page;
    // The match is exact: "locked", "Home" with a capital and the empty key all give None,
    // although two of them resemble real keys.
    const std::pair<const char*, Page> pages[] = {
        {"home", Page::Home},   {"library", Page::Library}, {"apps", Page::Apps}, {"get-books", Page::GetBooks},
        {"power", Page::Power}, {"device", Page::Device},   {"lock", Page::Lock}, {"locked", Page::None},
        {"Home", Page::None},   {"", Page::None},           {"wifi", Page::Wifi},
    };
    for (const auto& [key, page] : pages) {
        w.set_current_page(QString::fromUtf8(key));
        EXPECT_EQ(w.page(), page) << key;
        EXPECT_EQ(w.get_taps_private(), page == Page::Lock) << key;
        EXPECT_EQ(w.get_settings_paged(), page == Page::Power || page == Page::Device) << key;
    }
    // A quick panel or a text field over the page: no list turns, and the
    // taps into the field are private.
    w.set_current_page(QStringLiteral("power"));
    EXPECT_TRUE(w.get_page_quiet());
    w.set_open_panel(QStringLiteral("wifi"));
    // The page is still "power"; the open panel alone takes away both answers, and closing it is
    // done by writing an empty key.
    EXPECT_FALSE(w.get_page_quiet());
    EXPECT_FALSE(w.get_settings_paged());
    w.set_open_panel({});
    w.set_current_page(QStringLiteral("terminal"));  // the keyboard is always up there
    EXPECT_TRUE(w.get_taps_private());
    EXPECT_FALSE(w.get_page_quiet());

    // Home's carousel turns only in a carousel layout, with nothing over Home.
    w.set_current_page(QStringLiteral("home"));
    EXPECT_FALSE(w.get_carousel_idle());
    // There are two layout flags and either one will do: the wide one is tried first, the other by
    // itself further down.
    m.set_home_wide_carousel(true);
    EXPECT_TRUE(w.get_carousel_idle());
    // The notice, the panel and the menu are put over Home one at a time and cleared again, so
    // each refusal has a single cause.
    w.set_home_notice(QStringLiteral("Could not open this book."));
    EXPECT_FALSE(w.get_carousel_idle());
    w.set_home_notice({});
    w.set_open_panel(QStringLiteral("wifi"));
    EXPECT_FALSE(w.get_carousel_idle());
    w.set_open_panel({});
    w.set_menu_key(QStringLiteral("sort"));
    EXPECT_FALSE(w.get_carousel_idle());
    w.set_menu_key({});
    m.set_home_wide_carousel(false);
    m.set_home_carousel(true);
    EXPECT_TRUE(w.get_carousel_idle());
    m.set_home_carousel(false);
    // A carousel layout is left on before leaving Home, so the refusal that follows can come only
    // from the page.
    m.set_home_wide_carousel(true);
    w.set_current_page(QStringLiteral("library"));
    EXPECT_FALSE(w.get_carousel_idle());

    // The book chooser turns while it has two pages or more.
    w.set_chooser_collection(QStringLiteral("Holiday"));
    // A single page has nowhere to turn to; two is the smallest count that answers yes.
    w.set_chooser_page_count(1);
    EXPECT_FALSE(w.get_chooser_paged());
    w.set_chooser_page_count(2);
    EXPECT_TRUE(w.get_chooser_paged());
    // The collection and its two pages are still set, so this shows that the chooser also depends
    // on the page. The checks on the apps page below start from here.
    w.set_current_page(QStringLiteral("apps"));
    EXPECT_FALSE(w.get_chooser_paged());

    // Something over the apps page keeps its list where it is.
    EXPECT_FALSE(w.get_apps_covered());
    // Each round sets one of the three covers and then clears them all, so every cover is shown to
    // be enough alone and none carries over into the next round.
    for (int i = 0; i < 3; ++i) {
        if (i == 0) w.set_menu_key(QStringLiteral("sort"));
        if (i == 1) w.set_app_details_id(QStringLiteral("velmar-chess"));
        if (i == 2) w.set_open_panel(QStringLiteral("battery"));
        EXPECT_TRUE(w.get_apps_covered()) << i;
        w.set_menu_key({});
        w.set_app_details_id({});
        w.set_open_panel({});
        EXPECT_FALSE(w.get_apps_covered()) << i;
    }
}

TEST(MainWindow, StartsWithTheTablesDefaults) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    EXPECT_EQ(w.get_current_page(), QStringLiteral("home"));
    EXPECT_EQ(w.get_open_panel(), QString());
    EXPECT_EQ(screen.model().get_keyboard_action_label(), QStringLiteral("Go"));
    // -1 stands for no value yet, here as in the selected index and the setup step below; 0 would
    // be a valid percentage.
    EXPECT_EQ(screen.model().get_battery_percent(), -1);
    EXPECT_EQ(screen.model().get_sleep_folder(), QStringLiteral("velmar-linux/sleep"));
    EXPECT_EQ(screen.model().get_device_model(), QStringLiteral("Kobo Libra 2"));
    EXPECT_EQ(screen.model().get_update_progress_label(), QStringLiteral("UPDATE ORVELL"));
    EXPECT_EQ(screen.model().get_wide_card_3_x(), 436.0f);
    EXPECT_EQ(screen.model().get_carousel_card_2_x(), 164.0f);
    EXPECT_EQ(screen.model().get_carousel_card_1_width(), 422.0f);
    EXPECT_EQ(screen.model().get_carousel_card_1_x(), 678.0f);
    EXPECT_EQ(screen.model().get_carousel_card_3_width(), 514.0f);
    EXPECT_EQ(screen.model().get_carousel_card_3_x(), 375.0f);
    EXPECT_EQ(screen.model().get_weather_count(), 4);
    EXPECT_EQ(screen.model().get_wake_time_text(), QStringLiteral("07:00"));
    EXPECT_EQ(screen.model().get_mark_x(), -100.0f);
    EXPECT_EQ(screen.model().get_apps_selected_index(), -1);
    EXPECT_EQ(screen.model().get_manage_page_count(), 1);
    EXPECT_EQ(screen.model().get_device_notice_return_page(), QStringLiteral("settings"));
    EXPECT_EQ(w.get_keyboard_top(), 1040.0f);
    EXPECT_EQ(w.get_clock_area_x(), 64.0f);
    EXPECT_EQ(screen.model().get_wifi_notes().size(), 3);
    // Lists compare by content and order, so moving a category fails this too.
    EXPECT_EQ(screen.model().get_apps_category_choices(), (QStringList{"All", "Reading", "Tools", "Games", "System"}));
    EXPECT_FALSE(w.get_text_input_active());
    EXPECT_EQ(w.get_setup_step(), -1);
    EXPECT_EQ(Theme::get(w).get_dark_mode(), false);
}

TEST(MainWindow, AnEqualWriteAnnouncesNothing) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    WindowModel& m = screen.model();
    // The spies listen to the model while the writes go through the handle, so the test also
    // covers the path from one to the other.
    QSignalSpy page(&m, &WindowModel::current_page_changed);
    QSignalSpy notes(&m, &WindowModel::update_notes_changed);
    w.set_current_page(QStringLiteral("home"));
    EXPECT_EQ(page.count(), 0);
    w.set_update_notes({QStringLiteral("one")});
    // A second list object with the same content: equality is judged by value, so of the two
    // writes just the first is announced.
    w.set_update_notes({QStringLiteral("one")});
    EXPECT_EQ(notes.count(), 1);
    // Nothing changed on the glass either.
    screen.render();
    // -1 is already the value. The frame drawn just before clears what was still waiting to be
    // painted, so a need to render could come only from this write.
    w.set_battery_percent(-1);
    EXPECT_FALSE(velmar_ui::toolkit::harness::host().needs_render());
}

TEST(MainWindow, OtherNamesReachTheSameMember) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    w.set_developer_message(QStringLiteral("Key imported."));
    EXPECT_EQ(screen.model().get_ssh_message(), QStringLiteral("Key imported."));
    w.set_sharing_running(true);
    EXPECT_TRUE(screen.model().get_share_running());
    // The value lands in the return page, a member with quite another name; look for it there when
    // following this setter.
    w.set_device_notice_text(QStringLiteral("wifi"));
    EXPECT_EQ(screen.model().get_device_notice_return_page(), QStringLiteral("wifi"));
    int toggled = 0;
    // One handler, installed under one name, is reached by the handle's other name and by the
    // model's own raise, hence two calls.
    w.on_wifi_switch_toggled([&](bool) { ++toggled; });
    w.invoke_wifi_toggled(true);
    screen.model().raise()->wifi_switch_toggled(false);
    EXPECT_EQ(toggled, 2);
}

TEST(MainWindow, ACallbackWithoutAHandlerDoesNothingAndANewHandlerReplacesTheOld) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    w.invoke_bluetooth_scan_tapped();  // nothing installed: nothing happens
    w.invoke_open_card(QStringLiteral("weather"));
    std::vector<QString> cards;
    // Both names share one place for a handler, so the second installation drops this one. Were it
    // still called, the list would also hold "stats/first".
    w.on_open_card([&](QString key) { cards.push_back(key + QStringLiteral("/first")); });
    w.on_home_card_tapped([&](QString key) { cards.push_back(key); });
    w.invoke_open_card(QStringLiteral("stats"));
    EXPECT_EQ(cards, (std::vector<QString>{QStringLiteral("stats")}));
}

TEST(MainWindow, WritingAComputedPropertyEndsItsComputation) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    WindowModel& m = screen.model();
    // The title is worked out from entry_is_folder, which starts out false, and follows it until
    // someone writes the title itself.
    EXPECT_EQ(m.get_collection_entry_title(), QStringLiteral("Rename this file"));
    m.set_entry_is_folder(true);
    EXPECT_EQ(m.get_collection_entry_title(), QStringLiteral("Rename this folder"));
    w.set_collection_entry_title(QStringLiteral("Create collection"));
    // Going back to false would bring "Rename this file" if the computation were still alive; the
    // written title must stay.
    m.set_entry_is_folder(false);
    EXPECT_EQ(m.get_collection_entry_title(), QStringLiteral("Create collection"));
    // The note lines' computed default is a fixed list: a write replaces it.
    w.set_wifi_notes({QStringLiteral("Only this.")});
    EXPECT_EQ(m.get_wifi_notes(), QStringList{QStringLiteral("Only this.")});
}

TEST(MainWindow, AWeakHandleNeitherKeepsTheWindowNorCrossesThreads) {
    // Declared outside the block so that it outlives the screen and can be asked again after the
    // window is gone.
    std::optional<velmar_launcher::ui::WeakMainWindow> weak;
    int ran = 0;
    {
        SessionScreen screen;
        weak = screen.window().as_weak();
        ASSERT_TRUE(weak->upgrade());
        // Starts as true, so the check passes only if the thread really ran and was refused. The
        // join comes before the read, so the two threads never touch the flag at once.
        bool elsewhere = true;
        std::thread([&] { elsewhere = weak->upgrade().has_value(); }).join();
        EXPECT_FALSE(elsewhere);
        // A handler that holds only a weak handle.
        screen.window().on_open_card([w = *weak, &ran](QString) {
            // The handler asks for the window at the moment of the call, on the window's own
            // thread, where the upgrade succeeds.
            if (auto window = w.upgrade()) ++ran;
        });
        screen.window().invoke_open_card(QStringLiteral("stats"));
    }
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(weak->upgrade());
}

TEST(Theme, DarkModeTurnsInkAndPaperOverWithNothingRebuilt) {
    SessionScreen screen;
    MainWindow& w = screen.window();
    w.set_handover_text(QStringLiteral("Opening Dark"));
    w.set_current_page(QStringLiteral("handover"));
    screen.render();
    // The address is kept to compare after the change of theme: the same item must still be there,
    // only in other colours.
    QQuickItem* cover = screen.item("HandoverScreen");
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(screen.grey_at_window(20, 20), 255);
    Theme::get(w).set_dark_mode(true);
    screen.render();
    EXPECT_EQ(screen.grey_at_window(20, 20), 0);
    // The panel's rows past the 1680 logical ones follow too.
    EXPECT_EQ(screen.grey(10, screen.panel_height() - 1), 0);
    EXPECT_EQ(screen.item("HandoverScreen"), cover);
    EXPECT_TRUE(velmar_ui::toolkit::Look::shared()->dark_mode());
    // The flag also reaches the shared Look, as the line above shows, so it is put back for tests
    // that run later in the same process.
    Theme::get(w).set_dark_mode(false);
}

}  // namespace
