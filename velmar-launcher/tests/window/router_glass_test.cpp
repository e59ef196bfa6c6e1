// The page router on a reMarkable 2's glass: the window attached to the
// in-memory display owner as the panel's client, touched with recorded
// fingers and read back as PNG and by tesseract: the setup's buttons
// swapped for the navigation bar when the setup ends, Back during the setup
// stepping it back, the lock screen with no chrome, a quick panel over a
// page, and a pandoc-made book with a Cyrillic title over the library.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_screen.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/library.h"

// After the platform's headers, which name a member `slots`.
#include <QImage>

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

// Letters and digits only, ASCII lower case: what OCR reads of punctuation
// and blanks varies, the words do not.
std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x80)
            out += static_cast<char>(c);
        else if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// One thread a reading: tesseract otherwise starts one a core, and a loaded
// machine running the suite in parallel drowns in them.
std::string read_glass(DeviceScreen& screen, const fs::path& png, const char* lang = "eng") {
    if (!screen.owner().write_png(png)) return {};
    return letters(run_out(std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout -l " + lang +
                           " --psm 11 2>/dev/null"));
}

// One line of words inside a window rectangle of the glass (a button's
// label inside its frame), read white on black as readily as black on white.
std::string read_line(DeviceScreen& screen, const fs::path& png, double x, double y, double w, double h) {
    QImage glass;
    if (!screen.owner().write_png(png) || !glass.load(QString::fromStdString(png.string()))) return {};
    QImage part = glass
                      .copy(static_cast<int>(x * kScale), static_cast<int>(y * kScale), static_cast<int>(w * kScale),
                            static_cast<int>(h * kScale))
                      .convertToFormat(QImage::Format_Grayscale8);
    long sum = 0;
    for (int py = 0; py < part.height(); ++py) {
        for (int px = 0; px < part.width(); ++px) sum += qGray(part.pixel(px, py));
    }
    if (sum < 128L * part.width() * part.height()) part.invertPixels();
    const fs::path cut = png.parent_path() / ("line-" + png.filename().string());
    if (!part.save(QString::fromStdString(cut.string()))) return {};
    return letters(
        run_out(std::string(orvell_testing::kTesseract) + " " + cut.string() + " stdout --psm 7 2>/dev/null"));
}

// Whether a window rectangle holds no ink on the glass.
bool blank(DeviceScreen& screen, double x, double y, double w, double h) {
    const auto grey = screen.owner().grey();
    for (int py = static_cast<int>(y * kScale); py < static_cast<int>((y + h) * kScale); ++py) {
        for (int px = static_cast<int>(x * kScale); px < static_cast<int>((x + w) * kScale); ++px) {
            if (grey[static_cast<std::size_t>(py) * 1404 + static_cast<std::size_t>(px)] < 128) return false;
        }
    }
    return true;
}

#define OPEN_OR_SKIP(screen, dir)                                          \
    std::string why;                                                       \
    auto screen = DeviceScreen::open((dir).path, "remarkable2", &why);     \
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why; \
    ASSERT_TRUE(screen) << why

TEST(RouterOnTheGlass, TheSetupsButtonsGiveWayToTheNavigationBarAndBackStepsTheSetupBack) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    OPEN_OR_SKIP(screen, dir);
    auto& w = screen->window();
    int stepped_back = 0, went_on = 0;
    w.on_setup_back([&] { ++stepped_back; });
    w.on_setup_next([&] { ++went_on; });
    w.set_setup_skip_label(QStringLiteral("Skip"));
    w.set_setup_next_label(QStringLiteral("Continue"));
    w.set_setup_step(2);
    w.set_current_page(QStringLiteral("wifi"));
    ASSERT_TRUE(screen->draw(true));
    EXPECT_EQ(read_line(*screen, dir.path / "skip.png", 80, 1577, 516, 80), "skip");
    EXPECT_EQ(read_line(*screen, dir.path / "continue.png", 668, 1577, 516, 80), "continue");
    std::string read = read_glass(*screen, dir.path / "setup.png");
    EXPECT_NE(read.find("wifi"), std::string::npos) << read;
    EXPECT_EQ(read.find("mylibrary"), std::string::npos) << read;

    // The Wi-Fi page's back chevron, tapped on the glass: the setup steps
    // back and the page stays.
    ASSERT_TRUE(screen->touch({{QPointF(91, 203)}})) << screen->testbed().error();
    EXPECT_TRUE(screen->pump_until([&] { return stepped_back > 0; }, 5s));
    EXPECT_EQ(stepped_back, 1);
    EXPECT_EQ(went_on, 0);
    EXPECT_EQ(w.get_current_page(), QStringLiteral("wifi"));

    // The setup ends: the navigation bar in the buttons' place.
    w.set_setup_step(-1);
    w.set_current_page(QStringLiteral("home"));
    ASSERT_TRUE(screen->draw(true));
    read = read_glass(*screen, dir.path / "home.png");
    for (const char* words : {"Home", "My Library", "My Apps", "Settings"}) {
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;
    }
    EXPECT_EQ(read.find("continue"), std::string::npos) << read;
}

