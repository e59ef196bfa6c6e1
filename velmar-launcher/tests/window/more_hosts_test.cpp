// The hosts of the account, transfer, about, language, weather and terminal
// pages and the two share pages: where each back control leads (tapped on
// its header), in and out of the first-run setup; the words the hosts pass;
// the inputs that follow the window; the values a host derives; the
// switches tied both ways.
#include <string>
#include <vector>

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "screen.h"
#include "window_items.h"

namespace {

using session_test::q;
using session_test::SessionScreen;
using session_test::tap_item;
using Strings = std::vector<std::string>;

// Turns the window's callbacks into a list of strings, the callback's name followed by its
// argument, so that one comparison checks which were raised, how often, in what order and with
// what. The handlers keep a pointer to this object, so it has to stay where it was built for as
// long as the window may call them.
struct Recorder {
    Strings raised;
    explicit Recorder(velmar_launcher::ui::MainWindow& w) {
        w.on_setup_back([this] { raised.push_back("setup_back"); });
        w.on_setup_next([this] { raised.push_back("setup_next"); });
        w.on_leave_terminal([this] { raised.push_back("leave_terminal"); });
        w.on_developer_action([this](QString a) { raised.push_back("developer_action " + a.toStdString()); });
        w.on_open_sync([this] { raised.push_back("open_sync"); });
        w.on_open_usb_share([this] { raised.push_back("open_usb_share"); });
        w.on_open_sharing([this] { raised.push_back("open_sharing"); });
        w.on_open_get_books([this] { raised.push_back("open_get_books"); });
        w.on_sync_field_tapped([this](QString f) { raised.push_back("sync_field_tapped " + f.toStdString()); });
        w.on_sync_log_in_out([this] { raised.push_back("sync_log_in_out"); });
        w.on_sync_register([this] { raised.push_back("sync_register"); });
        w.on_sync_toggled([this] { raised.push_back("sync_toggled"); });
        w.on_usb_share_action([this] { raised.push_back("usb_share_action"); });
        w.on_usb_page_event([this] { raised.push_back("usb_page_event"); });
        w.on_open_place_entry([this] { raised.push_back("open_place_entry"); });
        w.on_weather_units_toggled([this] { raised.push_back("weather_units_toggled"); });
        w.on_weather_place_chosen([this](int r) { raised.push_back("weather_place_chosen " + std::to_string(r)); });
        // The flag becomes a trailing word: ("Up", true) is recorded as "terminal_typed Up named"
        // and ("ls", false) as "terminal_typed ls", so a lost or swapped flag changes the entry.
        w.on_terminal_typed(
            [this](QString t, bool n) { raised.push_back("terminal_typed " + t.toStdString() + (n ? " named" : "")); });
        w.on_terminal_restart([this] { raised.push_back("terminal_restart"); });
        w.on_terminal_scrolled([this](int s) { raised.push_back("terminal_scrolled " + std::to_string(s)); });
        w.on_terminal_scroll_to_live([this] { raised.push_back("terminal_scroll_to_live"); });
        w.on_wifi_share_toggled([this] { raised.push_back("wifi_share_toggled"); });
        w.on_calibre_toggled([this] { raised.push_back("calibre_toggled"); });
        w.on_usb_share_toggled([this] { raised.push_back("usb_share_toggled"); });
    }
    // Hands the list out and leaves an empty one behind, so the next check sees just what was
    // raised since this one. A test that skips a take carries its entries into the following
    // comparison.
    Strings take() { return std::exchange(raised, {}); }
};

// Runs the table through one window: put the state back, open the row's page, set the setup step,
// tap the chevron, then compare the page key and the recorded callbacks.
TEST(MoreHosts, EachBackControlLeadsWhereItsPageBelongs) {
    // A setup_step of -1 is a row outside the setup. Where back repeats key, the tap must leave
    // the page as it is and the named callback is the whole effect.
    struct Case {
        const char* key;
        const char* page;
        int setup_step;
        const char* back;    // the page after the tap
        const char* raised;  // a callback the tap raises, or none
    };
    // The "about" expected of "weather-setup" outside the setup is no fixed target: it is the
    // return page the loop writes before opening the page. The "terminal" row stays put because
    // its handler here merely records; nothing in the test answers by changing the page.
    const Case cases[] = {
        {"accounts", "AccountsPage", -1, "settings", nullptr},
        {"sync", "ProgressSyncPage", -1, "accounts", nullptr},
        {"transfer", "TransferPage", -1, "settings", nullptr},
        {"developer", "DeveloperAccessPage", -1, "transfer", nullptr},
        {"usb", "ConnectComputerPage", -1, "transfer", nullptr},
        {"about", "AboutPage", -1, "settings", nullptr},
        {"language", "LanguagePage", -1, "settings", nullptr},
        {"weather", "WeatherPage", -1, "home", nullptr},
        {"weather-setup", "WeatherSetupPage", -1, "about", nullptr},
        {"terminal", "TerminalPage", -1, "terminal", "leave_terminal"},
        {"share", "WifiSharePage", -1, "transfer", nullptr},
        {"usb-share", "UsbSharePage", -1, "transfer", nullptr},
        // During the setup the selecting back controls step the setup
        // back and leave the page; the others go where they always go.
        {"transfer", "TransferPage", 0, "transfer", "setup_back"},
        {"language", "LanguagePage", 2, "language", "setup_back"},
        {"weather-setup", "WeatherSetupPage", 4, "weather-setup", "setup_back"},
        {"developer", "DeveloperAccessPage", 3, "transfer", nullptr},
        {"weather", "WeatherPage", 3, "home", nullptr},
    };
    // The window and the recorder are shared by the rows, so what a row leaves behind reaches the
    // next one unless the loop puts it back.
    SessionScreen screen;
    auto& w = screen.window();
    Recorder r(w);
    for (const Case& c : cases) {
        // Ends the setup a former row may have left on, so that the page changes below run outside
        // it. Without this the row after {"transfer", 0} would still be at step 0 while its page
        // is opened.
        w.set_setup_step(-1);
        w.set_current_page(q("about"));
        // Written before the row's page is opened and again on each pass, because rows that visit
        // the weather pages may have changed it.
        w.set_weather_return_page(q("about"));
        w.set_current_page(q(c.key));
        // The step comes after the page is open, so that the tap is what gets tested under it and
        // not the way in.
        w.set_setup_step(c.setup_step);
        // Stops the whole test when the page is not there: the tap below goes to a fixed point and
        // would land on whatever else is shown. The later checks let the remaining rows run.
        ASSERT_TRUE(screen.exists(c.page)) << c.key;
        screen.tap(91, 203);  // the header's back chevron
        EXPECT_EQ(w.get_current_page(), q(c.back)) << c.key << " " << c.setup_step;
        // Compares the full list, so an unexpected extra callback fails as well as a missing one;
        // a row without a callback expects an empty list. Taking it also clears it for the next
        // row.
        EXPECT_EQ(r.take(), c.raised ? Strings{c.raised} : Strings{}) << c.key << " " << c.setup_step;
    }
}

// Raises the pages' signals by name instead of tapping, so the test covers the wiring between page
// and window and does not depend on where a row is drawn.
TEST(MoreHosts, RowsPassTheirWordsAndTheHostsFixedWords) {
    SessionScreen screen;
    auto& w = screen.window();
    Recorder r(w);
    struct Call {
        const char* key;
        const char* page;
        const char* signal;
        const char* arg;  // a word the page passes, or none
        const char* raised;
    };
    // In most rows the callback has the signal's own name. The others show what the host puts in:
    // "open_developer" and "developer_help" arrive as developer_action with "open" and "help",
    // while the computer page's primary and secondary actions arrive as usb_share_action and
    // usb_page_event.
    const Call calls[] = {
        {"accounts", "AccountsPage", "open_sync", nullptr, "open_sync"},
        {"transfer", "TransferPage", "open_usb_share", nullptr, "open_usb_share"},
        {"transfer", "TransferPage", "open_sharing", nullptr, "open_sharing"},
        {"transfer", "TransferPage", "open_get_books", nullptr, "open_get_books"},
        {"transfer", "TransferPage", "open_developer", nullptr, "developer_action open"},
        {"developer", "DeveloperAccessPage", "developer_help", nullptr, "developer_action help"},
        {"developer", "DeveloperAccessPage", "developer_action", "import", "developer_action import"},
        {"developer", "DeveloperAccessPage", "developer_action", "refresh", "developer_action refresh"},
        {"sync", "ProgressSyncPage", "sync_field_tapped", "password", "sync_field_tapped password"},
        {"sync", "ProgressSyncPage", "sync_log_in_out", nullptr, "sync_log_in_out"},
        {"sync", "ProgressSyncPage", "sync_register", nullptr, "sync_register"},
        {"usb", "ConnectComputerPage", "usb_primary_action", nullptr, "usb_share_action"},
        {"usb", "ConnectComputerPage", "usb_secondary_action", nullptr, "usb_page_event"},
        {"weather-setup", "WeatherSetupPage", "open_place_entry", nullptr, "open_place_entry"},
        {"weather-setup", "WeatherSetupPage", "weather_units_toggled", nullptr, "weather_units_toggled"},
        {"terminal", "TerminalPage", "terminal_restart", nullptr, "terminal_restart"},
        {"terminal", "TerminalPage", "terminal_scroll_to_live", nullptr, "terminal_scroll_to_live"},
    };
    for (const Call& c : calls) {
        w.set_current_page(q(c.key));
        // Looked up afresh after the key is written, so no pointer from the former row's page is
        // used.
        QQuickItem* page = screen.item(c.page);
        ASSERT_NE(page, nullptr) << c.key;
        // Qt finds the method by its name and argument types, so a signal without parameters needs
        // the call without an argument. If nothing matches, nothing is raised, and the comparison
        // below fails on an empty list.
        if (c.arg)
            QMetaObject::invokeMethod(page, c.signal, Q_ARG(QString, q(c.arg)));
        else
            QMetaObject::invokeMethod(page, c.signal);
        EXPECT_EQ(r.take(), Strings{c.raised}) << c.signal;
        EXPECT_EQ(w.get_current_page(), q(c.key)) << c.signal;  // the hosts only forward
    }
    // These signals carry numbers or a flag, which the table's single word column cannot hold.
    // They are raised one after the other and compared once, so their order across both pages
    // counts too.
    w.set_current_page(q("weather-setup"));
    QMetaObject::invokeMethod(screen.item("WeatherSetupPage"), "weather_place_chosen", Q_ARG(int, 2));
    w.set_current_page(q("terminal"));
    QQuickItem* terminal = screen.item("TerminalPage");
    QMetaObject::invokeMethod(terminal, "terminal_typed", Q_ARG(QString, q("ls")), Q_ARG(bool, false));
    QMetaObject::invokeMethod(terminal, "terminal_typed", Q_ARG(QString, q("Up")), Q_ARG(bool, true));
    QMetaObject::invokeMethod(terminal, "terminal_scrolled", Q_ARG(int, -1));
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(r.take(), (Strings{"weather_place_chosen 2", "terminal_typed ls", "terminal_typed Up named",
                                 "terminal_scrolled -1"}));
}

// Opens each page first and writes the window's values afterwards, so a page that merely copied
// them on opening would fail.
TEST(MoreHosts, InputsFollowTheWindow) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    w.set_current_page(q("developer"));
    QQuickItem* page = screen.item("DeveloperAccessPage");
    w.set_ssh_status(q("Listening on port 22"));
    w.set_ssh_key_present(true);
    EXPECT_EQ(page->property("ssh_status").toString(), q("Listening on port 22"));
    EXPECT_TRUE(page->property("ssh_key_present").toBool());

