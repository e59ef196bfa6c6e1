// The session window's page router: every page key to its own slot, drawn
// whole at the window's size; the chrome kept across ordinary page changes;
// the message line, message dialog and Bluetooth name entry; a back control
// that closes an open popup first (every popup, topmost first, through its
// cancel); what keeps Home from being idle and what shows the entry area;
// and the pages whose places follow their state (the device notice, the PIN
// keypad, the frontlight's bedtime row, the Wi-Fi login field, the update
// message, the Bluetooth note).
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;
namespace ui = velmar_launcher::ui;
using Names = std::vector<std::string>;

QString q(const char* s) { return QString::fromUtf8(s); }

// The 44 page keys in the slots' order, with the name of the slot (and of
// the page made in it).
const std::pair<const char*, const char*> kPages[] = {
    {"home", "HomePage"},
    {"apps", "AppsPage"},
    {"library", "LibraryPage"},
    {"get-books", "GetBooksPage"},
    {"manage", "ManagePage"},
    {"device-notice", "DeviceNoticePage"},
    {"settings", "SettingsPage"},
    {"cloud", "CloudFolderPage"},
    {"frontlight", "FrontlightPage"},
    {"natural", "NaturalLightPage"},
    {"lock", "LockPage"},
    {"welcome", "WelcomePage"},
    {"setup-layout", "SetupLayoutPage"},
    {"add-books", "AddBooksPage"},
    {"wifi", "WifiPage"},
    {"wifi-join", "WifiJoinPage"},
    {"wifi-edit", "WifiEditPage"},
    {"wifi-login", "WifiLoginPage"},
    {"time", "TimePage"},
    {"time-zone", "TimeZonePage"},
    {"time-set", "SetTimePage"},
    {"search", "SearchPage"},
    {"update", "UpdatePage"},
    {"addapps", "AddAppsPage"},
    {"bluetooth", "BluetoothPage"},
    {"power", "PowerPage"},
    {"sleep-appearance", "SleepAppearancePage"},
    {"appearance", "AppearancePage"},
    {"device", "DeviceInfoPage"},
    {"return", "ReturnPage"},
    {"accounts", "AccountsPage"},
    {"transfer", "TransferPage"},
    {"developer", "DeveloperAccessPage"},
    {"usb", "ConnectComputerPage"},
    {"sync", "ProgressSyncPage"},
    {"share", "WifiSharePage"},
    {"usb-share", "UsbSharePage"},
    {"about", "AboutPage"},
    {"language", "LanguagePage"},
    {"weather", "WeatherPage"},
    {"weather-setup", "WeatherSetupPage"},
    {"terminal", "TerminalPage"},
    {"sleep", "SleepBlank"},
    {"handover", "HandoverScreen"},
};

TEST(Router, EveryKeyShowsItsOwnPageAloneAndWhole) {
    SessionScreen screen;
    auto& w = screen.window();
    // The page slots come first, in the keys' order, one slot a key.
    Names slot_names;
    for (QQuickItem* child : w.root()->childItems()) {
        if (child->objectName().startsWith(q("slot:"))) slot_names.push_back(child->objectName().mid(5).toStdString());
    }
    ASSERT_GE(slot_names.size(), std::size(kPages));
    std::set<std::string> pages;
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        EXPECT_EQ(slot_names[i], kPages[i].second) << "slot " << i;
        pages.insert(kPages[i].second);
    }
    ASSERT_EQ(pages.size(), std::size(kPages));

    for (const auto& [key, name] : kPages) {
        w.set_current_page(q(key));
        Names shown;
        for (const auto& n : screen.live_slots()) {
            if (pages.count(n)) shown.push_back(n);
        }
        EXPECT_EQ(shown, Names{name}) << key;
        QQuickItem* page = screen.item(name);
        ASSERT_NE(page, nullptr) << key;
        // A page built, not the empty stand-in of a slot still waiting for
        // its screen.
        EXPECT_STRNE(page->metaObject()->className(), "QQuickItem") << key;
        EXPECT_EQ(page->x(), 0) << key;
        EXPECT_EQ(page->y(), 0) << key;
        EXPECT_EQ(page->width(), 1264) << key;
        EXPECT_EQ(page->height(), 1680) << key;
    }
}

