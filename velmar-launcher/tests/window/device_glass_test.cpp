// The session window on a reMarkable 2 testbed, attached to the in-memory
// display owner as the panel's client: what reaches the glass, read back as
// a PNG and by OCR, and recorded fingers that reach the window through the
// panel's scale and the device's mirroring.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_screen.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/library.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using session_test::DeviceScreen;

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

std::string words(const std::string& text) {
    std::string out;
    bool space = true;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            if (!space) out += ' ';
            space = true;
        } else {
            out += c;
            space = false;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The ink of each line of text on the glass: its rows and columns.
struct Line {
    int top, bottom, left, right;
};
std::vector<Line> ink_lines(const std::vector<std::uint8_t>& grey, int width, int height) {
    std::vector<Line> lines;
    bool in_line = false;
    Line cur{};
    for (int y = 0; y < height; ++y) {
        int left = width, right = -1;
        for (int x = 0; x < width; ++x) {
            if (grey[static_cast<std::size_t>(y) * width + x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right >= 0) {
            if (!in_line) cur = Line{y, y, left, right};
            cur.bottom = y;
            cur.left = std::min(cur.left, left);
            cur.right = std::max(cur.right, right);
            in_line = true;
        } else if (in_line) {
            lines.push_back(cur);
            in_line = false;
        }
    }
    if (in_line) lines.push_back(cur);
    return lines;
}

TEST(SessionOnTheGlass, TheHandOverScreenShowsARealBooksTitleCentred) {
    const fs::path book = "/usr/share/calibre/quick_start/eng.epub";
    if (!fs::exists(book)) GTEST_SKIP() << "calibre's quick start guide is needed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;

    const std::string title = velmar_launcher::library::book_from_path(book).title;
    ASSERT_FALSE(title.empty());
    auto& w = screen->window();
    // As the session orders it: the words, then the page.
    w.set_handover_text(QStringLiteral("Opening ") + QString::fromStdString(title));
    w.set_current_page(QStringLiteral("handover"));
    ASSERT_TRUE(screen->draw(true));
    const fs::path png = dir.path / "glass.png";
    ASSERT_TRUE(screen->owner().write_png(png));

    const std::string read =
        words(run_out(std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout 2>/dev/null"));
    EXPECT_EQ(read, words("Opening " + title)) << "the glass is at " << png;

    // Each line centred on the panel's middle (632 logical is 702 on the
    // panel), inside the 1136 wide text box; the block in the middle of the
    // 1680 rows (933 on the panel).
    const auto grey = screen->owner().grey();
    const auto lines = ink_lines(grey, 1404, 1872);
    ASSERT_FALSE(lines.empty());
    const double scale = 1404.0 / 1264.0;
    for (const Line& l : lines) {
        EXPECT_NEAR((l.left + l.right) / 2.0, 702.0, 6.0) << l.left << ".." << l.right;
        EXPECT_GE(l.left, 64 * scale);
        EXPECT_LE(l.right, (64 + 1136) * scale);
    }
    EXPECT_NEAR((lines.front().top + lines.back().bottom) / 2.0, 840 * scale, 25.0);
}

TEST(SessionOnTheGlass, ARecordedTapReachesTheWindowThroughTheScaleAndTheMirroring) {
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    w.set_search_return_page(QStringLiteral("settings"));
    w.set_current_page(QStringLiteral("search"));
    ASSERT_TRUE(screen->draw(true));
    // The search page's back control, at the far end of its zone.
    ASSERT_TRUE(screen->play("touch", "session-back-rm2")) << screen->testbed().error();
    EXPECT_TRUE(screen->pump_until([&] { return w.get_current_page() == QStringLiteral("settings"); }, 5s))
        << "the page is " << w.get_current_page().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
