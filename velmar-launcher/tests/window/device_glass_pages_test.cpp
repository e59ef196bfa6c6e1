// The device information page on a reMarkable 2's glass: the window
// attached to the in-memory display owner, the storage figures from the
// device module over a real folder, opened from the settings index and
// turned to its storage panel by recorded fingers, read back by tesseract.
// The device screen's input headers name a member `slots`: before Qt's.
#include "device_screen.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "features/device/device.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using session_test::DeviceScreen;

std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string read_glass(DeviceScreen& screen, const fs::path& png) {
    if (!screen.owner().write_png(png)) return {};
    std::string out;
    if (FILE* p = ::popen(
            (std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout --psm 11 2>/dev/null").c_str(),
            "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
    }
    return letters(out);
}

TEST(DevicePageOnTheGlass, OpenedFromTheIndexAndTurnedToItsStorage) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    w.set_has_bluetooth(false);
    w.set_has_frontlight(false);
    w.set_folders_on_card(false);
    // The page's feature as the session wires it, with no board profile
    // (no rotation sensor), its storage as the loop's slow step looks.
    const auto device = velmar_launcher::features::device::Feature::wire(w, dir.path, nullptr);
    device->show_storage(dir.path, 0);
    w.set_current_page(QStringLiteral("settings"));
    ASSERT_TRUE(screen->draw(true));

    // "Device information", the ninth entry without Bluetooth, cloud and
    // front light; then the footer's next control.
    ASSERT_TRUE(screen->touch({{QPointF(632, 290 + 8 * 104 + 52)}, {QPointF(1172, 1373)}}))
        << screen->testbed().error();
    ASSERT_TRUE(screen->pump_until([&] { return w.model()->get_device_page() == 1; }, 10s))
        << "the page is " << w.get_current_page().toStdString();
    EXPECT_EQ(w.get_current_page(), QStringLiteral("device"));
    ASSERT_TRUE(screen->draw(true));
    const std::string read = read_glass(*screen, dir.path / "device.png");
    const std::string used = w.model()->get_storage_used().toStdString();
    const std::string free = w.model()->get_storage_free().toStdString();
    for (const std::string& words :
         {std::string("Device information"), std::string("Screen orientation"), std::string("Portrait"),
          std::string("Storage used"), std::string("Free"), std::string("Page 2 of 3"), used, free})
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;
    // The bar: its left border dark, its inside filled as far as the
    // fraction says (the panel is 1404 wide, the window 1264).
    const auto grey = screen->owner().grey();
    const double scale = 1404.0 / 1264.0;
    const auto at = [&](double x, double y) {
        return grey[static_cast<std::size_t>(y * scale) * 1404 + static_cast<std::size_t>(x * scale)];
    };
    EXPECT_LT(at(65, 649), 128);
    const double fraction = w.model()->get_storage_used_fraction();
    if (fraction > 0.02) {
        EXPECT_LT(at(68 + 1128 * fraction / 2, 649), 128);
    }
    if (fraction < 0.98) {
        EXPECT_GT(at(68 + 1128 * (1 + fraction) / 2, 649), 128);
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
