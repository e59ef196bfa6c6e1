// The device, return, connect-to-computer and share pages in the session
// window through their hosts: the orientation word a pick keeps, the
// return row only while something answers it, the storage rows from the
// device module against df, the Wi-Fi share page's QR picture read back
// from the panel by zbarimg, and the hand-over screen's two colours.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "features/sharing/sharing.h"
#include "features/device/device.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "screen.h"
#include "window/theme.h"
#include "features/sharing/qr.h"
#include "velmar_launcher/share_switch.h"
#include "velmar_ui/device/sysfs.h"
#include "window_items.h"

namespace {

using session_test::q;
using session_test::SessionScreen;
using session_test::tap_item;

// The storage rows as the loop's slow step writes them, over the rows'
// defaults only (what the test set on the window stays).
void show_storage(const velmar_launcher::ui::MainWindow& w, const std::filesystem::path& books) {
    namespace dv = velmar_launcher::features::device;
    const dv::View untouched;
    dv::View view;
    dv::look_at_storage(view, books, 0);
    view.apply(w, &untouched);
}

bool has(SessionScreen& screen, std::string_view name) {
    screen.process();
    return screen.exists(name);
}

TEST(DeviceHost, APickedOrientationStaysForThePagesLifeEvenWhenTheHandlerTurnsItBack) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<bool> seen;
    // A handler that hears the new value and then refuses it.
    w.on_auto_rotate_toggled([&](bool on) {
        seen.push_back(on);
        w.set_auto_rotate(true);
    });
    w.set_has_rotation_sensor(true);
    w.set_auto_rotate(true);
    w.set_current_page(q("device"));
    w.set_device_page(1);
    screen.process();
    ASSERT_TRUE(screen.exists("OrientationChooserRow"));
    EXPECT_EQ(screen.item("OrientationChooserRow")->property("value").toString(), q("Auto rotate"));
    tap_item(screen, "OrientationChooserRow");
    ASSERT_TRUE(has(screen, "OrientationPopup"));
    screen.tap(1000, 452 + 94 + 47);  // "Portrait"
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_TRUE(w.get_auto_rotate());
    EXPECT_FALSE(has(screen, "OrientationPopup"));
    EXPECT_EQ(screen.item("OrientationChooserRow")->property("value").toString(), q("Portrait"));
    // Opened again, the page follows the window once more.
    w.set_current_page(q("settings"));
    w.set_current_page(q("device"));
    w.set_device_page(1);
    screen.process();
    EXPECT_EQ(screen.item("OrientationChooserRow")->property("value").toString(), q("Auto rotate"));
}

TEST(DeviceHost, TheGoBackRowShowsOnlyWhileTheSessionAnswersIt) {
    SessionScreen screen;
    auto& w = screen.window();
    int opened = 0;
    w.on_open_return([&] { ++opened; });
    w.set_folders_on_card(true);
    w.set_current_page(q("device"));
    w.set_device_page(2);
    EXPECT_FALSE(has(screen, "GoBackRow"));
    screen.tap(600, 1030);
    EXPECT_EQ(opened, 0);
    w.set_return_served(true);
    ASSERT_TRUE(has(screen, "GoBackRow"));
    tap_item(screen, "GoBackRow");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.get_current_page(), q("device"));
    // The return page's back goes to the device page.
    w.set_current_page(q("return"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("device"));
}

