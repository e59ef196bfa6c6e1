// The power page on a reMarkable 2's glass: the window attached to the
// in-memory display owner, touched with recorded fingers and read back by
// tesseract: opened from the settings index by a recorded tap, a timer
// picked in its list reaching the window, a stored timer off the list shown
// with no check mark in the opened list.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_screen.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

#include <QImage>
#include <QStringList>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using session_test::DeviceScreen;

constexpr double kScale = 1404.0 / 1264.0;

std::string run_out(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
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
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string read_glass(DeviceScreen& screen, const fs::path& png) {
    if (!screen.owner().write_png(png)) return {};
    return letters(
        run_out(std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout --psm 11 2>/dev/null"));
}

// One line of words inside a window rectangle (a button's label inside
// its frame).
std::string read_line(DeviceScreen& screen, const fs::path& png, double x, double y, double w, double h) {
    QImage glass;
    if (!screen.owner().write_png(png) || !glass.load(QString::fromStdString(png.string()))) return {};
    const QImage part = glass.copy(static_cast<int>(x * kScale), static_cast<int>(y * kScale),
                                   static_cast<int>(w * kScale), static_cast<int>(h * kScale));
    const fs::path cut = png.parent_path() / ("line-" + png.filename().string());
    if (!part.save(QString::fromStdString(cut.string()))) return {};
    return letters(
        run_out(std::string(orvell_testing::kTesseract) + " " + cut.string() + " stdout --psm 7 2>/dev/null"));
}

bool blank(DeviceScreen& screen, double x, double y, double w, double h) {
    const auto grey = screen.owner().grey();
    for (int py = static_cast<int>(y * kScale); py < static_cast<int>((y + h) * kScale); ++py) {
        for (int px = static_cast<int>(x * kScale); px < static_cast<int>((x + w) * kScale); ++px) {
            if (grey[static_cast<std::size_t>(py) * 1404 + static_cast<std::size_t>(px)] < 128) return false;
        }
    }
    return true;
}

TEST(PowerOnTheGlass, OpenedFromTheIndexAStoredTimerShowsAndAPickReachesTheWindow) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    w.set_has_bluetooth(false);
    w.set_has_frontlight(false);
    w.set_sleep_after_choices(QStringList{QStringLiteral("5 minutes"), QStringLiteral("10 minutes"),
                                          QStringLiteral("15 minutes"), QStringLiteral("30 minutes"),
                                          QStringLiteral("1 hour"), QStringLiteral("Never")});
    w.set_sleep_after_text(QStringLiteral("45 minutes"));
    w.set_sleep_after_index(-1);
    w.set_battery_percent(87);
    std::vector<QString> chosen;
    w.on_sleep_after_chosen([&](QString c) { chosen.push_back(c); });
    w.set_current_page(QStringLiteral("settings"));
    ASSERT_TRUE(screen->draw(true));

    // One recording (a testbed replays one a node): "Power and sleep", the
    // seventh entry without Bluetooth, cloud and front light; the sleep
    // timer's row; "15 minutes" in its list.
    ASSERT_TRUE(
        screen->touch({{QPointF(632, 290 + 6 * 104 + 52)}, {QPointF(300, 750)}, {QPointF(1000, 762 + 2 * 94 + 47)}}))
        << screen->testbed().error();
    ASSERT_TRUE(screen->pump_until([&] { return !chosen.empty(); }, 10s))
        << "the page is " << w.get_current_page().toStdString();
    EXPECT_EQ(w.get_current_page(), QStringLiteral("power"));
    EXPECT_EQ(chosen, (std::vector<QString>{QStringLiteral("15 minutes")}));
    EXPECT_EQ(w.model()->get_power_open_choice(), QString());

    // No session answers here: the stored 45 minutes stays.
    ASSERT_TRUE(screen->draw(true));
    std::string read = read_glass(*screen, dir.path / "power.png");
    for (const char* words : {"Power and sleep", "Page 1 of 2", "Automatically sleep after", "45 minutes", "87%",
                              "Show battery percentage"})
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;
    EXPECT_EQ(read.find("never"), std::string::npos) << read;
    const double button = (1136 - 64) / 3.0;
    EXPECT_EQ(read_line(*screen, dir.path / "sleep.png", 64 + 6, 1038 + 6, button - 12, 84), "sleep");
    EXPECT_EQ(read_line(*screen, dir.path / "restart.png", 64 + button + 32 + 6, 1038 + 6, button - 12, 84), "restart");
    EXPECT_EQ(read_line(*screen, dir.path / "off.png", 64 + 2 * (button + 32) + 6, 1038 + 6, button - 12, 84),
              "poweroff");

    // The list open again (the window's open list is the page's): no entry
    // carries the check mark, 45 minutes is none of them.
    w.set_power_open_choice(QStringLiteral("sleep"));
    ASSERT_TRUE(screen->draw(true));
    read = read_glass(*screen, dir.path / "list.png");
    for (const char* words : {"5 minutes", "15 minutes", "1 hour", "Never"})
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(blank(*screen, 810 + 14, 762 + 94 * i + 28, 36, 38)) << i;
}

}  // namespace
