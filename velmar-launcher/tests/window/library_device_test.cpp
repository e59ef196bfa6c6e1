// The library page on a reMarkable 2 testbed, the session window drawing
// to the in-memory display owner as the panel's client, fed by the books
// module over a card of real books (the test data's EPUBs and renamed
// copies, three pages): the glass read back (titles, authors and "Unread"
// by tesseract), then recorded fingers: Filter, its "Unread", the pager's
// down chevron, the overflow's "Cover view", the Authors grouping, one
// author and a book of that author. Between the taps the test answers the
// window's callbacks with the books module as the session core will.
// The device screen's input headers name a member `slots`: before Qt's.
#include "device_screen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "../library_fixtures.h"
#include "features/library/library.h"
#include "modules/books.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;
namespace lib = velmar_launcher::library;
using namespace std::chrono_literals;
using session_test::DeviceScreen;

constexpr double kScale = 1404.0 / 1264.0;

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

// What tesseract reads in a box of window points on the glass.
std::string read_box(const fs::path& png, const fs::path& dir, const QRectF& box) {
    const QImage glass(QString::fromStdString(png.string()));
    const QRect panel(static_cast<int>(box.x() * kScale), static_cast<int>(box.y() * kScale),
                      static_cast<int>(box.width() * kScale), static_cast<int>(box.height() * kScale));
    const fs::path part = dir / ("box-" + std::to_string(static_cast<int>(box.y())) + ".png");
    if (!glass.copy(panel).save(QString::fromStdString(part.string()))) return {};
    const auto read = orvell_testing::run(std::string(orvell_testing::kTesseract) + " " +
                                          orvell_testing::sh(part.string()) + " stdout 2>/dev/null");
    return read ? words(*read) : std::string();
}