    w.set_current_page(q("accounts"));
    w.set_sync_summary(q("Signed in as anna"));
    EXPECT_EQ(screen.item("AccountsPage")->property("sync_summary").toString(), q("Signed in as anna"));

    // Nothing writes the computer page's texts: their first values show.
    w.set_current_page(q("usb"));
    // The variable now has to point at the new page; the item fetched above belongs to the
    // developer page.
    page = screen.item("ConnectComputerPage");
    EXPECT_EQ(page->property("usb_close_label").toString(), QString());
    // Written through the model instead of the window, and the open page has to follow that as
    // well.
    m->set_usb_cable_state(q("Eject the device first."));
    EXPECT_EQ(page->property("usb_cable_state").toString(), q("Eject the device first."));

    w.set_current_page(q("terminal"));
    w.set_terminal_open(true);
    w.set_terminal_width(1224);
    page = screen.item("TerminalPage");
    EXPECT_TRUE(page->property("terminal_open").toBool());
    EXPECT_EQ(page->property("terminal_width").toDouble(), 1224.0);
}

// An empty product name must give the bare word, with no blank at its end; a name is joined on
// with one blank.
TEST(MoreHosts, TheAboutTitleCarriesTheProductsNameWhenThereIsOne) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("about"));
    QQuickItem* page = screen.item("AboutPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("title").toString(), q("About"));
    w.set_product_name(q("Orvell 2.1"));
    EXPECT_EQ(page->property("title").toString(), q("About Orvell 2.1"));
    // The page's property alone does not prove that the words get to the header, so the header's
    // own text is read too.
    EXPECT_EQ(screen.item("PageHeaderTitle")->property("text").toString(), q("About Orvell 2.1"));
}