// Without a Bluetooth service the key leads nowhere: a page would show a
// switch and scans that do nothing.
TEST(Router, TheBluetoothSlotIsEmptyWhileTheBoardHasNoBluetooth) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_has_bluetooth(false);
    w.set_current_page(q("bluetooth"));
    EXPECT_FALSE(screen.exists("BluetoothPage"));
    EXPECT_FALSE(screen.exists("BluetoothNameRow"));
    w.set_has_bluetooth(true);
    EXPECT_TRUE(screen.exists("BluetoothNameRow"));
    w.set_has_bluetooth(false);
    EXPECT_FALSE(screen.exists("BluetoothNameRow"));
}

TEST(Router, OrdinaryPageChangesKeepTheChromeAndRemakeThePage) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("settings"));
    QQuickItem* bar = screen.item("StatusBar");
    QQuickItem* nav = screen.item("NavBar");
    QQuickItem* settings = screen.item("SettingsPage");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(nav, nullptr);
    ASSERT_NE(settings, nullptr);
    settings->setProperty("held_here", true);
    w.set_current_page(q("power"));
    w.set_current_page(q("settings"));
    screen.process();
    EXPECT_EQ(screen.item("StatusBar"), bar);
    EXPECT_EQ(screen.item("NavBar"), nav);
    ASSERT_NE(screen.item("SettingsPage"), nullptr);
    EXPECT_FALSE(screen.item("SettingsPage")->property("held_here").toBool());
    // The setup's end swaps its buttons for the navigation bar.
    w.set_setup_step(3);
    EXPECT_FALSE(screen.exists("NavBar"));
    EXPECT_TRUE(screen.exists("SetupFooter"));
    w.set_setup_step(-1);
    EXPECT_TRUE(screen.exists("NavBar"));
    EXPECT_FALSE(screen.exists("SetupFooter"));
}

TEST(Router, TheMessageLineAndTheMessageDialog) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    m.set_message_text(q("Saved."));
    EXPECT_EQ(screen.live_slots(),
              (Names{"HomePage", "StatusBar", "NavBar", "MessageLineBand", "MessageLineRule", "MessageLineText"}));
    m.set_message_text({});
    EXPECT_EQ(screen.live_slots(), (Names{"HomePage", "StatusBar", "NavBar"}));

    int accepted = 0;
    w.on_message_dialog_accepted([&] { ++accepted; });
    m.set_message_dialog_text(q("The card is full."));
    m.set_message_dialog_open(true);
    ASSERT_TRUE(screen.exists("MessageDialog"));
    // Beside the panel: nothing, and nothing under the dialog is reached.
    w.set_open_panel({});
    screen.tap(100, 1600);
    EXPECT_TRUE(m.get_message_dialog_open());
    EXPECT_EQ(w.get_current_page(), q("home"));
    screen.tap(192 + 460 + 190, 560 + 288 + 60);  // "OK"
    EXPECT_FALSE(m.get_message_dialog_open());
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(screen.exists("MessageDialog"));

    m.set_bluetooth_name_entry_open(true);
    EXPECT_TRUE(screen.exists("BluetoothNameDialog"));
    // Nothing of them lies over the lock screen.
    m.set_message_dialog_open(true);
    w.set_current_page(q("lock"));
    EXPECT_FALSE(screen.exists("MessageDialog"));
    EXPECT_FALSE(screen.exists("BluetoothNameDialog"));
}

TEST(Router, ABackControlClosesAnOpenPopupBeforeItLeaves) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    std::vector<std::string> raised;
    w.on_close_library_sheet([&] { raised.push_back("close_library_sheet"); });
    w.on_place_entry_cancelled([&] { raised.push_back("place_entry_cancelled"); });
    w.on_setup_back([&] { raised.push_back("setup_back"); });
    w.set_current_page(q("weather-setup"));
    w.set_open_panel(q("wifi"));
    m.set_details_title(q("Emma"));
    m.set_place_entry_open(true);
    // The topmost first, one a press, through its own cancel.
    m.fn_select_page(q("appearance"));
    EXPECT_FALSE(m.get_place_entry_open());
    EXPECT_EQ(m.get_details_title(), q("Emma"));
    m.fn_select_page(q("appearance"));
    EXPECT_EQ(m.get_details_title(), QString());
    EXPECT_EQ(raised, (std::vector<std::string>{"place_entry_cancelled", "close_library_sheet"}));
    EXPECT_EQ(w.get_current_page(), q("weather-setup"));
    // With nothing open over it the page goes; a quick panel stays open.
    m.fn_select_page(q("appearance"));
    EXPECT_EQ(w.get_current_page(), q("appearance"));
    EXPECT_EQ(w.get_open_panel(), q("wifi"));
    // During the setup, with nothing open, Back steps the setup back.
    raised.clear();
    w.set_setup_step(1);
    m.fn_select_page(q("settings"));
    EXPECT_EQ(w.get_current_page(), q("appearance"));
    EXPECT_EQ(raised, std::vector<std::string>{"setup_back"});
}