TEST(LibraryOnTheGlass, RealBooksReadBackAndRecordedTapsWalkThePage) {
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    const bool ocr = orvell_testing::have("tesseract");
    auto& w = screen->window();

    // The card: three real EPUBs and nine renamed copies.
    const fs::path root = dir.path / "card";
    const fs::path real = launcher_test::testdata() / "books";
    const fs::path epubs[] = {real / "sample-pandoc.epub", real / "sample-calibre.epub", real / "small.epub"};
    fs::create_directories(root / "books");
    for (const fs::path& e : epubs) fs::copy_file(e, root / "books" / e.filename());
    for (int i = 0; i < 9; ++i) {
        launcher_test::Meta m;
        m.title = "Volume " + std::to_string(i);
        m.author = "Writer " + std::to_string(i % 3);
        orvell_testing::put(root / "books" / ("v" + std::to_string(i) + ".epub"),
                            launcher_test::epub_variant(epubs[i % 3], m));
    }
    for (const char* f : {"data", "cache", "prefs"}) fs::create_directories(root / f);
    books::LibraryView library;
    books::Options options;
    options.prefs = orvell_records::prefs::Store{.mounts = root / "no-mounts", .dir = root / "prefs", .card = {}};
    auto b = books::Books::wire({library}, root, options);
    ASSERT_TRUE(b);

    // The session core's part, as far as this walk needs it.
    std::vector<std::string> steps;
    fs::path opened;
    const auto show = [&] {
        b->show({library});
        velmar_launcher::features::library::write(w, library);
    };
    w.on_library_menu_toggled([&](QString key, float x, float width) {
        steps.push_back("menu " + key.toStdString());
        if (key == QStringLiteral("filter")) {
            library.library_filter_button_width = width;
        } else {
            library.library_sort_button_x = x;
            library.library_sort_button_width = width;
        }
        b->menu_key = b->menu_key == key.toStdString() ? std::string() : key.toStdString();
        show();
    });
    w.on_open_library_menu([&] {
        steps.push_back("overflow");
        b->menu_key = b->menu_key == "over" ? std::string() : std::string("over");
        show();
    });
    w.on_library_menu_entry_chosen([&](int i) {
        steps.push_back(b->menu_key + " " + std::to_string(i));
        if (b->menu_key == "filter") b->filter = static_cast<lib::Filter>(i), b->page = 0;
        if (b->menu_key == "over" && i == 0) b->cover_view = !b->cover_view, b->page = 0;
        b->menu_key.clear();
        show();
    });
    w.on_library_menu_closed([&] {
        steps.push_back("closed");
        b->menu_key.clear();
        show();
    });
    w.on_library_paged([&](int page) {
        steps.push_back("page " + std::to_string(page));
        b->page = static_cast<std::size_t>(std::max(page, 0));
        show();
    });
    w.on_library_group_chosen([&](int g) {
        steps.push_back("group " + std::to_string(g));
        b->grouping = static_cast<lib::Grouping>(g);
        b->open_group.reset();
        b->page = 0;
        show();
    });
    w.on_book_chosen([&](int row) {
        const auto r = static_cast<std::size_t>(row);
        if (b->grouping != lib::Grouping::Books && !b->open_group && r < b->page_groups.size()) {
            steps.push_back("open " + b->page_groups[r]);
            b->open_group = b->page_groups[r];
            b->page = 0;
            show();
        } else if (r < b->page_paths.size()) {
            steps.push_back("book " + std::to_string(row));
            opened = b->page_paths[r];
        }
    });

    show();
    w.set_current_page(QStringLiteral("library"));
    ASSERT_TRUE(screen->draw(true));
    const fs::path list_png = dir.path / "library-list.png";
    ASSERT_TRUE(screen->owner().write_png(list_png));
    ASSERT_EQ(library.library_rows.size(), 5u);
    EXPECT_EQ(library.library_page_count, 3);
    if (ocr) {
        // One column of titles and authors, one of progress texts.
        std::string titles, progress;
        for (const auto& r : library.library_rows) titles += r.title + " " + r.subtitle + " ", progress += "Unread ";
        EXPECT_EQ(read_box(list_png, dir.path, QRectF(225, 380, 560, 1140)), words(titles))
            << "the glass is at " << list_png;
        const std::string right = read_box(list_png, dir.path, QRectF(900, 350, 240, 1150));
        int unread = 0;
        for (std::size_t at = right.find("Unread"); at != std::string::npos; at = right.find("Unread", at + 1))
            ++unread;
        EXPECT_EQ(unread, 5) << right;
    }

    // The filter menu as the module fills it, on the glass.
    std::string filter_menu;
    b->menu_key = "filter";
    show();
    ASSERT_TRUE(screen->draw(false));
    if (ocr) {
        const fs::path png = dir.path / "library-filter.png";
        ASSERT_TRUE(screen->owner().write_png(png));
        filter_menu = read_box(png, dir.path, QRectF(67, 327, 425, 18 + 4 * 91));
    }
    b->menu_key.clear();
    show();
    ASSERT_TRUE(screen->draw(false));

    // Filter, "Unread", the pager's down chevron, the overflow, "Cover
    // view", Authors, the first author, the first of that author's books.
    const std::vector<DeviceScreen::Stroke> taps = {
        {QPointF(100, 268)},      {QPointF(200, 327 + 9 + 91 + 45)}, {QPointF(1193, 1472 + 27)},
        {QPointF(1200, 269)},     {QPointF(1000, 327 + 9 + 45)},     {QPointF(221 + 30, 167)},
        {QPointF(400, 327 + 60)}, {QPointF(500, 320 + 100)},
    };
    ASSERT_TRUE(screen->touch(taps)) << screen->testbed().error();
    const std::vector<std::string> walk = {"menu filter", "filter 1", "page 1",          "overflow",
                                           "over 0",      "group 1",  "open Test Author"};
    const bool done = screen->pump_until(
        [&] {
            (void)screen->draw(false);
            return !opened.empty();
        },
        40s);
    EXPECT_TRUE(done) << "no book was chosen; steps " << steps.size();
    ASSERT_GE(steps.size(), walk.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + static_cast<long>(walk.size())), walk);
    EXPECT_EQ(steps.back(), "book 0");
    EXPECT_EQ(b->open_group.value_or(""), "Test Author");
    // The first book of the author, one of the real three.
    EXPECT_EQ(opened.parent_path(), root / "books");
    EXPECT_TRUE(opened.filename() == "sample-pandoc.epub" || opened.filename() == "sample-calibre.epub" ||
                opened.filename() == "small.epub")
        << opened;
    if (ocr) {
        for (const char* word : {"All", "Unread", "Reading", "Finished"})
            EXPECT_NE(filter_menu.find(word), std::string::npos) << word << " in " << filter_menu;
    }
    ASSERT_TRUE(screen->owner().write_png(dir.path / "library-group.png"));
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