TEST(DeviceHost, TheStorageRowsAreTheBooksFolderAsDfSeesIt) {
    orvell_testing::TempDir dir;
    SessionScreen screen;
    auto& w = screen.window();
    w.set_storage_label(q("Storage used"));
    w.set_current_page(q("device"));
    w.set_device_page(1);
    // Other writers share the disk: look until df says the same just before
    // and just after the module's query.
    const std::string command = "df -B1 --output=used,avail " + orvell_testing::sh(dir.path.string()) + " | tail -1";
    std::optional<std::string> df;
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto before = orvell_testing::run(command);
        show_storage(w, dir.path);
        df = orvell_testing::run(command);
        ASSERT_TRUE(before && df);
        if (*before == *df) break;
    }
    screen.process();
    const QString used = screen.item("StorageUsedRow")->property("value").toString();
    const QString free = screen.item("StorageFreeRow")->property("value").toString();
    EXPECT_EQ(screen.item("StorageUsedRow")->property("title").toString(), q("Storage used"));
    unsigned long long df_used = 0, df_avail = 0;
    ASSERT_EQ(std::sscanf(df->c_str(), "%llu %llu", &df_used, &df_avail), 2) << *df;
    EXPECT_EQ(used.toStdString(), velmar_ui::sysfs::size_text(df_used));
    EXPECT_EQ(free.toStdString(), velmar_ui::sysfs::size_text(df_avail));
    // The bar's fill is used over total, 1128 wide when full.
    const double fill = screen.item("StorageFill")->width();
    EXPECT_NEAR(fill, 1128.0 * w.model()->get_storage_used_fraction(), 0.01);
    EXPECT_GT(fill, 0);
}

TEST(ShareHost, TheQrPictureOnThePanelReadsAsTheAddressShown) {
    if (!orvell_testing::have("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    SessionScreen screen;
    auto& w = screen.window();
    velmar_launcher::features::sharing::Record v;
    v.sharing_running = true;
    v.sharing_address = "http://192.168.1.20:8080";
    v.sharing_notes = {"Open that address in a browser on the same network and drag your books into the page."};
    auto picture = velmar_launcher::qr::qr_image(v.sharing_address);
    ASSERT_TRUE(picture);
    // As the sharing feature shows it.
    velmar_launcher::features::sharing::View view;
    velmar_launcher::features::sharing::show(v, view);
    view.share_qr_shown = true;
    view.apply(w);
    w.set_share_qr_code(velmar_launcher::features::sharing::code_picture(*picture));
    w.set_current_page(q("share"));
    screen.render();
    ASSERT_TRUE(screen.exists("ShareQrImage"));
    QQuickItem* qr = screen.item("ShareQrImage");
    EXPECT_EQ(qr->width(), picture->width);
    EXPECT_EQ(qr->x() + qr->width(), 1200);
    const QString shown = screen.item("AddressLine")->property("text").toString();
    EXPECT_EQ(shown.toStdString(), v.sharing_address);
    orvell_testing::TempDir dir;
    const auto png = dir / "share.png";
    ASSERT_TRUE(screen.write_png(png));
    auto out = orvell_testing::run("zbarimg --quiet --raw -Sdisable -Sqrcode.enable " +
                                   orvell_testing::sh(png.string()) + " 2>/dev/null");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, shown.toStdString() + "\n");
}

TEST(HandoverScreen, DarkModeSwapsTheGroundAndTheWordsTogether) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_handover_text(q("Opening Moby Dick"));
    w.set_current_page(q("handover"));
    // The panel band of the centred line, and how many of its pixels are
    // ink or ground in each mode.
    const auto count = [&](int grey) {
        screen.render();
        const QImage frame = screen.image().convertToFormat(QImage::Format_Grayscale8);
        int n = 0;
        const int top = static_cast<int>(800 * screen.scale()), bottom = static_cast<int>(880 * screen.scale());
        for (int y = top; y < bottom; ++y) {
            const uchar* line = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) n += line[x] == grey;
        }
        return n;
    };
    const int light_ink = count(0);
    const int light_ground = count(255);
    EXPECT_GT(light_ink, 500);
    velmar_launcher::ui::Theme::get(w).set_dark_mode(true);
    // Anti-aliased edges need not mirror exactly.
    EXPECT_NEAR(count(255), light_ink, light_ink / 10);
    EXPECT_NEAR(count(0), light_ground, light_ink / 10);
    EXPECT_EQ(screen.grey_at_window(20, 20), 0);
    velmar_launcher::ui::Theme::get(w).set_dark_mode(false);
    EXPECT_EQ(count(0), light_ink);
}

}  // namespace