// A row of the window that lies over a page: how it is opened and whether it
// is open, the cancel its close raises (none: none), whether it keeps Home
// from being idle and whether it shows the entry area.
struct OverRow {
    const char* name;
    std::function<void(ui::WindowModel&)> open;
    std::function<bool(const ui::WindowModel&)> is_open;
    const char* cancel;
    bool covers_home, entry;
};
using M = ui::WindowModel;

OverRow flag_row(const char* name, void (M::*set)(bool), bool (M::*get)() const, const char* cancel, bool home,
                 bool entry) {
    return {name, [set](M& m) { (m.*set)(true); }, [get](const M& m) { return (m.*get)(); }, cancel, home, entry};
}

OverRow text_row(const char* name, void (M::*set)(QString), QString (M::*get)() const, const char* cancel, bool home) {
    return {name,
            [set](M& m) { (m.*set)(QStringLiteral("x")); },
            [get](const M& m) { return !(m.*get)().isEmpty(); },
            cancel,
            home,
            false};
}

// The popups in their close order, topmost first, then the rows that are no
// popup but keep Home from being idle.
const std::vector<OverRow> kPopups = {
    flag_row("message_dialog_open", &M::set_message_dialog_open, &M::get_message_dialog_open, nullptr, true, false),
    flag_row("sync_form_open", &M::set_sync_form_open, &M::get_sync_form_open, "sync_form_cancelled", true, false),
    flag_row("bluetooth_name_entry_open", &M::set_bluetooth_name_entry_open, &M::get_bluetooth_name_entry_open,
             "bluetooth_name_entry_cancelled", true, false),
    flag_row("cloud_folder_entry_open", &M::set_cloud_folder_entry_open, &M::get_cloud_folder_entry_open,
             "cloud_folder_entry_cancelled", true, false),
    flag_row("catalogue_form_open", &M::set_catalogue_form_open, &M::get_catalogue_form_open,
             "catalogue_form_cancelled", true, true),
    flag_row("place_entry_open", &M::set_place_entry_open, &M::get_place_entry_open, "place_entry_cancelled", true,
             true),
    flag_row("collection_entry_open", &M::set_collection_entry_open, &M::get_collection_entry_open,
             "collection_entry_cancelled", true, true),
    text_row("opening_title", &M::set_opening_title, &M::get_opening_title, "keep_book", true),
    text_row("chooser_collection", &M::set_chooser_collection, &M::get_chooser_collection, "close_collection_editor",
             true),
    text_row("details_title", &M::set_details_title, &M::get_details_title, "close_library_sheet", true),
    text_row("app_details_id", &M::set_app_details_id, &M::get_app_details_id, "close_app_details", true),
    text_row("menu_key", &M::set_menu_key, &M::get_menu_key, "close_menu", true),
    text_row("library_menu_key", &M::set_library_menu_key, &M::get_library_menu_key, "library_menu_closed", false),
    text_row("get_books_menu_key", &M::set_get_books_menu_key, &M::get_get_books_menu_key,
             "catalogue_selection_cleared", false),
    flag_row("home_overlay_shown", &M::set_home_overlay_shown, &M::get_home_overlay_shown, "home_overlay_tapped", true,
             false),
    text_row("power_open_choice", &M::set_power_open_choice, &M::get_power_open_choice, nullptr, false),
};
const std::vector<OverRow> kCovers = {
    text_row("open_panel", &M::set_open_panel, &M::get_open_panel, nullptr, true),
    text_row("home_notice", &M::set_home_notice, &M::get_home_notice, nullptr, true),
    text_row("message_text", &M::set_message_text, &M::get_message_text, nullptr, true),
    flag_row("text_focus", &M::set_text_focus, &M::get_text_focus, nullptr, true, false),
};

