// Home's wide carousel on a reMarkable 2 testbed, from books the reader
// really read: five books (pandoc's, calibre's and an FB2 from the tree,
// calibre's quick start guide and the Russian edition of Debian's history
// from Debian's packages) are each opened by velmar-reader on the panel of
// a display owner and left, which writes their Home records and cover
// thumbnails. Home is laid out from those records, published into the
// session window (the panel's client of the in-memory display owner) and
// read back from the glass; touches recorded from window points
// (testdata/devices/generate.py, through the panel's scale and the y
// mirroring) on the outer and inner left covers and on the right card, and
// drags across Home, reach the window as the session dispatches them.
// The device screen's input headers name a member `slots`: before Qt's.
#include "device_screen.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "library_fixtures.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "features/library/library.h"
#include "features/library/home/home.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_records/prefs.h"
#include "orvell_records/recents.h"

namespace {

namespace fs = std::filesystem;
namespace home = velmar_launcher::features::library::home;

// One place of the wide carousel as Home's record holds it under the
// window's rows.
struct Place {
    velmar_launcher::recents::HomeCover cover;
    double x = 0;
    double width = 0;
    bool shown = false;
};

// The five places from the far left: the window's wide cards 5, 2, 3, 1
// and 4; the outer two shown by wide_card_2_shown and wide_card_1_shown, the
// inner three by the carousel's flags (the same books).
std::array<Place, 5> wide_places(const home::Record& v) {
    return {{{v.wide_cards[4], v.wide_card_5_x, v.wide_card_5_width, v.wide_card_2_shown},
             {v.wide_cards[1], v.wide_card_2_x, v.wide_card_2_width, v.carousel_card_2_shown},
             {v.wide_cards[2], v.wide_card_3_x, v.wide_card_3_width, v.carousel_card_3_shown},
             {v.wide_cards[0], v.wide_card_1_x, v.wide_card_1_width, v.carousel_card_1_shown},
             {v.wide_cards[3], v.wide_card_4_x, v.wide_card_4_width, v.wide_card_1_shown}}};
}
using namespace std::chrono_literals;
using orvell_testing::sh;
using session_test::DeviceScreen;

constexpr double kScale = 1404.0 / 1264.0;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool logged_within(const fs::path& log, const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (slurp(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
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

// Opens the book in the reader on its own display owner, waits until its
// Home record is written, and leaves it as the session would (SIGTERM).
void read_and_leave(const fs::path& dir, const fs::path& book) {
    auto owner = velmar_ui::display::TestOwner::start(dir / "reader.sock");
    ASSERT_TRUE(owner) << owner.error().text();
    const fs::path log = dir / (book.filename().string() + ".log");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
        ::setenv("VELMAR_OPEN", book.c_str(), 1);
        ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
        ::unsetenv("VELMAR_START_PARKED");
        ::unsetenv("ORVELL_SLATE_SESSION");
        std::FILE* f = std::freopen(log.c_str(), "w", stderr);
        (void)f;
        ::execl(VELMAR_READER_PROGRAM, VELMAR_READER_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const bool shown = (*owner)->wait_for_updates(1, 60s);
    const bool recorded = shown && logged_within(log, "Home's record for this book is", 30s);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(shown && recorded) << book << ":\n" << slurp(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(log);
    fs::remove(dir / "reader.sock");
}

// The glass's grey pixels inside a window box (logical pixels).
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

QImage picture_of(const velmar_launcher::recents::Picture& p) {
    if (!p) return {};
    return QImage(p->pixels.data(), static_cast<int>(p->width), static_cast<int>(p->height),
                  static_cast<qsizetype>(p->width), QImage::Format_Grayscale8)
        .copy();
}

double mean_difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) sum += std::abs(a.scanLine(y)[x] - b.scanLine(y)[x]);
    }
    return sum / (a.width() * a.height());
}

class HomeWide : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
        if (!launcher_test::ReaderWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        const fs::path debian[] = {"/usr/share/calibre/quick_start/eng.epub",
                                   "/usr/share/doc/debian-history/docs/project-history.ru.epub"};
        for (const auto& b : debian) {
            if (!fs::exists(b)) GTEST_SKIP() << b << " is needed (calibre, debian-history)";
        }
        const fs::path tree = launcher_test::testdata() / "books";
        // Newest first once read: the order of Home's row.
        const fs::path sources[] = {tree / "sample-pandoc.epub", debian[1], tree / "sample-calibre.epub", debian[0],
                                    tree / "sample.fb2"};
        fs::create_directories(dir / "books");
        // Before the reader's testbed starts its thread.
        DeviceScreen::name_environment(dir.path);
        {
            orvell_testbed::Testbed reader_bed("remarkable2");
            if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
            ASSERT_TRUE(reader_bed.ok()) << reader_bed.error();
            int n = 0;
            for (const auto& s : sources) {
                const fs::path book = dir / "books" / (std::to_string(n++) + "-" + s.filename().string());
                fs::copy_file(s, book);
                read_and_leave(dir.path, book);
                if (HasFatalFailure()) return;
                books.push_back(book);
            }
        }
        data_dir = std::getenv("VELMAR_DATA_DIR");
        thumb_dir = std::getenv("VELMAR_READER_STATE_DIR");
        // The reader left them a second or so apart; the row's order by the
        // records' times, stated here.
        for (std::size_t i = 0; i < books.size(); ++i) {
            launcher_test::set_mtime(orvell_records::store::home_file_for_in(data_dir, books[i].string()),
                                     1'700'000'000 - static_cast<std::int64_t>(i));
        }
        records = orvell_records::recents::list(data_dir, thumb_dir, 8);
        source.thumbs = thumb_dir;
        source.sized = true;
        source.scale = kScale;

        std::string why;
        screen = DeviceScreen::open(dir.path, "remarkable2", &why);
        ASSERT_TRUE(screen) << why;
    }

    orvell_testing::TempDir dir;
    launcher_test::ReaderWorld world;
    std::vector<fs::path> books;
    fs::path data_dir, thumb_dir;
    std::vector<orvell_records::recents::Recent> records;
    velmar_launcher::recents::CoverSource source;
    std::unique_ptr<DeviceScreen> screen;
};

TEST_F(HomeWide, FiveBooksTheReaderLeftFillTheCarouselAndRecordedTouchesTurnItAndOpenTheCard) {
    // Each book has its Home record, in the order read, newest first.
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(records[i].path, books[i].string()) << i;
    EXPECT_NE(records[1].title.find("Debian"), std::string::npos)
        << "the Russian edition's title, as stored: " << records[1].title;

    // Home around the third book: all five covers, both cards.
    home::Record view;
    home::show_cards(view, records, records.size(), 2, source);
    home::show_recent(view, orvell_records::prefs::HomePrefs{}, records, 2, data_dir, source, 1'700'000'100, 0);
    auto& w = screen->window();
    w.set_home_carousel(true);
    w.set_home_wide_carousel(true);
    home::write(w, view);
    const auto places = wide_places(view);
    ASSERT_TRUE(screen->draw(true));
    const fs::path png = dir.path / "home-wide.png";
    ASSERT_TRUE(screen->owner().write_png(png));
    const auto grey = screen->owner().grey();

    // The five places, from the far left: two books before the third, the
    // third, two after it.
    for (std::size_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(places[k].shown) << k;
        EXPECT_EQ(places[k].cover.title, records[k].title) << k;
    }
    EXPECT_EQ(w.model()->get_wide_card_3().line_one.toStdString(), records[2].title);
    // A cover from the reader's thumbnail stands in its frame: the glass
    // inside the centre frame is that picture, far from its neighbours'.
    const Place& centre = places[2];
    const double heights[] = {350, 428, 518, 428, 350};
    const double tops[] = {544, 505, 460, 505, 544};
    if (centre.cover.has_picture) {
        const QImage inside = glass_box(grey, QRectF(centre.x + 1, 460 + 1, centre.width - 2, 518 - 2));
        const QImage own =
            picture_of(centre.cover.picture).scaled(inside.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double d = mean_difference(inside, own);
        EXPECT_LT(d, 14) << "the glass is at " << png;
        for (const std::size_t k : {1, 3}) {
            const Place& side = places[k];
            if (!side.cover.has_picture) continue;
            const QImage other =
                picture_of(side.cover.picture).scaled(inside.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_GT(mean_difference(inside, other), d + 6) << "the centre shows book " << k << "'s cover";
        }
    }
    // Every place holds more than ground in its middle: a cover or the
    // book glyph of a book without one.
    int pictures = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        const Place& card = places[k];
        pictures += card.cover.has_picture;
        int marked = 0;
        const QImage box =
            glass_box(grey, QRectF(card.x + card.width / 4, tops[k] + heights[k] / 4, card.width / 2, heights[k] / 2));
        for (int y = 0; y < box.height(); ++y) {
            for (int x = 0; x < box.width(); ++x) marked += box.scanLine(y)[x] < 240;
        }
        EXPECT_GT(marked, 20) << "place " << k << " looks empty on " << png;
    }
    // The reader drew covers for the two books that have one (calibre's
    // sample and its guide).
    EXPECT_EQ(pictures, 2);
    EXPECT_TRUE(centre.cover.has_picture);
    // The centre's first caption line reads back as its title.
    const QImage line = glass_box(grey, QRectF(centre.x, 995, centre.width, 56));
    const fs::path crop = dir.path / "title.png";
    ASSERT_TRUE(line.save(QString::fromStdString(crop.string())));
    // One thread: tesseract's idle threads spin on a busy machine.
    const auto read = orvell_testing::run(std::string(orvell_testing::kTesseract) + " " + sh(crop.string()) +
                                          " stdout --psm 7 2>/dev/null");
    ASSERT_TRUE(read);
    EXPECT_EQ(words(*read), words(records[2].title)) << "the glass is at " << png;

    // Recorded touches, written from window points: the outer left cover,
    // the inner left one where it lies over the outer one, the right card;
    // then a drag to the left over the centre cover (the next book), one
    // from the paging bars' axis (a press and a release, no swipe) and one
    // to the right (the book before).
    std::vector<int> steps, opened;
    std::vector<std::string> cards;
    w.on_carousel_swiped([&](int step) { steps.push_back(step); });
    w.on_open_card([&](const QString& key) { cards.push_back(key.toStdString()); });
    w.on_home_book_tapped([&](int index) { opened.push_back(index); });
    ASSERT_TRUE(screen->touch({{{200, 600}},
                               {{300, 600}},
                               {{917, 1418}},
                               {{760, 700}, {560, 720}},
                               {{1180, 700}, {900, 700}},
                               {{500, 700}, {700, 690}}}))
        << screen->testbed().error();
    EXPECT_TRUE(screen->pump_until([&] { return steps.size() >= 4; }, 15s));
    EXPECT_EQ(steps, (std::vector<int>{-2, -1, 1, -1}));
    EXPECT_EQ(cards, std::vector<std::string>{view.right_card_text_1});
    // Neither swipe reached the cover under the finger.
    EXPECT_TRUE(opened.empty());
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
