// The Bluetooth page in the session window, driven by a scripted back end
// (the test sets the window's Bluetooth properties and answers nothing):
// the lists' places and paging, the dividers, the scan feedback, the
// switch tied to the window, the device sheet at its two heights and its
// volume, the spinner's two spoke sets; and every road to the page hidden
// while the device has no Bluetooth.
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;
using velmar_launcher::ui::DeviceRow;

QString q(const char* s) { return QString::fromUtf8(s); }

void settle(SessionScreen& screen) {
    screen.process();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<DeviceRow> devices(int n) {
    std::vector<DeviceRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back(DeviceRow{QString("Device %1").arg(i), QString(), false, 2, false});
    return rows;
}

double scene_y(SessionScreen& screen, const char* name) {
    QQuickItem* item = screen.item(name);
    return item ? item->mapToScene(QPointF(0, 0)).y() : -1;
}

TEST(BluetoothPage, AsTheSessionLeavesItNothingButTheOptionsAndLinks) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_product_name(q("Orvell"));
    w.set_current_page(q("bluetooth"));
    settle(screen);
    ASSERT_TRUE(screen.exists("BluetoothPage"));
    EXPECT_EQ(screen.item("BluetoothNameRow")->property("title").toString(), q("Bluetooth name: Orvell"));
    w.set_product_name(q(""));
    EXPECT_EQ(screen.item("BluetoothNameRow")->property("title").toString(), q("Bluetooth name: Kobo Libra 2"));
    EXPECT_EQ(screen.item("BluetoothIdleRow")->property("value").toString(), q("10 minutes"));
    EXPECT_FALSE(screen.item("PairedHeading")->isVisible());
    EXPECT_EQ(screen.item("AvailableHeading")->property("text").toString(), q("Devices"));
    EXPECT_EQ(scene_y(screen, "AvailableHeading"), 774);
    for (const char* absent : {"BluetoothPager", "ScanSpinner", "FootSpinner", "ScanLink", "BluetoothDeviceSheet"})
        EXPECT_FALSE(screen.exists(absent)) << absent;

    // The switch is the window's: a tap asks for the flipped state, which
    // the window then holds (ticked, "Scan again"), and the window's value
    // shows on the page.
    int switches = 0, scans = 0;
    w.on_bluetooth_switch_tapped([&](bool on) {
        ++switches;
        EXPECT_TRUE(on);
    });
    w.on_bluetooth_scan_tapped([&] { ++scans; });
    screen.tap(300, 440);
    settle(screen);
    EXPECT_TRUE(screen.model().get_bluetooth_on());
    EXPECT_EQ(switches, 1);
    ASSERT_TRUE(screen.exists("ScanLink"));
    EXPECT_EQ(screen.item("ScanLink")->property("text").toString(), q("Scan again"));
    screen.tap(200, 1500);
    EXPECT_EQ(scans, 1);
    screen.model().set_bluetooth_on(false);
    settle(screen);
    EXPECT_FALSE(screen.exists("ScanLink"));
}