void hear_cancels(ui::WindowModel& m, Names& heard) {
    auto* cb = m.raise();
    const auto hear = [&heard](const char* name) { return [&heard, name] { heard.emplace_back(name); }; };
    cb->on_sync_form_cancelled(hear("sync_form_cancelled"));
    cb->on_bluetooth_name_entry_cancelled(hear("bluetooth_name_entry_cancelled"));
    cb->on_cloud_folder_entry_cancelled(hear("cloud_folder_entry_cancelled"));
    cb->on_catalogue_form_cancelled(hear("catalogue_form_cancelled"));
    cb->on_place_entry_cancelled(hear("place_entry_cancelled"));
    cb->on_collection_entry_cancelled(hear("collection_entry_cancelled"));
    cb->on_keep_book(hear("keep_book"));
    cb->on_close_collection_editor(hear("close_collection_editor"));
    cb->on_close_library_sheet(hear("close_library_sheet"));
    cb->on_close_app_details(hear("close_app_details"));
    cb->on_close_menu(hear("close_menu"));
    cb->on_library_menu_closed(hear("library_menu_closed"));
    cb->on_catalogue_selection_cleared(hear("catalogue_selection_cleared"));
    cb->on_home_overlay_tapped(hear("home_overlay_tapped"));
}

// With every popup open, each back press closes the topmost one alone,
// through its own cancel; the quick panel, the notices and the keyboard stay.
TEST(Router, BackClosesEveryPopupTopmostFirstThroughItsCancel) {
    ui::WindowModel m;
    Names heard;
    hear_cancels(m, heard);
    m.set_current_page(q("library"));
    for (const OverRow& r : kPopups) r.open(m);
    for (const OverRow& r : kCovers) r.open(m);
    for (std::size_t i = 0; i < kPopups.size(); ++i) {
        heard.clear();
        m.fn_select_page(q("home"));
        for (std::size_t j = 0; j < kPopups.size(); ++j)
            EXPECT_EQ(kPopups[j].is_open(m), j > i) << "press " << i << ": " << kPopups[j].name;
        EXPECT_EQ(heard, kPopups[i].cancel ? Names{kPopups[i].cancel} : Names{}) << kPopups[i].name;
        EXPECT_EQ(m.get_current_page(), q("library"));
    }
    m.fn_select_page(q("home"));
    EXPECT_EQ(m.get_current_page(), q("home"));
    for (const OverRow& r : kCovers) EXPECT_TRUE(r.is_open(m)) << r.name;
}

// Home is idle in front with nothing over it: each popup drawn over every
// page, the quick panel, Home's notice, the message line and the keyboard
// end it; the library's and Get Books' menus and the power page's list
// belong to their pages and do not. Only the entries and the Search and
// Wi-Fi login pages show the entry area.
TEST(Router, HomeIsIdleWithNothingOverItAndTheEntriesShowTheirArea) {
    {
        ui::WindowModel m;
        EXPECT_TRUE(m.get_home_idle());
        EXPECT_FALSE(m.get_entry_area_shown());
        m.set_current_page(q("library"));
        EXPECT_FALSE(m.get_home_idle());
    }
    std::vector<OverRow> rows = kPopups;
    rows.insert(rows.end(), kCovers.begin(), kCovers.end());
    for (const OverRow& r : rows) {
        ui::WindowModel m;
        r.open(m);
        ASSERT_TRUE(r.is_open(m)) << r.name;
        EXPECT_EQ(m.get_home_idle(), !r.covers_home) << r.name;
        EXPECT_EQ(m.get_entry_area_shown(), r.entry) << r.name;
    }
    for (const auto& entry : kPages) {
        ui::WindowModel m;
        m.set_current_page(q(entry.first));
        const std::string k = entry.first;
        EXPECT_EQ(m.get_entry_area_shown(), k == "search" || k == "wifi-login") << k;
        EXPECT_EQ(m.get_home_idle(), k == "home") << k;
    }
}

