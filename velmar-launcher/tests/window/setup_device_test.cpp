// The date and time, time-zone, Wi-Fi, update and search pages on a
// reMarkable 2 testbed, the session window drawing to the in-memory display
// owner as the panel's client: each page from a set of the window's values
// read back from the glass (its words by tesseract, its rules and frames
// as pixels at their places), and recorded fingers on the Wi-Fi and zone
// pages reaching the window's callbacks.
// The device screen's input headers name a member `slots`: before Qt's.
#include "device_screen.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using session_test::DeviceScreen;
using velmar_launcher::ui::MainWindow;
using velmar_launcher::ui::NetworkRow;
using velmar_launcher::ui::ZoneRow;

constexpr double kScale = 1404.0 / 1264.0;

QString q(const char* s) { return QString::fromUtf8(s); }

// The glass's words inside a window box, one line of words.
std::string read_words(const fs::path& png, const QRectF& box, const fs::path& cut) {
    const QImage glass(QString::fromStdString(png.string()));
    const QRect r(static_cast<int>(box.x() * kScale), static_cast<int>(box.y() * kScale),
                  static_cast<int>(box.width() * kScale), static_cast<int>(box.height() * kScale));
    if (!glass.copy(r).save(QString::fromStdString(cut.string()))) return {};
    // One thread: tesseract's idle threads spin on a busy machine.
    const auto read = orvell_testing::run(std::string(orvell_testing::kTesseract) + " " +
                                          orvell_testing::sh(cut.string()) + " stdout 2>/dev/null");
    if (!read) return {};
    std::string out;
    bool space = true;
    for (char c : *read) {
        if (std::isspace(static_cast<unsigned char>(c))) {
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

// The darkest glass pixel over a window box.
int darkest(const std::vector<std::uint8_t>& grey, const QRectF& box) {
    int d = 255;
    for (int y = static_cast<int>(box.top() * kScale); y <= static_cast<int>(box.bottom() * kScale); ++y)
        for (int x = static_cast<int>(box.left() * kScale); x <= static_cast<int>(box.right() * kScale); ++x)
            d = std::min<int>(d, grey[static_cast<std::size_t>(y) * 1404 + static_cast<std::size_t>(x)]);
    return d;
}

struct Glass {
    const char* name;
    std::function<void(MainWindow&)> set;
    QRectF words_box;
    std::vector<std::string> words;  // each found in the box's words
    std::vector<QRectF> ink;         // boxes with ink in them
};

TEST(SetupPagesOnTheGlass, EachPageReadsBackWithItsWordsInTheirPlaces) {
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    const bool ocr = orvell_testing::have("tesseract");
    auto& w = screen->window();
    const Glass pages[] = {
        {"time",
         [](MainWindow& w) {
             w.set_clock_date_text(q("Friday, 18 December 2026"));
             w.set_clock_time_text(q("14:05"));
             w.set_current_page(q("time"));
         },
         QRectF(64, 280, 1136, 208),
         {"Date:", "Friday,", "December", "Time:", "14:05"},
         {QRectF(64 + 1006, 592 + 16, 34, 34)}},
        {"wifi",
         [](MainWindow& w) {
             w.set_wifi_enabled(true);
             w.set_wifi_connected(true);
             w.set_wifi_network_name(q("Home"));
             w.set_current_page(q("wifi"));
         },
         QRectF(64, 390, 1136, 240),
         {"Wi-Fi", "Connected", "Home"},
         {QRectF(64 + 1006, 390 + 16, 34, 34)}},
        {"wifi-join",
         [](MainWindow& w) {
             w.set_wifi_panel_networks(
                 {NetworkRow{3, q("<b>x</b>"), false, false, true}, NetworkRow{1, q("Cafe"), true, true, false}});
             w.set_current_page(q("wifi-join"));
         },
         QRectF(64 + 176, 280, 700, 280),
         {"<b>x</b>", "Password", "required", "Cafe", "Connected"},
         {QRectF(64 + 885, 280 + 32, 194, 2)}},
        {"update",
         [](MainWindow& w) {
             w.set_update_title(q("No update package found"));
             w.set_update_detail(q("Copy a reMarkable package to Books/Updates"));
             w.set_current_page(q("update"));
         },
         QRectF(64, 480, 1136, 200),
         {"UPDATE", "ORVELL", "No", "update", "package", "found"},
         {QRectF(432, 1160, 400, 3)}},
        {"search",
         [](MainWindow& w) {
             w.set_search_status(q("Look through your books, your apps and your settings."));
             w.set_search_status_y(448);
             w.set_current_page(q("search"));
         },
         QRectF(64, 300, 1136, 220),
         {"Books,", "apps", "settings", "Look", "through"},
         {QRectF(64, 300, 1136, 3)}},
    };
    for (const Glass& g : pages) {
        g.set(w);
        ASSERT_TRUE(screen->draw(true)) << g.name;
        const fs::path png = dir.path / (std::string(g.name) + ".png");
        ASSERT_TRUE(screen->owner().write_png(png));
        if (std::string(g.name) == "wifi-join") {
            // The foot line is the grey of rules, not ink.
            const int foot = darkest(screen->owner().grey(), QRectF(64, 1449, 1136, 1));
            EXPECT_TRUE(foot > 180 && foot < 230) << foot;
        }
        for (const QRectF& b : g.ink) EXPECT_LT(darkest(screen->owner().grey(), b), 100) << g.name;
        if (!ocr) continue;
        const std::string read = read_words(png, g.words_box, dir.path / (std::string(g.name) + "-cut.png"));
        for (const std::string& word : g.words)
            EXPECT_NE(read.find(word), std::string::npos)
                << g.name << ": \"" << word << "\" not in \"" << read << "\"; the glass is at " << png;
    }
}

TEST(SetupPagesOnTheGlass, RecordedFingersOnTheWifiAndZonePagesReachTheWindow) {
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    std::vector<std::string> raised;
    w.on_wifi_toggled([&](bool on) { raised.push_back(on ? "wifi on" : "wifi off"); });
    w.on_open_wifi_join([&] {
        raised.push_back("join");
        w.set_current_page(q("time-zone"));
    });
    w.on_time_zone_chosen([&](int row) { raised.push_back("zone " + std::to_string(row)); });
    w.on_time_zone_paged([&](int page) {
        raised.push_back("paged " + std::to_string(page));
        w.set_current_page(q("home"));
    });
    std::vector<ZoneRow> zones;
    for (int i = 0; i < 9; ++i) zones.push_back({QStringLiteral("Zone %1").arg(i), q("+01:00"), i == 4});
    w.set_time_zone_rows(zones);
    w.set_time_zone_page_count(3);
    w.set_current_page(q("wifi"));
    ASSERT_TRUE(screen->draw(true));
    // The switch row, "Available networks"; on the zone list its fifth row
    // and the paging bar's lower chevron.
    ASSERT_TRUE(screen->touch({{QPointF(600, 440)},
                               {QPointF(600, 900)},
                               {QPointF(400, 280 + 4 * 136 + 60)},
                               {QPointF(1200, 280 + 9 * 136 - 60)}}))
        << screen->testbed().error();
    const bool done = screen->pump_until([&] { return w.get_current_page() == q("home"); }, 20s);
    EXPECT_TRUE(done) << "the page is " << w.get_current_page().toStdString();
    EXPECT_EQ(raised, (std::vector<std::string>{"wifi on", "join", "zone 4", "paged 1"}));
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