// The value goes one way, from the window to the page and its row; a tap comes back as a request.
// The handler here just counts, so any change of the value on the tap would be the page's doing.
TEST(MoreHosts, TheSyncPagesSwitchShowsTheWindowsRowAndWritesNothing) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    // Set up before the first write, so that it counts that one too.
    QSignalSpy changes(m, &velmar_launcher::ui::WindowModel::sync_enabled_changed);
    int asked = 0;
    w.on_sync_toggled([&] { ++asked; });
    w.set_sync_enabled(true);
    w.set_current_page(q("sync"));
    QQuickItem* page = screen.item("ProgressSyncPage");
    EXPECT_TRUE(page->property("sync_enabled").toBool());
    screen.tap(600, 1150);  // the user's tap: asked, and the row stays the window's
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m->get_sync_enabled());
    EXPECT_TRUE(screen.item("SyncShareRow")->property("checked").toBool());
    w.set_sync_enabled(false);  // and the session's answer after it
    EXPECT_FALSE(page->property("sync_enabled").toBool());
    // The row following this write shows that the tap did not cut its tie to the window: a switch
    // that had set itself would have stopped following.
    EXPECT_FALSE(screen.item("SyncShareRow")->property("checked").toBool());
    // The two changes are the window's writes of true and then false. A page that switched the
    // value on the tap would have added to them.
    EXPECT_EQ(changes.count(), 2);
    w.set_sync_server(q("https://sync.example.org"));
    EXPECT_EQ(page->property("sync_server").toString(), q("https://sync.example.org"));
}