TEST(Router, TheDeviceNoticeReturnsWhereItBelongsOrToTheSettings) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    m.set_device_notice_title(q("Wi-Fi power saving"));
    m.set_device_notice_detail(
        q("Wi-Fi turns itself off after five idle minutes to save the battery; it turns on again when you "
          "open a page that needs the network, or from the Wi-Fi panel."));
    for (const auto& [back_to, expected] :
         {std::pair{"wifi", "wifi"}, std::pair{"power", "power"}, std::pair{"", "settings"}}) {
        w.set_device_notice_text(q(back_to));
        w.set_current_page(q("device-notice"));
        QQuickItem* detail = screen.item("DeviceNoticeDetail");
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->y(), 340);
        EXPECT_EQ(detail->width(), 1136);
        // Wrapped within its width: more than one line, growing downwards.
        EXPECT_GT(detail->height(), 80);
        screen.tap(91, 203);
        EXPECT_EQ(w.get_current_page(), q(expected)) << back_to;
    }
}

TEST(Router, ThePinKeypadReportsItsKeysAndTheBlankKeyTakesNoTap) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    std::vector<std::string> raised;
    w.on_pin_digit([&](int d) { raised.push_back("digit " + std::to_string(d)); });
    w.on_pin_backspace([&] { raised.push_back("delete"); });
    w.on_pin_cancelled([&] { raised.push_back("cancel"); });
    m.set_pin_title(q("Enter PIN"));
    m.set_pin_digit_count(6);
    w.set_current_page(q("lock"));
    // The key in cell i stands at (182 + 300 (i mod 3), 640 + 150 (i / 3)).
    auto cell = [&](int i) { screen.tap(182 + 300 * (i % 3) + 150, 640 + 150 * (i / 3) + 75); };
    cell(0);   // 1
    cell(8);   // 9
    cell(9);   // the blank key
    cell(10);  // 0
    cell(11);  // delete
    EXPECT_EQ(raised, (std::vector<std::string>{"digit 1", "digit 9", "digit 0", "delete"}));
    // Four marks whatever the count, every one filled.
    for (int i = 0; i < 4; ++i) {
        QQuickItem* dot = screen.item("PinDot" + std::to_string(i));
        ASSERT_NE(dot, nullptr);
        EXPECT_TRUE(dot->property("filled").toBool());
    }
    EXPECT_EQ(screen.item("PinDot4"), nullptr);
    // No way out without a PIN until the session allows one.
    EXPECT_FALSE(screen.exists("PinCancel"));
    raised.clear();
    screen.tap(632, 1465);
    EXPECT_TRUE(raised.empty());
    m.set_pin_cancellable(true);
    ASSERT_TRUE(screen.exists("PinCancel"));
    screen.tap(632, 1465);
    EXPECT_EQ(raised, std::vector<std::string>{"cancel"});
}

TEST(Router, PlacesThatFollowThePagesState) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    auto y_of = [&](const char* name) {
        QQuickItem* item = screen.item(name);
        EXPECT_NE(item, nullptr) << name;
        return item ? item->y() : -1.0;
    };
    // The frontlight's bedtime row opens below the brightness and warmth
    // rows while the light is on.
    w.set_current_page(q("frontlight"));
    m.set_light_on(false);
    EXPECT_EQ(y_of("FrontlightBedtimeRow"), 700);
    m.set_light_on(true);
    EXPECT_EQ(y_of("FrontlightBedtimeRow"), 1010);
    // The login field stands lower while the name is typed by hand.
    w.set_current_page(q("wifi-login"));
    m.set_wifi_login_hidden(false);
    EXPECT_EQ(y_of("WifiLoginPassword"), 380);
    m.set_wifi_login_hidden(true);
    EXPECT_EQ(y_of("WifiLoginPassword"), 516);
    // The update message moves up while the stock-updates switch is offered.
    w.set_current_page(q("update"));
    m.set_stock_updates_script_present(false);
    EXPECT_EQ(y_of("UpdateMessage"), 950);
    m.set_stock_updates_script_present(true);
    EXPECT_EQ(y_of("UpdateMessage"), 840);
    // The Bluetooth note grows upwards from the foot rule.
    w.set_current_page(q("bluetooth"));
    m.set_bluetooth_message(q("Bluetooth is off."));
    QQuickItem* note = screen.item("BluetoothNote");
    ASSERT_NE(note, nullptr);
    const double one_line = note->height();
    EXPECT_EQ(note->y() + note->height(), 1425);
    m.set_bluetooth_message(
        q("No device answered. Put the keyboard or page turner into pairing mode, keep it near the reader "
          "and look again; a device that was paired with another reader may need to forget it first."));
    EXPECT_GT(note->height(), one_line);
    EXPECT_EQ(note->y() + note->height(), 1425);
}

