// The settings index on a reMarkable 2 testbed, the session window drawing
// to the in-memory display owner as the panel's client: the glass for each
// set of the index's flags (its rules at the row pitch, its titles read by
// tesseract), recorded fingers on every entry (on its title, its glyph, its
// rule, its far end) and on the back control, each raising its key once,
// and the cloud module behind the window: an install root whose bin/rclone
// is a copy of Debian's rclone shows the Cloud folder entry, and a recorded
// tap on it reaches the module, which shows the cloud folder page.
// The device screen's input headers name a member `slots`: before Qt's.
#include "device_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "features/cloud/cloud.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace rc = velmar_launcher::features::cloud;
using namespace std::chrono_literals;
using session_test::DeviceScreen;

constexpr double kScale = 1404.0 / 1264.0;

QString q(const char* s) { return QString::fromUtf8(s); }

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

struct Entry {
    const char* key;
    const char* title;
};
const Entry kEntries[] = {
    {"time", "Date and time"},
    {"language", "Language"},
    {"wifi", "Wi Fi connection"},
    {"bluetooth", "Bluetooth connection"},
    {"accounts", "Accounts"},
    {"transfer", "Sharing and transfer"},
    {"cloud", "Cloud folder"},
    {"update", "Software update"},
    {"power", "Power and sleep"},
    {"frontlight", "Frontlight"},
    {"appearance", "Home and appearance"},
    {"device", "Device information"},
    {"about", "About"},
};

struct Flags {
    bool bluetooth, cloud, frontlight;
};

std::vector<const Entry*> shown(const Flags& f) {
    std::vector<const Entry*> out;
    for (const Entry& e : kEntries) {
        const std::string k = e.key;
        if ((k == "bluetooth" && !f.bluetooth) || (k == "cloud" && !f.cloud) || (k == "frontlight" && !f.frontlight))
            continue;
        out.push_back(&e);
    }
    return out;
}

// The darkest glass pixel of a logical row at x 632, over the panel rows
// that the row's scaling touches.
int darkest_row(const std::vector<std::uint8_t>& grey, double logical_y) {
    int darkest = 255;
    const int first = static_cast<int>(logical_y * kScale);
    const int last = static_cast<int>((logical_y + 1) * kScale);
    for (int y = first; y <= last; ++y)
        darkest = std::min<int>(darkest, grey[static_cast<std::size_t>(y) * 1404 + 702]);
    return darkest;
}

// The rules of the entries shown, and nothing between them at the
// column's middle.
void expect_rules(const std::vector<std::uint8_t>& grey, std::size_t count, double pitch) {
    for (std::size_t n = 0; n < count; ++n) {
        const double rule = 290 + n * pitch + pitch - 1;
        const int g = darkest_row(grey, rule);
        EXPECT_TRUE(g > 180 && g < 230) << "entry " << n << ": grey " << g << " at logical row " << rule;
        EXPECT_EQ(darkest_row(grey, rule - pitch / 2), 255) << "entry " << n;
    }
    EXPECT_EQ(darkest_row(grey, 290 + count * pitch + pitch - 1), 255) << "a rule past the last entry";
}

TEST(SettingsOnTheGlass, TheIndexForEachSetOfFlagsReadsBackAsItsEntries) {
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    const bool ocr = orvell_testing::have("tesseract");
    auto& w = screen->window();
    w.set_product_name(q("Orvell"));
    w.set_current_page(q("settings"));
    const Flags sets[] = {{false, false, false}, {true, true, true}, {false, true, false}};
    for (const Flags& f : sets) {
        w.set_has_bluetooth(f.bluetooth);
        w.set_has_cloud(f.cloud);
        w.set_has_frontlight(f.frontlight);
        ASSERT_TRUE(screen->draw(true));
        const std::string tag = std::to_string(f.bluetooth) + std::to_string(f.cloud) + std::to_string(f.frontlight);
        const fs::path png = dir.path / ("settings-" + tag + ".png");
        ASSERT_TRUE(screen->owner().write_png(png));
        const auto entries = shown(f);
        const double pitch = f.cloud ? 96 : 104;
        expect_rules(screen->owner().grey(), entries.size(), pitch);
        if (!ocr) continue;
        // The titles' column, without the glyphs at its left.
        const QImage glass(QString::fromStdString(png.string()));
        const QRect titles(static_cast<int>((64 + 70) * kScale), static_cast<int>(290 * kScale),
                           static_cast<int>(1050 * kScale), static_cast<int>(entries.size() * pitch * kScale));
        const fs::path column = dir.path / ("titles-" + tag + ".png");
        ASSERT_TRUE(glass.copy(titles).save(QString::fromStdString(column.string())));
        std::string want;
        for (const Entry* e : entries)
            want += std::string(e->title) + (std::string(e->key) == "about" ? " Orvell " : " ");
        // One thread: tesseract's idle threads spin, and on a busy machine
        // (a test run beside others) that turns seconds into minutes.
        const auto read = orvell_testing::run(std::string(orvell_testing::kTesseract) + " " +
                                              orvell_testing::sh(column.string()) + " stdout 2>/dev/null");
        ASSERT_TRUE(read);
        EXPECT_EQ(words(*read), words(want)) << "the glass is at " << png;
    }
}

