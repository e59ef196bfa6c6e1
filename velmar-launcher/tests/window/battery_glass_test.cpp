// The battery on a reMarkable 2's glass: the testbed's power supply read
// as the session reads it every turn of its slow step, its charge and
// status changed through umockdev's files, the battery panel opened by a
// recorded tap on the status bar's battery, and the glass read back as PNG
// and by tesseract: the percentage, the panel's words, and the bolt that
// shows on "Charging".
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "device_screen.h"
#include "loop.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using session_test::DeviceScreen;
using namespace std::chrono_literals;

std::string ocr(const fs::path& png) {
    std::string out;
    if (FILE* p = ::popen(
            (std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout --psm 11 2>/dev/null").c_str(),
            "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '%') out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// umockdev keeps a device's attributes as plain files under its root.
void set_attribute(DeviceScreen& screen, const char* name, const std::string& value) {
    const fs::path file =
        fs::path(screen.testbed().root()) / "sys/devices/platform/orvell-testbed/power_supply/max77818_battery" / name;
    std::ofstream(file, std::ios::trunc) << value << "\n";
}

TEST(BatteryOnTheGlass, ThePowerSupplysChargeAndStatusReachTheBarAndThePanel) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    w.set_current_page(QStringLiteral("home"));
    w.set_show_battery_percentage(true);

    const auto grey = [&] { return screen->owner().grey(); };
    const double s = 1404.0 / 1264.0;
    auto at = [&](const std::vector<std::uint8_t>& g, double x, double y) {
        return g[static_cast<std::size_t>(y * s) * 1404 + static_cast<std::size_t>(x * s)];
    };
    // The status bar's battery glyph is 70 square at (938, 45) with the
    // percentage as without it; a point of its bolt, right of a low charge.
    const double bolt_x = 938 + 11.5 * 70 / 24, bolt_y = 45 + 12 * 70 / 24;

    // As the device comes: 76 % on battery, the report from its charge and
    // current.
    velmar_launcher::slate_session::show_battery(w, "/sys/class/power_supply");
    EXPECT_EQ(w.model()->get_battery_percent(), 76);
    ASSERT_TRUE(screen->draw(true));
    ASSERT_TRUE(screen->touch({{{837 + 92, 80}}}));  // the battery button, 184 wide from 837
    ASSERT_TRUE(screen->pump_until([&] { return w.get_open_panel() == QStringLiteral("batt"); }, 10s))
        << "the tap on the battery did not open its panel";
    ASSERT_TRUE(screen->draw(true));
    const fs::path first = dir.path / "discharging.png";
    ASSERT_TRUE(screen->owner().write_png(first));
    std::string read = letters(ocr(first));
    for (const char* words : {"76%", "Battery", "On battery", "about 6 hours remaining", "Power settings"}) {
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass at " << first;
    }
    // On battery: the fill reaches past the bolt's place (76 %), the bar
    // beyond it is empty.
    EXPECT_LT(at(grey(), bolt_x, bolt_y), 64);
    EXPECT_GT(at(grey(), 938 + 16.5 * 70 / 24.0, bolt_y), 192);

    // Plugged in at 20 %: the kernel's words change, the session reads them.
    set_attribute(*screen, "capacity", "20");
    set_attribute(*screen, "status", "Charging");
    velmar_launcher::slate_session::show_battery(w, "/sys/class/power_supply");
    ASSERT_TRUE(screen->draw(true));
    const fs::path second = dir.path / "charging.png";
    ASSERT_TRUE(screen->owner().write_png(second));
    read = letters(ocr(second));
    for (const char* words : {"20%", "Charging", "Connected to power"}) {
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass at " << second;
    }
    EXPECT_EQ(read.find(letters("remaining")), std::string::npos);
    EXPECT_LT(at(grey(), bolt_x, bolt_y), 64) << "the bolt is not on the glass at " << second;

    // Full: the bar fills whatever the charge says.
    set_attribute(*screen, "capacity", "98");
    set_attribute(*screen, "status", "Full");
    velmar_launcher::slate_session::show_battery(w, "/sys/class/power_supply");
    ASSERT_TRUE(screen->draw(true));
    const fs::path third = dir.path / "full.png";
    ASSERT_TRUE(screen->owner().write_png(third));
    read = letters(ocr(third));
    for (const char* words : {"98%", "Fully charged", "Ready to unplug"}) {
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass at " << third;
    }
    // The bolt over the full bar is cut out of it; the bar beside it ink.
    const auto g = grey();
    EXPECT_GT(at(g, bolt_x, bolt_y), 192);
    EXPECT_LT(at(g, 938 + 16 * 70 / 24.0, bolt_y), 64);
}

}  // namespace