TEST(BluetoothPage, ListsStandByThePairedRowsAndPageByWholeRows) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_current_page(q("bluetooth"));
    std::vector<int> paired_taps, found_taps;
    w.on_bluetooth_paired_tapped([&](int i) { paired_taps.push_back(i); });
    w.on_bluetooth_available_tapped([&](int i) { found_taps.push_back(i); });

    // One paired device: the second heading at 1010, two rows a page.
    m.set_bluetooth_devices(devices(1));
    m.set_bluetooth_available_devices(devices(5));
    settle(screen);
    EXPECT_TRUE(screen.item("PairedHeading")->isVisible());
    EXPECT_EQ(scene_y(screen, "PairedRow0"), 846);
    EXPECT_EQ(scene_y(screen, "AvailableHeading"), 1010);
    EXPECT_EQ(screen.item("AvailableHeading")->property("text").toString(), q("Available Devices"));
    EXPECT_EQ(m.get_bluetooth_available_rows_per_page(), 2);
    EXPECT_EQ(m.get_bluetooth_list_page_count(), 3);
    ASSERT_TRUE(screen.exists("BluetoothPager"));
    EXPECT_EQ(scene_y(screen, "AvailableRow0"), 1082);
    EXPECT_EQ(scene_y(screen, "AvailableRow1"), 1222);
    EXPECT_EQ(screen.item("AvailableRow0")->width(), 1079);
    EXPECT_EQ(screen.item("PairedRow0")->width(), 1136);
    EXPECT_FALSE(screen.item("AvailableRow2")->isVisible());
    // The last place of a page and the list's last row have no rule.
    EXPECT_TRUE(screen.item("AvailableRow0")->property("divider").toBool());
    EXPECT_FALSE(screen.item("AvailableRow1")->property("divider").toBool());
    EXPECT_FALSE(screen.item("AvailableRow4")->property("divider").toBool());
    EXPECT_TRUE(screen.item("PairedRow0")->property("divider").toBool());
    screen.tap(400, 1222 + 70);
    screen.tap(400, 846 + 70);
    EXPECT_EQ(found_taps, (std::vector<int>{1}));
    EXPECT_EQ(paired_taps, (std::vector<int>{0}));

    // The pager asks for a page; the window holds it and the list turns.
    QSignalSpy pages(&m, &velmar_launcher::ui::WindowModel::bluetooth_list_page_changed);
    QMetaObject::invokeMethod(screen.item("BluetoothPager"), "paged", Q_ARG(int, 1));
    settle(screen);
    EXPECT_EQ(m.get_bluetooth_list_page(), 1);
    EXPECT_EQ(pages.count(), 1);
    EXPECT_TRUE(screen.item("AvailableRow2")->property("divider").toBool());
    EXPECT_FALSE(screen.item("AvailableRow3")->property("divider").toBool());

    // A request past the last page shows the last; row 4 alone at the top.
    m.set_bluetooth_list_page(9);
    settle(screen);
    EXPECT_TRUE(screen.item("AvailableRow4")->isVisible());
    EXPECT_EQ(scene_y(screen, "AvailableRow4"), 1082);
    EXPECT_FALSE(screen.item("AvailableRow3")->isVisible());
    screen.tap(400, 1082 + 70);
    EXPECT_EQ(found_taps, (std::vector<int>{1, 4}));

    // The paired list is not paged; a message takes room from the lower one.
    m.set_bluetooth_devices(devices(2));
    settle(screen);
    EXPECT_EQ(scene_y(screen, "PairedRow1"), 986);
    EXPECT_EQ(m.get_bluetooth_available_rows_per_page(), 1);
    m.set_bluetooth_devices(devices(0));
    m.set_bluetooth_message(q("Pairing failed."));
    settle(screen);
    EXPECT_EQ(m.get_bluetooth_available_rows_per_page(), 3);
    QQuickItem* note = screen.item("BluetoothNote");
    EXPECT_EQ(note->y() + note->height(), 1425);
}

TEST(BluetoothPage, ScanningShowsItsBlockUntilTheFirstDeviceAndTheSpokesTurn) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_current_page(q("bluetooth"));
    screen.model().set_bluetooth_on(true);
    int scans = 0;
    w.on_bluetooth_scan_tapped([&] { ++scans; });
    m.set_bluetooth_list_visible(true);
    settle(screen);
    for (const char* shown : {"ScanSpinner", "ScanningText", "PairingHint", "FootSpinner"})
        EXPECT_TRUE(screen.exists(shown)) << shown;
    EXPECT_EQ(screen.item("ScanLink")->property("text").toString(), q("Scanning..."));
    screen.tap(200, 1500);
    EXPECT_EQ(scans, 0);
    const QString spokes = screen.item("ScanSpinner")->property("path").toString();
    m.set_bluetooth_list_index(1);
    const QString turned = screen.item("ScanSpinner")->property("path").toString();
    EXPECT_NE(spokes, turned);
    m.set_bluetooth_list_index(7);
    EXPECT_EQ(screen.item("ScanSpinner")->property("path").toString(), turned);
    // The first spoke of the hours set runs along the x axis.
    EXPECT_TRUE(spokes.startsWith(q("M 18.200 12.000 L 22.400 12.000")));

    m.set_bluetooth_available_devices(devices(1));
    settle(screen);
    EXPECT_FALSE(screen.exists("ScanSpinner"));
    EXPECT_FALSE(screen.exists("PairingHint"));
    EXPECT_TRUE(screen.exists("FootSpinner"));
    EXPECT_EQ(screen.item("AvailableHeading")->property("text").toString(), q("Available Devices"));
}