TEST(Router, EachInstancesBackControlLeadsWhereItsPageBelongs) {
    const std::pair<const char*, const char*> cases[] = {
        {"natural", "frontlight"},  {"frontlight", "settings"},
        {"cloud", "settings"},      {"sleep-appearance", "appearance"},
        {"appearance", "settings"}, {"time", "settings"},
        {"power", "settings"},      {"update", "settings"},
        {"device", "settings"},
    };
    SessionScreen screen;
    auto& w = screen.window();
    for (const auto& [key, back] : cases) {
        w.set_current_page(q(key));
        screen.tap(91, 203);
        EXPECT_EQ(w.get_current_page(), q(back)) << key;
    }
}

TEST(Router, TheWifiListsCountTheirPagesAndBackReturnsToTheWifiPage) {
    SessionScreen screen;
    auto& w = screen.window();
    // Eight networks a page to join, ten saved a page; never below one.
    for (const auto& [rows, pages] : {std::pair{0, 1}, std::pair{8, 1}, std::pair{9, 2}, std::pair{17, 3}}) {
        w.set_wifi_panel_networks(std::vector<velmar_launcher::ui::NetworkRow>(static_cast<std::size_t>(rows)));
        w.set_current_page(q("wifi-join"));
        EXPECT_EQ(screen.item("WifiJoinPage")->property("page_count").toInt(), pages) << rows;
    }
    for (const auto& [rows, pages] : {std::pair{0, 1}, std::pair{10, 1}, std::pair{11, 2}}) {
        QStringList names;
        for (int i = 0; i < rows; ++i) names << q("net") + QString::number(i);
        w.set_wifi_networks(names);
        w.set_current_page(q("wifi-edit"));
        EXPECT_EQ(screen.item("WifiEditPage")->property("page_count").toInt(), pages) << rows;
    }
    for (const char* key : {"wifi-join", "wifi-edit"}) {
        w.set_current_page(q(key));
        screen.tap(91, 203);
        EXPECT_EQ(w.get_current_page(), q("wifi")) << key;
    }
}

TEST(Router, TheLibraryListsGroupsWhileAGroupingHasNoneOpen) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_current_page(q("library"));
    QQuickItem* page = screen.item("LibraryPage");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->property("group_list").toBool());
    m.set_library_group_mode(2);
    EXPECT_TRUE(page->property("group_list").toBool());
    m.set_library_group_title(q("Discworld"));
    EXPECT_FALSE(page->property("group_list").toBool());
    // The page stays the same instance through its inputs' changes.
    EXPECT_EQ(screen.item("LibraryPage"), page);
    // The rule under the head, on both pages without a page header.
    for (const auto& [key, rule] : {std::pair{"library", "LibraryHeaderRule"}, std::pair{"apps", "AppsHeadRule"}}) {
        w.set_current_page(q(key));
        QQuickItem* line = screen.item(rule);
        ASSERT_NE(line, nullptr) << key;
        EXPECT_EQ(QRectF(line->x(), line->y(), line->width(), line->height()), QRectF(67, 210, 1130, 1)) << key;
        EXPECT_EQ(screen.item("PageFrameHeader"), nullptr) << key;
    }
}

TEST(Router, TheUpdatePagesLinesFallBackAsTheyShould) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_current_page(q("update"));
    auto text = [&](const char* name) { return screen.item(name)->property("text").toString(); };
    EXPECT_EQ(text("UpdateHeading"), q("UPDATE ORVELL"));
    m.set_update_title(q("Orvell 2.1 is ready"));
    m.set_update_busy(true);
    EXPECT_EQ(text("UpdateStatus"), q("Orvell 2.1 is ready"));
    m.set_update_actions({q("Checking the signature"), q("Unpacking")});
    EXPECT_EQ(text("UpdateStatus"), q("Unpacking"));
    m.set_update_version_note(q("You run Orvell 2.0."));
    EXPECT_EQ(text("UpdateMessage"), q("You run Orvell 2.0."));
    m.set_update_message(q("The package's signature does not match."));
    EXPECT_EQ(text("UpdateMessage"), q("The package's signature does not match."));
}

}  // namespace