TEST(WeatherPagesInTheWindow, TheEmptyLineIsTheHeadlineOnlyWhileThereAreNoDays) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_weather_headline(q("No network: the weather could not be fetched."));
    w.set_current_page(q("weather"));
    QQuickItem* page = screen.item("WeatherPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("status").toString(), q("No network: the weather could not be fetched."));
    // The days are default rows, since their number is what matters here: three hide the headline,
    // one still does, and none bring it back without its being written again.
    w.set_weather_days(std::vector<velmar_launcher::ui::ForecastDay>(3));
    EXPECT_EQ(page->property("status").toString(), QString());
    w.set_weather_days(std::vector<velmar_launcher::ui::ForecastDay>(1));
    EXPECT_EQ(page->property("status").toString(), QString());
    w.set_weather_days({});
    EXPECT_EQ(page->property("status").toString(), q("No network: the weather could not be fetched."));
    w.set_weather_temperature(q("14 \u00b0C"));
    EXPECT_EQ(page->property("weather_temperature").toString(), q("14 \u00b0C"));
}

TEST(WeatherPagesInTheWindow, TheSetUpReturnsWhereItWasOpenedFrom) {
    SessionScreen screen;
    auto& w = screen.window();
    // Opened from the weather page's row: back returns there.
    w.set_current_page(q("weather"));
    // The test writes no return page before this, so the way back to "weather" does not come from
    // a line here. Further down the return page is written by hand and the key set directly.
    QMetaObject::invokeMethod(screen.item("WeatherPage"), "open_setup");
    EXPECT_EQ(w.get_current_page(), q("weather-setup"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("weather"));
    // Reached by writing the key: the return page stays as it was.
    w.set_weather_return_page(q("appearance"));
    w.set_current_page(q("weather-setup"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("appearance"));
    // The weather page's own back opens Home, and closes a panel key.
    w.set_current_page(q("weather"));
    // Set after the page is opened, so that the back tap is what has to clear it.
    w.set_open_panel(q("moon"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("home"));
    EXPECT_EQ(w.get_open_panel(), QString());
}

// ---- the share pages -----------------------------------------------------

TEST(SharePages, EachPageBindsItsOwnStateAndTitle) {
    SessionScreen screen;
    auto& w = screen.window();
    // These are written before either page is opened, so the test covers the values a page starts
    // with. The two addresses differ, so a page tied to the other's address would show it.
    w.set_share_address(q("http://10.0.0.7:8080"));
    w.set_share_wifi_action(q("Open"));
    w.set_calibre_status(q("Waiting for calibre"));
    w.set_usb_share_address(q("usb0"));
    w.set_current_page(q("share"));
    QQuickItem* page = screen.item("WifiSharePage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("title").toString(), q("Connect over Wi-Fi"));
    EXPECT_EQ(page->property("address").toString(), q("http://10.0.0.7:8080"));
    EXPECT_EQ(page->property("network").toString(), q("Open"));
    EXPECT_EQ(page->property("message").toString(), q("Waiting for calibre"));

    w.set_current_page(q("usb-share"));
    page = screen.item("UsbSharePage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("title").toString(), q("Connect to computer"));
    EXPECT_EQ(page->property("address").toString(), q("usb0"));
    // The Wi-Fi parts keep their defaults on the cable's page.
    w.set_calibre_running(true);
    w.set_share_qr_shown(true);
    EXPECT_FALSE(page->property("calibre_on").toBool());
    EXPECT_FALSE(page->property("code_shown").toBool());
    // The window still holds "Open" from above, so an empty text here means that the cable's page
    // does not take it.
    EXPECT_EQ(page->property("network").toString(), QString());
}

TEST(SharePages, TheSwitchesShowTheWindowsRowsAndTheirTapsReachTheHandlers) {
    SessionScreen screen;
    auto& w = screen.window();
    Recorder r(w);
    w.set_current_page(q("share"));
    tap_item(screen, "ShareBooksRow");
    // The recorder's handler writes nothing back, so the value would be on here only if the page
    // had set it.
    EXPECT_FALSE(w.model()->get_share_running());  // the page writes no row
    EXPECT_EQ(r.take(), Strings{"wifi_share_toggled"});
    w.set_share_running(true);  // the handler's answer
    EXPECT_TRUE(screen.item("WifiSharePage")->property("sharing_on").toBool());
    EXPECT_TRUE(screen.item("ShareBooksRow")->property("checked").toBool());
    w.set_calibre_running(true);
    EXPECT_TRUE(screen.item("WifiSharePage")->property("calibre_on").toBool());
    w.set_calibre_running(false);
    EXPECT_FALSE(screen.item("WifiSharePage")->property("calibre_on").toBool());
    QMetaObject::invokeMethod(screen.item("WifiSharePage"), "calibre_toggled");
    // One entry in the list also shows that the window's own writes of the switches above raised
    // no callback.
    EXPECT_EQ(r.take(), Strings{"calibre_toggled"});
    // "Open" while Wi-Fi is off leads to the Wi-Fi page.
    QMetaObject::invokeMethod(screen.item("WifiSharePage"), "network_tapped");
    EXPECT_EQ(w.get_current_page(), q("wifi"));

    w.set_current_page(q("usb-share"));
    // Sharing over Wi-Fi was turned on above, so the comparison at the end would notice if the
    // cable page's tap had turned it off.
    const bool wifi_sharing = w.model()->get_share_running();
    // Both share pages have a row of this name; the page that is open decides which callback the
    // tap raises. The single entry expected below also shows that "network_tapped" changed the
    // page without raising a recorded callback.
    tap_item(screen, "ShareBooksRow");
    EXPECT_FALSE(w.model()->get_usb_share_running());
    EXPECT_EQ(r.take(), Strings{"usb_share_toggled"});
    w.set_usb_share_running(true);  // the handler's answer
    // Its calibre and Wi-Fi controls do nothing.
    QMetaObject::invokeMethod(screen.item("UsbSharePage"), "calibre_toggled");
    QMetaObject::invokeMethod(screen.item("UsbSharePage"), "network_tapped");
    EXPECT_EQ(r.take(), Strings{});
    // The same signal led to "wifi" from the Wi-Fi page, so the key is checked here along with the
    // empty list.
    EXPECT_EQ(w.get_current_page(), q("usb-share"));
    EXPECT_EQ(w.model()->get_share_running(), wifi_sharing);  // the cable's tap left Wi-Fi sharing alone
    // Left and entered again: the switch shows the window's value.
    w.set_current_page(q("transfer"));
    w.set_current_page(q("usb-share"));
    EXPECT_TRUE(screen.item("UsbSharePage")->property("sharing_on").toBool());
}

}  // namespace