TEST(BluetoothPage, TheDeviceSheetAtItsTwoHeightsWithItsVolume) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_current_page(q("bluetooth"));
    int connects = 0, forgets = 0, dismissals = 0;
    std::vector<int> volumes;
    w.on_bluetooth_connect_tapped([&] { ++connects; });
    w.on_bluetooth_forget_tapped([&] { ++forgets; });
    w.on_bluetooth_device_sheet_event([&] { ++dismissals; });
    w.on_bluetooth_volume_changed([&](int p) { volumes.push_back(p); });
    m.set_bluetooth_sheet_text(q("Page turner"));
    m.set_bluetooth_device_sheet_open(true);
    settle(screen);
    ASSERT_TRUE(screen.exists("DevicePanel"));
    QQuickItem* panel = screen.item("DevicePanel");
    EXPECT_EQ(QRectF(panel->x(), panel->y(), panel->width(), panel->height()), QRectF(192, 560, 880, 440));
    EXPECT_EQ(screen.item("ConnectButton")->y(), 140);
    EXPECT_FALSE(screen.exists("VolumeValue"));
    screen.tap(632, 560 + 140 + 60);
    screen.tap(632, 560 + 284 + 60);
    screen.tap(632, 560 + 100);  // the panel between its controls
    screen.tap(100, 300);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(forgets, 1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(screen.exists("DevicePanel"));

    m.set_bluetooth_sheet_flag(true);
    settle(screen);
    EXPECT_EQ(panel->height(), 600);
    EXPECT_EQ(screen.item("ConnectButton")->y(), 300);
    EXPECT_EQ(screen.item("ForgetButton")->y(), 444);
    for (auto [volume, text] : {std::pair{0.0f, "0%"}, {1.0f, "100%"}, {0.125f, "13%"}}) {
        m.set_bluetooth_list_offset(volume);
        EXPECT_EQ(screen.item("VolumeValue")->property("text").toString(), q(text)) << volume;
    }
    QMetaObject::invokeMethod(screen.item("VolumeSlider"), "changed", Q_ARG(double, 0.125));
    EXPECT_EQ(volumes, (std::vector<int>{13}));

    // The help sheet: taps on it stay there, one outside asks to close it.
    int help_closed = 0;
    w.on_bluetooth_help_closed([&] { ++help_closed; });
    m.set_bluetooth_device_sheet_open(false);
    m.set_bluetooth_help_open(true);
    settle(screen);
    ASSERT_TRUE(screen.exists("HelpPanel"));
    screen.tap(632, 900);
    EXPECT_EQ(help_closed, 0);
    screen.tap(632, 1300);
    EXPECT_EQ(help_closed, 1);
}

TEST(BluetoothPage, NoRoadLeadsThereWithoutBluetooth) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_has_bluetooth(false);
    w.set_current_page(q("settings"));
    settle(screen);
    EXPECT_FALSE(screen.exists("SettingsEntry:bluetooth"));
    w.set_current_page(q("home"));
    settle(screen);
    QQuickItem* button = screen.item("StatusButton:bt");
    EXPECT_TRUE(button == nullptr || !button->isVisible() || !button->isEnabled());
}

}  // namespace