TEST(SettingsOnTheGlass, RecordedTapsOnEveryEntryAndTheBackControlRaiseEachKeyOnce) {
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    w.set_has_cloud(true);  // thirteen entries of 96
    int updates = 0;
    std::vector<QString> cloud_words;
    w.on_open_update([&] { ++updates; });
    w.on_cloud_action([&](QString word) { cloud_words.push_back(word); });
    w.set_current_page(q("settings"));
    ASSERT_TRUE(screen->draw(true));

    // Each entry at another of its places: the title, the glyph, the rule
    // on its last line, its far right end; then the back control.
    std::vector<DeviceScreen::Stroke> strokes;
    for (int n = 0; n < 13; ++n) {
        const double top = 290 + 96.0 * n;
        const QPointF spots[] = {{400, top + 40}, {64 + 24, top + 10 + 24}, {700, top + 95.4}, {1190, top + 60}};
        strokes.push_back({spots[n % 4]});
    }
    strokes.push_back({QPointF(91, 203)});
    ASSERT_TRUE(screen->touch(strokes)) << screen->testbed().error();

    // The keys each page raised, page by page; after a key that leaves the
    // index the test brings it back, as a back control would.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QPointer<QQuickItem> watched;
    std::vector<QString> pages;
    const auto watch = [&] {
        auto* page = w.root()->findChild<QQuickItem*>(QStringLiteral("SettingsPage"));
        if (page && page != watched.data()) {
            spies.push_back(std::make_unique<QSignalSpy>(page, SIGNAL(open_page(QString))));
            watched = page;
        }
    };
    watch();
    const bool done = screen->pump_until(
        [&] {
            const QString page = w.get_current_page();
            if (page == q("home")) return true;
            if (page != q("settings")) {
                pages.push_back(page);
                w.set_current_page(q("settings"));
            }
            watch();
            return false;
        },
        40s);
    EXPECT_TRUE(done) << "back never led Home; the page is " << w.get_current_page().toStdString();

    std::vector<QString> raised, expected_pages;
    for (const auto& spy : spies) {
        for (const auto& args : *spy) raised.push_back(args.value(0).toString());
    }
    std::vector<QString> keys;
    for (const Entry& e : kEntries) {
        keys.push_back(q(e.key));
        if (std::string(e.key) != "update" && std::string(e.key) != "cloud") expected_pages.push_back(q(e.key));
    }
    EXPECT_EQ(raised, keys);
    EXPECT_EQ(pages, expected_pages);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(cloud_words, std::vector<QString>{q("open")});
}

TEST(SettingsOnTheGlass, TheCloudFolderEntryComesWithRcloneAndReachesTheCloudModule) {
    const fs::path rclone = "/usr/bin/rclone";
    if (!fs::exists(rclone)) GTEST_SKIP() << "Debian's rclone is needed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    // As the session starts: no Bluetooth, no front light.
    w.set_has_bluetooth(false);
    w.set_has_frontlight(false);

    const fs::path root = dir.path / "root";
    fs::create_directories(root / "books");
    // As the session wires it.
    auto cloud = rc::Feature::wire(w, root, {}, dir.path / "sys");
    w.set_current_page(q("settings"));
    ASSERT_TRUE(screen->draw(true));
    // Without rclone: ten entries of 104, none of them the cloud's.
    EXPECT_FALSE(w.root()->findChild<QQuickItem*>(QStringLiteral("SettingsEntry:cloud")));
    expect_rules(screen->owner().grey(), 10, 104);

    // The add-on installed: the module sees its program and says so.
    fs::create_directories(root / "bin");
    fs::copy_file(rclone, root / "bin/rclone");
    fs::permissions(root / "bin/rclone", fs::perms::owner_all, fs::perm_options::add);
    cloud = rc::Feature::wire(w, root, {}, dir.path / "sys");
    ASSERT_TRUE(screen->draw(true));
    ASSERT_TRUE(screen->owner().write_png(dir.path / "settings-cloud.png"));
    expect_rules(screen->owner().grey(), 11, 96);
    EXPECT_EQ(w.get_current_page(), q("settings"));

    // The Cloud folder entry, sixth of eleven: from y 290 + 5 x 96.
    auto* entry = w.root()->findChild<QQuickItem*>(QStringLiteral("SettingsEntry:cloud"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mapToScene(QPointF(0, 0)), QPointF(64, 770));
    int updates = 0;
    w.on_open_update([&] { ++updates; });
    ASSERT_TRUE(screen->touch({{QPointF(400, 770 + 40)}})) << screen->testbed().error();
    EXPECT_TRUE(screen->pump_until([&] { return w.get_current_page() == q("cloud"); }, 10s))
        << "the page is " << w.get_current_page().toStdString();
    EXPECT_TRUE(cloud->view().cloud_available);
    EXPECT_EQ(updates, 0);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
