// The Wi-Fi sharing page's record as the feature shows it: under the
// window's rows, and the address's QR code as a picture beside them.
#include "features/sharing/sharing.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "screen.h"
#include "window/window_handle.h"
#include "window/window_model.h"

namespace {

namespace fs = velmar_launcher::features::sharing;
namespace ui = velmar_launcher::ui;

class Handle : public ui::MainWindowBase {
public:
    explicit Handle(ui::WindowModel* m) : ui::MainWindowBase(m) {}
};

TEST(SharingFeature, TheRecordUnderTheWindowsRowsAndTheQrCodeAsAPicture) {
    fs::Record r;
    r.sharing_running = true;
    r.sharing_address = "http://192.168.1.20:8080";
    r.sharing_notes = {"Open this address on your computer."};
    r.calibre_status = "Connected to calibre.";
    r.sharing_wifi_action = "Open";
    r.calibre_running = true;
    fs::View v;
    fs::show(r, v);
    ui::WindowModel m;
    Handle h(&m);
    v.apply(h);
    EXPECT_TRUE(m.get_share_running());
    EXPECT_EQ(m.get_share_address(), QStringLiteral("http://192.168.1.20:8080"));
    EXPECT_EQ(m.get_sharing_notes(), QStringList{QStringLiteral("Open this address on your computer.")});
    EXPECT_EQ(m.get_calibre_status(), QStringLiteral("Connected to calibre."));
    EXPECT_EQ(m.get_share_wifi_action(), QStringLiteral("Open"));
    EXPECT_TRUE(m.get_calibre_running());

    const QImage qr = fs::code_picture({2, 1, {0, 0, 0, 255, 255, 255}});
    ASSERT_EQ(qr.size(), QSize(2, 1));
    EXPECT_EQ(qGray(qr.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(qr.pixel(1, 0)), 255);
    // A code that could not be drawn (its bytes short) is no picture.
    EXPECT_TRUE(fs::code_picture({4, 4, {0, 0, 0}}).isNull());
    EXPECT_TRUE(fs::code_picture({}).isNull());
}

// The code follows the running share's address: shown with its picture while
// the share runs, hidden once it stops, the last picture left in place.
TEST(SharingFeature, TheCodeFollowsTheAddressOfTheRunningShare) {
    session_test::SessionScreen screen;
    const auto& w = screen.window();
    orvell_testing::TempDir root;
    auto feature = fs::Feature::wire(w, root.path);
    const velmar_launcher::features::Navigation away{};
    const auto status = [&](const char* lines) {
        auto& share = feature->state().share;
        share.set_pending(velmar_launcher::HelperRequest::Status);
        share.on_helper_finished(true, lines, "");
        feature->poll(away, true);
    };
    EXPECT_FALSE(screen.model().get_share_qr_shown());
    EXPECT_TRUE(screen.model().get_share_qr_code().isNull());

    status("server\trunning\nwifi\tup\nurl\thttp://192.168.1.20:8080/\n");
    EXPECT_TRUE(screen.model().get_share_qr_shown());
    const QImage code = screen.model().get_share_qr_code();
    EXPECT_EQ(code.width(), 396);  // 25 characters: version 2

    status("server\tstopped\nwifi\tup\n");
    EXPECT_FALSE(screen.model().get_share_qr_shown());
    EXPECT_EQ(screen.model().get_share_qr_code(), code);
}

}  // namespace