TEST(RouterOnTheGlass, TheLockScreenStandsAloneAndAPanelLiesOverAPage) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    OPEN_OR_SKIP(screen, dir);
    auto& w = screen->window();
    w.set_pin_title(QStringLiteral("Enter your PIN"));
    w.set_pin_message(QStringLiteral("Enter your current PIN."));
    w.set_open_panel(QStringLiteral("batt"));
    w.set_current_page(QStringLiteral("lock"));
    ASSERT_TRUE(screen->draw(true));
    const std::string read = read_glass(*screen, dir.path / "lock.png");
    EXPECT_NE(read.find("enteryourpin"), std::string::npos) << read;
    EXPECT_NE(read.find("enteryourcurrentpin"), std::string::npos) << read;
    EXPECT_EQ(read_line(*screen, dir.path / "delete.png", 800, 1105, 264, 120), "delete");
    // The blank key draws nothing.
    EXPECT_TRUE(blank(*screen, 182, 1090, 300, 150));
    // No status bar over it, no navigation bar under it, no panel.
    EXPECT_TRUE(blank(*screen, 0, 0, 1264, 300));
    EXPECT_TRUE(blank(*screen, 0, 1540, 1264, 140));
    EXPECT_EQ(read.find("mylibrary"), std::string::npos) << read;

    // Off the lock, the battery panel the key still names lies over the
    // settings page.
    w.set_current_page(QStringLiteral("settings"));
    ASSERT_TRUE(screen->draw(true));
    const std::string over = read_glass(*screen, dir.path / "panel.png");
    EXPECT_NE(over.find("battery"), std::string::npos) << over;
    EXPECT_EQ(read_line(*screen, dir.path / "power.png", 360, 496, 800, 64), "powersettings");
    EXPECT_NE(over.find("softwareupdate"), std::string::npos) << over;
}

TEST(RouterOnTheGlass, ACyrillicTitleOverTheLibraryIsReadable) {
    if (!orvell_testing::have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    if (run_out("tesseract --list-langs 2>/dev/null").find("rus") == std::string::npos) {
        GTEST_SKIP() << "tesseract's Russian data (tesseract-ocr-rus) is not installed";
    }
    orvell_testing::TempDir dir;
    const fs::path text = dir.path / "book.md";
    std::ofstream(text) << "# Глава первая\n\nВсе счастливые семьи похожи друг на друга.\n";
    const fs::path epub = dir.path / "book.epub";
    // pandoc reads its arguments in the locale's encoding: a machine with
    // none set (the C locale) would turn the title into replacement marks.
    ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 pandoc -o " + epub.string() +
                           " --metadata title='Война и мир' --metadata "
                           "author='Лев Толстой' " +
                           text.string() + " 2>/dev/null")
                              .c_str()),
              0);
    const auto book = velmar_launcher::library::book_from_path(epub);
    ASSERT_EQ(book.title, "Война и мир");
    OPEN_OR_SKIP(screen, dir);
    auto& w = screen->window();
    w.set_current_page(QStringLiteral("library"));
    w.set_details_title(QString::fromStdString(book.title));
    w.set_details_author(QString::fromStdString(book.author));
    ASSERT_TRUE(screen->draw(true));
    const std::string read = read_glass(*screen, dir.path / "details.png", "rus");
    for (const char* word : {"Война", "мир", "Толстой"}) {
        EXPECT_NE(read.find(word), std::string::npos) << word << " is not on the glass: " << read;
    }
}

}  // namespace
