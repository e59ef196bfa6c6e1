// Home with real covers on a reMarkable 2 testbed: books made by pandoc
// (with a cover picture) and by calibre's ebook-convert (with the cover
// calibre draws), their covers made by the reader's thumbnail mode through
// the cover queue, the Home pushes published into the session window,
// attached as the panel's client of the in-memory display owner and read
// back from the glass: each shelf tile holds its cover file's pixels, and
// in the carousel the centre book's title reads back by OCR.
// The device screen's input headers name a member `slots`: before Qt's.
#include "device_screen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "library_fixtures.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "features/library/library.h"
#include "velmar_launcher/artwork.h"
#include "features/library/home/home.h"
#include "velmar_launcher/library.h"

namespace {

namespace fs = std::filesystem;
namespace home = velmar_launcher::features::library::home;
using orvell_testing::run;
using orvell_testing::sh;
using session_test::DeviceScreen;
using namespace std::chrono_literals;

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

std::string words(const std::string& text) {
    std::string out;
    bool space = true;
    for (char c : text) {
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

// A cover picture a person might give pandoc: bands of grey with a dark
// block, different for each book.
void write_cover(const fs::path& png, int variant) {
    QImage image(600, 900, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    QPainter p(&image);
    p.fillRect(0, 150 * variant, 600, 180, QColor(40, 40, 40));
    p.fillRect(60 + 100 * variant, 0, 90, 900, QColor(120, 120, 120));
    p.setBrush(Qt::black);
    p.drawEllipse(QPoint(300, 600), 80 + 30 * variant, 80 + 30 * variant);
    p.end();
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
}

// The glass's grey pixels inside a window box (logical pixels), and the
// same box's size on the panel.
QImage glass_box(const std::vector<std::uint8_t>& grey, QRectF box) {
    const QRect panel(int(std::ceil(box.x() * kScale)), int(std::ceil(box.y() * kScale)),
                      int(std::floor((box.x() + box.width()) * kScale)) - int(std::ceil(box.x() * kScale)),
                      int(std::floor((box.y() + box.height()) * kScale)) - int(std::ceil(box.y() * kScale)));
    QImage out(panel.width(), panel.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < panel.height(); ++y) {
        for (int x = 0; x < panel.width(); ++x) {
            out.scanLine(y)[x] = grey[static_cast<std::size_t>(panel.y() + y) * 1404 + panel.x() + x];
        }
    }
    return out;
}

// Mean difference of two grey pictures of one size.
double mean_difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) sum += std::abs(a.scanLine(y)[x] - b.scanLine(y)[x]);
    }
    return sum / (a.width() * a.height());
}

class HomeCovers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pandoc", "ebook-convert", "tesseract"}) {
            if (!orvell_testing::have(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        if (!launcher_test::ReaderWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        // The reader's world, which makes the covers below, is named in the
        // environment before the screen's threads start (a variable added
        // beside them may move the environment under them); it goes once the
        // covers are made.
        std::optional<launcher_test::ReaderWorld> world;
        world.emplace();
        std::string why;
        screen = DeviceScreen::open(dir.path, "remarkable2", &why);
        if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
        ASSERT_TRUE(screen) << why;

        const fs::path books_dir = dir.path / "books";
        fs::create_directories(books_dir);
        const fs::path md = dir.file("src.md", "# One\n\nIt was a bright cold day.\n\n# Two\n\nThe clocks struck.\n");
        const fs::path txt = dir.file("src.txt", "Chapter One\n\nA bright cold day.\n\nChapter Two\n\nThe end.\n");
        const struct {
            const char* file;
            const char* title;
            bool calibre;
        } made[] = {
            {"orchard.epub", "Winter Orchard", false},
            {"harbour.epub", "Quiet Harbour", true},
            {"lantern.epub", "Paper Lantern", false},
            {"meadow.epub", "Silver Meadow", true},
        };
        int variant = 0;
        for (const auto& m : made) {
            const fs::path book = books_dir / m.file;
            if (m.calibre) {
                ASSERT_TRUE(run("ebook-convert " + sh(txt.string()) + " " + sh(book.string()) + " --title " +
                                sh(m.title) + " --authors 'Ada Quill' >/dev/null 2>&1"));
            } else {
                const fs::path png = dir.path / (std::string(m.file) + ".png");
                write_cover(png, variant++);
                ASSERT_TRUE(run("pandoc " + sh(md.string()) + " -o " + sh(book.string()) +
                                " --epub-cover-image=" + sh(png.string()) + " --metadata title=" + sh(m.title) +
                                " --metadata author='Ada Quill'"));
            }
            ASSERT_TRUE(fs::exists(book)) << m.file;
            books.push_back(book);
        }

        // The covers, by the reader, through the cover queue.
        auto art = velmar_launcher::artwork::Artwork::make(dir.path / "art", launcher_test::reader_program());
        ASSERT_TRUE(art) << art.error().text();
        art->request(books);
        launcher_test::drive([&] { return art->poll(); }, [&] { return art->is_busy(); }, std::chrono::seconds(120));
        for (const auto& b : books) {
            const auto cover = velmar_launcher::artwork::art_path(dir.path / "art", b);
            ASSERT_TRUE(cover && velmar_launcher::artwork::is_usable_cover(*cover)) << b;
            covers.push_back(*cover);
        }

        // Home's records as the reader leaves them: newest first.
        for (std::size_t i = 0; i < books.size(); ++i) {
            orvell_records::recents::Recent r;
            r.path = books[i].string();
            r.title = velmar_launcher::library::book_from_path(books[i]).title;
            r.digest = "book" + std::to_string(i);
            r.percent = static_cast<std::uint32_t>(10 * (i + 1));
            r.modified = 1'700'000'000 - static_cast<std::int64_t>(i);
            records.push_back(r);
        }
        source.art = dir.path / "art";
        source.thumbs = dir.path / "thumbs";
        source.sized = true;
        source.scale = kScale;
    }

    orvell_testing::TempDir dir;
    std::unique_ptr<DeviceScreen> screen;
    std::vector<fs::path> books, covers;
    std::vector<orvell_records::recents::Recent> records;
    velmar_launcher::recents::CoverSource source;
};

// One window on the panel a process: the shelf first, then the carousel.
TEST_F(HomeCovers, ShelfTilesHoldTheirCoverFilesPixelsAndTheCarouselsTitleReadsBack) {
    home::Record view;
    home::show_lists(view, records, records.size(), records.size(), source);
    home::show_cards(view, records, records.size(), 0, source);
    auto& w = screen->window();
    home::write(w, view);
    ASSERT_TRUE(screen->draw(true));
    ASSERT_TRUE(screen->owner().write_png(dir.path / "shelf.png"));
    const auto grey = screen->owner().grey();

    ASSERT_EQ(view.home_shelf_rows.size(), 4u);
    std::vector<QImage> tiles, files;
    for (std::size_t i = 0; i < 4; ++i) {
        const double width = view.home_shelf_rows[i].width;
        const double x = 80 + 283.0 * i + std::round((256 - width) / 2);
        // The frame's inside: the picture stretched over it.
        const QImage tile = glass_box(grey, QRectF(x + 1, 242 + 1, width - 2, 339 - 2));
        QImage file(QString::fromStdString(covers[i].string()));
        ASSERT_FALSE(file.isNull()) << covers[i];
        file = file.convertToFormat(QImage::Format_Grayscale8)
                   .scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        tiles.push_back(tile);
        files.push_back(file);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The panel shows 16 greys and the cover went through two scalings:
        // a few levels apart on the average, and much farther from any other
        // book's cover.
        const double own = mean_difference(tiles[i], files[i]);
        EXPECT_LT(own, 12) << books[i] << " (the glass is at " << dir.path / "shelf.png"
                           << ")";
        // calibre draws its covers in colours of its own choosing, so two
        // of its covers may look alike; the tile must be told from any
        // other cover that differs from its own.
        for (std::size_t j = 0; j < 4; ++j) {
            if (j == i || files[j].size() != tiles[i].size() || mean_difference(files[i], files[j]) < 24) continue;
            EXPECT_GT(mean_difference(tiles[i], files[j]), own + 8) << books[i] << " against " << books[j];
        }
    }

    // The carousel around the second book.
    home::show_cards(view, records, records.size(), 1, source);
    w.set_home_carousel(true);
    home::write(w, view);
    ASSERT_TRUE(screen->draw(true));
    const fs::path png = dir.path / "carousel.png";
    ASSERT_TRUE(screen->owner().write_png(png));
    // The centre's caption line: its title, centred in the cover's width.
    // The centre is the window's card 3.
    ASSERT_TRUE(view.carousel_card_3_shown);
    const QImage line =
        glass_box(screen->owner().grey(), QRectF(view.carousel_card_3_x, 1076, view.carousel_card_3_width, 56));
    const fs::path crop = dir.path / "title.png";
    ASSERT_TRUE(line.save(QString::fromStdString(crop.string())));
    const std::string read = words(
        run_out(std::string(orvell_testing::kTesseract) + " " + sh(crop.string()) + " stdout --psm 7 2>/dev/null"));
    EXPECT_EQ(read, records[1].title) << "the glass is at " << png;
    // The carousel's three covers are the books around the second one.
    EXPECT_EQ(w.model()->get_carousel_card_3().line_one.toStdString(), records[1].title);
    EXPECT_EQ(w.model()->get_carousel_card_2().line_one.toStdString(), records[0].title);
    EXPECT_EQ(w.model()->get_carousel_card_1().line_one.toStdString(), records[2].title);

    // A finger on the centre cover opens the book it shows, the second.
    std::vector<int> opened;
    w.on_home_book_tapped([&](int index) { opened.push_back(index); });
    ASSERT_TRUE(screen->touch({{{view.carousel_card_3_x + view.carousel_card_3_width / 2, 700}}}))
        << screen->testbed().error();
    EXPECT_TRUE(screen->pump_until([&] { return !opened.empty(); }, 15s));
    EXPECT_EQ(opened, std::vector<int>{1});
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
