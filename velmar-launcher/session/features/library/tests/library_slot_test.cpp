// The library page in the session window: the library's record of a card
// of real books, written into the window, shows in the library slot;
// the header buttons stand where the window measures them; every tap
// reaches the window's callback of its role; an open menu takes them all.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "library_fixtures.h"
#include "features/library/library.h"
#include "orvell_formats/grey_picture.h"
#include "velmar_launcher/artwork.h"
#include "modules/books.h"
#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;
using session_test::SessionScreen;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A card of twelve books: the three real EPUBs of the test data and
// renamed copies of them, three pages of five.
struct Card {
    orvell_testing::TempDir dir;
    books::LibraryView library;
    velmar_launcher::features::library::home::Record home;
    std::shared_ptr<books::Books> b;

    Card() {
        const fs::path real = launcher_test::testdata() / "books";
        const fs::path epubs[] = {real / "sample-pandoc.epub", real / "sample-calibre.epub", real / "small.epub"};
        for (int i = 0; i < 3; ++i)
            fs::create_directories(dir.path / "books"),
                fs::copy_file(epubs[i], dir.path / "books" / epubs[i].filename());
        for (int i = 0; i < 9; ++i) {
            launcher_test::Meta m;
            m.title = "Volume " + std::to_string(i);
            m.author = "Writer " + std::to_string(i % 3);
            orvell_testing::put(dir.path / "books" / ("v" + std::to_string(i) + ".epub"),
                                launcher_test::epub_variant(epubs[i % 3], m));
        }
        for (const char* f : {"data", "cache", "prefs"}) fs::create_directories(dir.path / f);
        books::Options o;
        o.prefs = orvell_records::prefs::Store{.mounts = dir.path / "no-mounts", .dir = dir.path / "prefs", .card = {}};
        b = books::Books::wire({library}, dir.path, o);
    }
};

QQuickItem* part(QQuickItem* owner, const char* name) {
    return owner ? owner->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
}

TEST(LibrarySlot, ThePublishedViewOfRealBooksShowsInTheLibrarySlot) {
    Card card;
    ASSERT_TRUE(card.b);
    ASSERT_EQ(card.library.library_rows.size(), 5u);
    SessionScreen screen;
    auto& w = screen.window();
    velmar_launcher::features::library::write(w, card.library);
    w.set_current_page(QStringLiteral("library"));
    screen.render();
    ASSERT_TRUE(screen.exists("LibraryPage"));
    EXPECT_TRUE(screen.exists("LibraryBookList"));
    EXPECT_TRUE(screen.exists("LibraryPager"));
    EXPECT_EQ(card.library.library_page_count, 3);
    for (int i = 0; i < 5; ++i) {
        QQuickItem* row = screen.item("BookListRow" + std::to_string(i));
        ASSERT_TRUE(row) << i;
        const auto& r = card.library.library_rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(part(row, "BookRowTitle")->property("text").toString(), q(r.title)) << i;
        EXPECT_EQ(part(row, "BookRowAuthor")->property("text").toString(), q(r.subtitle)) << i;
        EXPECT_EQ(part(row, "BookRowProgress")->property("text").toString(), QStringLiteral("Unread")) << i;
        EXPECT_EQ(part(row, "BookRowFacts")->property("text").toString(), q(r.detail)) << i;
    }
    // Ink where the first row's title stands.
    if (const char* png = std::getenv("LIBRARY_PNG")) screen.write_png(png);
    int ink = 0;
    for (int x = 232; x < 780; x += 2) ink += screen.grey_at_window(x, 397 + 28) < 128;
    EXPECT_GT(ink, 10);
}

TEST(LibrarySlot, HeaderButtonsStandWhereTheWindowMeasuresThemAndTheirTogglesCarryThat) {
    SessionScreen screen;
    auto& w = screen.window();
    struct Toggle {
        std::string key;
        double x, width;
    };
    std::vector<Toggle> toggled;
    w.on_library_menu_toggled([&](QString key, float x, float width) {
        toggled.push_back({key.toStdString(), x, width});
    });
    w.set_library_at_top(true);
    w.set_library_filter_label(QStringLiteral("All"));
    w.set_library_sort_label(QStringLiteral("Recent"));
    w.set_current_page(QStringLiteral("library"));
    screen.process();
    QQuickItem* filter = screen.item("LibraryFilterButton");
    QQuickItem* sort = screen.item("LibrarySortButton");
    ASSERT_TRUE(filter && sort);
    EXPECT_DOUBLE_EQ(filter->mapToScene({0, 0}).x(), 67);
    EXPECT_DOUBLE_EQ(sort->mapToScene({0, 0}).x(), 67 + filter->width() + 9);
    // Each button's toggle carries where it stands and how wide it is: the
    // header menu is placed under it by them.
    screen.render();
    screen.tap(100, 268);
    screen.tap(sort->mapToScene({0, 0}).x() + 20, 268);
    ASSERT_EQ(toggled.size(), 2u);
    EXPECT_EQ(toggled[0].key, "filter");
    EXPECT_DOUBLE_EQ(toggled[0].x, 67);
    EXPECT_DOUBLE_EQ(toggled[0].width, filter->width());
    EXPECT_EQ(toggled[1].key, "sort");
    EXPECT_DOUBLE_EQ(toggled[1].x, sort->mapToScene({0, 0}).x());
    EXPECT_DOUBLE_EQ(toggled[1].width, sort->width());
    // A longer filter moves Sort at once.
    const double before = sort->mapToScene({0, 0}).x();
    w.set_library_filter_label(QStringLiteral("Finished"));
    screen.process();
    EXPECT_GT(sort->mapToScene({0, 0}).x(), before);
    EXPECT_DOUBLE_EQ(sort->mapToScene({0, 0}).x(), 67 + filter->width() + 9);
    // No filter: Sort alone at 67.
    w.set_library_filter_label(QString());
    screen.process();
    EXPECT_FALSE(screen.exists("LibraryFilterButton"));
    EXPECT_DOUBLE_EQ(sort->mapToScene({0, 0}).x(), 67);
}

TEST(LibrarySlot, EachTapReachesTheWindowsCallbackOfItsRole) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<std::string> raised;
    const auto note = [&](std::string s) { raised.push_back(std::move(s)); };
    w.on_book_chosen([&](int i) { note("row " + std::to_string(i)); });
    w.on_library_row_chosen([&](int i) { note("row menu " + std::to_string(i)); });
    w.on_library_menu_toggled([&](QString key, float, float) { note("menu " + key.toStdString()); });
    w.on_open_library_menu([&] { note("overflow"); });
    w.on_library_paged([&](int p) { note("page " + std::to_string(p)); });
    w.on_library_menu_closed([&] { note("closed"); });
    w.on_library_menu_entry_chosen([&](int i) { note("chosen " + std::to_string(i)); });
    w.on_library_group_chosen([&](int i) { note("group " + std::to_string(i)); });
    w.on_leave_library([&] { note("back"); });
    w.on_edit_collection_books([&] { note("add books"); });

    std::vector<velmar_launcher::ui::BookRow> rows(5);
    for (int i = 0; i < 5; ++i) rows[static_cast<std::size_t>(i)].title = QStringLiteral("Book %1").arg(i);
    w.set_library_rows(rows);
    w.set_library_page_count(3);
    w.set_library_at_top(true);
    w.set_library_filter_label(QStringLiteral("All"));
    w.set_library_sort_label(QStringLiteral("Recent"));
    w.set_library_group_choices(
        {QStringLiteral("Books"), QStringLiteral("Authors"), QStringLiteral("Series"), QStringLiteral("Collections")});
    w.set_current_page(QStringLiteral("library"));
    screen.render();

    screen.tap(500, 562 + 100);   // row 1
    screen.tap(1050, 805 + 100);  // row 2's menu strip
    screen.tap(100, 268);         // Filter
    screen.tap(1200, 269);        // the overflow opener
    screen.tap(221 + 30, 167);    // Authors
    const double down = screen.item("LibraryPager")->property("down_y").toDouble();
    screen.tap(1193, down + 27);  // the pager's down chevron
    EXPECT_EQ(raised,
              (std::vector<std::string>{"row 1", "row menu 2", "menu filter", "overflow", "group 1", "page 1"}));

    raised.clear();
    w.set_library_menu_rows(
        {{QStringLiteral("All"), QStringLiteral("12"), true}, {QStringLiteral("Unread"), QStringLiteral("12"), false}});
    w.set_library_menu_x(67);
    w.set_library_menu_y(327);
    w.set_library_menu_width(425);
    w.set_library_menu_key(QStringLiteral("filter"));
    screen.render();
    screen.tap(500, 1300);               // a book row under no menu entry
    screen.tap(100, 268);                // the Filter button itself
    screen.tap(200, 327 + 9 + 91 + 45);  // "Unread"
    EXPECT_EQ(raised, (std::vector<std::string>{"closed", "closed", "chosen 1"}));

    raised.clear();
    w.set_library_menu_key(QString());
    w.set_library_group_mode(3);
    w.set_library_group_title(QStringLiteral("Holiday"));
    w.set_library_rows({});
    w.set_collections_hint(true);
    screen.render();
    screen.tap(100, 160);  // the group's back chevron
    screen.tap(632, 680);  // Add books
    EXPECT_EQ(raised, (std::vector<std::string>{"back", "add books"}));
}

// A card of five books, each with a Home cover of a grey of its own in the
// cover folder, and the library wired on the session window as the session
// wires it, in the Home layout home.conf names.
struct CoveredCard {
    static constexpr std::uint8_t kShades[5] = {0x10, 0x48, 0x80, 0xB8, 0xF0};
    orvell_testing::TempDir dir;
    books::LibraryView library;
    velmar_launcher::features::library::home::Record home;
    std::map<std::string, std::uint8_t> shade_of;  // by title
    std::shared_ptr<velmar_launcher::features::library::Feature> feature;

    CoveredCard(const velmar_launcher::ui::MainWindow& window, const std::string& layout) {
        const fs::path real = launcher_test::testdata() / "books";
        const fs::path epubs[] = {real / "sample-pandoc.epub", real / "sample-calibre.epub", real / "small.epub"};
        for (const char* f : {"books", "data", "cache/home-art", "prefs"}) fs::create_directories(dir.path / f);
        if (!layout.empty()) orvell_testing::put(dir.path / "prefs/home.conf", "home-layout=" + layout + "\n");
        for (int i = 0; i < 5; ++i) {
            launcher_test::Meta m;
            m.title = "Volume " + std::to_string(i);
            m.author = "Writer";
            const fs::path book = dir.path / "books" / ("v" + std::to_string(i) + ".epub");
            orvell_testing::put(book, launcher_test::epub_variant(epubs[i % 3], m));
            orvell_formats::face::Grey cover = orvell_formats::face::Grey::paper(300, 400);
            std::fill(cover.pixels.begin(), cover.pixels.end(), kShades[i]);
            const auto art = velmar_launcher::artwork::art_path(dir.path / "cache/home-art", book);
            if (art) orvell_testing::put(*art, cover.pgm());
            shade_of[m.title] = kShades[i];
        }
        books::Options o;
        o.prefs = orvell_records::prefs::Store{.mounts = dir.path / "no-mounts", .dir = dir.path / "prefs", .card = {}};
        feature = velmar_launcher::features::library::Feature::wire(
            window, dir.path, {library, home}, std::make_shared<std::optional<fs::path>>(), o);
    }

    // Whether a Home card shows its own book's cover: a picture whose
    // middle is nearer its book's grey than any other book's.
    bool shows_its_cover(const std::string& book, const velmar_launcher::imgcache::Picture& picture) const {
        const auto want = shade_of.find(book);
        if (want == shade_of.end() || !picture || picture->pixels.empty()) return false;
        const auto& p = *picture;
        const int middle = p.pixels[static_cast<std::size_t>(p.height / 2) * p.width + p.width / 2];
        for (const auto& [title, shade] : shade_of)
            if (title != book && std::abs(middle - shade) <= std::abs(middle - want->second)) return false;
        return true;
    }
    bool shows_its_cover(const velmar_launcher::recents::HomeCover& card) const {
        return card.has_picture && shows_its_cover(card.title, card.picture);
    }
};

// Home's first frame shows the covers of the layout it is in, the books'
// own: the shelf's in the standard layout, the carousels' in a carousel
// one. The other layout's and the library page's, which it does not show,
// are made once the frame is on the glass, and every card and row then
// shows its own book's cover.
TEST(LibrarySlot, HomesOtherLayoutAndLibraryCoversComeAfterTheFirstFrameOfHomesLayout) {
    SessionScreen screen;
    for (const std::string layout : {"", "carousel", "wide-carousel"}) {
        SCOPED_TRACE(layout.empty() ? "standard" : layout);
        CoveredCard card(screen.window(), layout);
        ASSERT_TRUE(card.feature);
        const auto& records = card.feature->books()->home_records;
        const auto& current = records[card.feature->books()->position];
        const auto shelf_shown = [&] {
            if (card.home.home_shelf_rows.size() != 4u) return false;
            for (std::size_t i = 0; i < 4; ++i)
                if (card.home.home_shelf_rows[i].title != records[i].title ||
                    !card.shows_its_cover(card.home.home_shelf_rows[i]))
                    return false;
            return true;
        };
        const bool carousel = !layout.empty();
        EXPECT_EQ(shelf_shown(), !carousel);
        EXPECT_EQ(card.home.carousel_cards[2].title == current.title, carousel);
        EXPECT_EQ(card.shows_its_cover(card.home.wide_cards[2]), carousel);
        ASSERT_EQ(card.library.library_rows.size(), 5u);
        for (const auto& r : card.library.library_rows) EXPECT_FALSE(r.cover) << r.title;

        // One part a frame: the library page's covers first, each in a
        // frame and the page filled from them in the next, and the loop is
        // told more is to come until the last.
        const int page_rows = static_cast<int>(card.library.library_rows.size());
        for (int row = 0; row < page_rows; ++row) {
            ASSERT_TRUE(card.feature->busy());
            ASSERT_TRUE(card.feature->shown());
            for (const auto& r : card.library.library_rows) EXPECT_FALSE(r.cover) << row;
        }
        ASSERT_TRUE(card.feature->shown());
        for (const auto& r : card.library.library_rows) EXPECT_TRUE(card.shows_its_cover(r.title, r.cover)) << r.title;
        EXPECT_EQ(shelf_shown(), !carousel);
        EXPECT_TRUE(card.feature->busy());
        int frames = page_rows + 1;
        while (card.feature->busy() && frames < 60) {
            ASSERT_TRUE(card.feature->shown());
            ++frames;
        }
        EXPECT_FALSE(card.feature->busy());
        // The carousels' covers, when they come after, each in two frames
        // (its resample, its levels) before the cards are filled.
        const std::size_t ahead =
            carousel ? 0
                     : velmar_launcher::features::library::home::card_slots(records.size(),
                                                                            card.feature->books()->position)
                           .size();
        if (!carousel) EXPECT_GT(ahead, 0u) << "the fixture has no carousel cards";
        EXPECT_EQ(frames, page_rows + 2 + 2 * static_cast<int>(ahead));
        EXPECT_TRUE(shelf_shown());
        ASSERT_EQ(card.library.library_rows.size(), 5u);
        for (const auto& r : card.library.library_rows) EXPECT_TRUE(card.shows_its_cover(r.title, r.cover)) << r.title;
        EXPECT_EQ(card.home.carousel_cards[2].title, current.title);
        for (const auto& c : card.home.carousel_cards) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        for (const auto& c : card.home.wide_cards) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        // Written into the window, as a carousel chosen later would show it.
        EXPECT_EQ(screen.window().model()->get_carousel_card_3_shown(), true);
    }
}

// A card of ten books, each with a Home cover of its own grey, and the
// library wired as the session wires it: Home drawn from the records the
// last scan kept, the card scanned after Home's first frame.
struct KeptCard {
    orvell_testing::TempDir dir;

    KeptCard() {
        const fs::path real = launcher_test::testdata() / "books";
        const fs::path epubs[] = {real / "sample-pandoc.epub", real / "sample-calibre.epub", real / "small.epub"};
        for (const char* f : {"books", "data", "cache/home-art", "prefs"}) fs::create_directories(dir.path / f);
        for (int i = 0; i < 10; ++i) add("v" + std::to_string(i) + ".epub", "Volume " + std::to_string(i), epubs[i % 3],
                                         static_cast<std::uint8_t>(0x10 + 0x16 * i));
    }
    void add(const std::string& file, const std::string& title, const fs::path& from, std::uint8_t shade) const {
        launcher_test::Meta m;
        m.title = title;
        m.author = "Writer";
        const fs::path book = dir.path / "books" / file;
        orvell_testing::put(book, launcher_test::epub_variant(from, m));
        orvell_formats::face::Grey cover = orvell_formats::face::Grey::paper(300, 400);
        std::fill(cover.pixels.begin(), cover.pixels.end(), shade);
        if (const auto art = velmar_launcher::artwork::art_path(dir.path / "cache/home-art", book))
            orvell_testing::put(*art, cover.pgm());
    }
    fs::path kept() const { return dir.path / "cache" / velmar_launcher::library::HomeStart::kFileName; }
};

// One start of the library over the card.
struct Start {
    books::LibraryView library;
    velmar_launcher::features::library::home::Record home;
    std::shared_ptr<velmar_launcher::features::library::Feature> feature;
    // Home's record as the first frame draws it.
    velmar_launcher::features::library::home::Record first_frame;

    Start(const velmar_launcher::ui::MainWindow& window, const KeptCard& card) : Start(window, card.dir.path) {}
    Start(const velmar_launcher::ui::MainWindow& window, const fs::path& root) {
        books::Options o;
        o.prefs = orvell_records::prefs::Store{.mounts = root / "no-mounts", .dir = root / "prefs", .card = {}};
        o.home_from_kept = true;
        feature = velmar_launcher::features::library::Feature::wire(
            window, root, {library, home}, std::make_shared<std::optional<fs::path>>(), o);
        first_frame = home;
    }
    // The frames after the first, until nothing is owed; how many.
    int settle() {
        int frames = 0;
        while (feature->busy() && frames < 40) {
            EXPECT_TRUE(feature->shown());
            ++frames;
        }
        EXPECT_FALSE(feature->busy());
        return frames;
    }
};

bool same_picture(const velmar_launcher::imgcache::Picture& a, const velmar_launcher::imgcache::Picture& b) {
    if (!a || !b) return !a && !b;
    return a->width == b->width && a->height == b->height && a->pixels == b->pixels;
}

bool same_cover(const velmar_launcher::recents::HomeCover& a, const velmar_launcher::recents::HomeCover& b) {
    return a.title == b.title && a.progress == b.progress && a.width == b.width && a.has_picture == b.has_picture &&
           same_picture(a.picture, b.picture);
}

// Home as it is drawn: the window's record, every strip and card with its
// cover's pixels, and the side cards' pictures.
void expect_same_home(const velmar_launcher::features::library::home::Record& a,
                      const velmar_launcher::features::library::home::Record& b) {
    EXPECT_TRUE(static_cast<const velmar_launcher::ui::HomeView&>(a) ==
                static_cast<const velmar_launcher::ui::HomeView&>(b));
    const auto same_strip = [](const auto& x, const auto& y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same_cover);
    };
    EXPECT_TRUE(same_strip(a.home_shelf_rows, b.home_shelf_rows));
    EXPECT_TRUE(same_strip(a.home_book_rows, b.home_book_rows));
    EXPECT_TRUE(same_strip(a.carousel_cards, b.carousel_cards));
    EXPECT_TRUE(same_strip(a.wide_cards, b.wide_cards));
    EXPECT_TRUE(same_picture(a.left_card_picture, b.left_card_picture));
    EXPECT_TRUE(same_picture(a.right_card_picture, b.right_card_picture));
}

std::vector<std::string> shelf_titles(const velmar_launcher::features::library::home::Record& home) {
    std::vector<std::string> out;
    for (const auto& c : home.home_shelf_rows) out.push_back(c.title);
    return out;
}

// Covers the cover queue brings in once Home is up: the library page's
// rows take theirs at once; Home keeps what it shows while each of its
// covers is fitted in a frame of its own, its layout filled from them
// first, then the other; and it ends as a start over those covers draws
// it, pixel for pixel.
TEST(LibrarySlot, CoversThatCameInReachHomeAPartAFrameAndEndAsAStartDrawsThem) {
    SessionScreen screen;
    for (const std::string layout : {"", "carousel"}) {
        SCOPED_TRACE(layout.empty() ? "standard" : layout);
        CoveredCard card(screen.window(), layout);
        ASSERT_TRUE(card.feature);
        while (card.feature->busy()) ASSERT_TRUE(card.feature->shown());
        const auto before = card.home;
        // The queue's new covers: another size and each book another grey;
        // the fits kept of the old ones go with them, as the queue's sweep
        // takes them.
        for (const auto& e : fs::directory_iterator(card.dir.path / "cache/home-art"))
            if (e.path().extension().native().starts_with(".fit-")) fs::remove(e.path());
        const auto& records = card.feature->books()->home_records;
        std::map<std::string, std::uint8_t> shade_of;
        for (std::size_t i = 0; i < records.size(); ++i) {
            orvell_formats::face::Grey cover = orvell_formats::face::Grey::paper(330, 440);
            const std::uint8_t shade = CoveredCard::kShades[(i + 2) % 5];
            std::fill(cover.pixels.begin(), cover.pixels.end(), shade);
            const auto art = velmar_launcher::artwork::art_path(card.dir.path / "cache/home-art", records[i].path);
            ASSERT_TRUE(art);
            orvell_testing::put(*art, cover.pgm());
            shade_of[records[i].title] = shade;
        }
        card.shade_of = shade_of;
        // The strips and cards with covers as the glass shows them.
        const auto same_strips = [&] {
            const auto same = [](const auto& x, const auto& y) {
                return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same_cover);
            };
            return same(card.home.home_shelf_rows, before.home_shelf_rows) &&
                   same(card.home.home_book_rows, before.home_book_rows) &&
                   same(card.home.carousel_cards, before.carousel_cards) &&
                   same(card.home.wide_cards, before.wide_cards);
        };
        card.feature->show();
        ASSERT_EQ(card.library.library_rows.size(), 5u);
        for (const auto& r : card.library.library_rows) EXPECT_TRUE(card.shows_its_cover(r.title, r.cover)) << r.title;
        EXPECT_TRUE(same_strips());
        const std::size_t lists = velmar_launcher::features::library::home::list_covers(records.size());
        const std::size_t cards =
            velmar_launcher::features::library::home::card_slots(records.size(), card.feature->books()->position)
                .size();
        ASSERT_GT(lists, 0u);
        ASSERT_GT(cards, 0u);
        // Home's own layout changes once all its covers are made (a
        // carousel's each in two frames, its resample and its levels), and
        // not before; the frame of the library page's covers makes none.
        const std::size_t own = 1 + (layout.empty() ? lists : 2 * cards);
        for (std::size_t frame = 0; frame < own; ++frame) {
            ASSERT_TRUE(card.feature->busy()) << frame;
            ASSERT_TRUE(card.feature->shown());
            EXPECT_TRUE(same_strips()) << frame;
        }
        ASSERT_TRUE(card.feature->shown());
        if (layout.empty()) {
            for (const auto& c : card.home.home_shelf_rows) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        } else {
            for (const auto& c : card.home.carousel_cards) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        }
        std::size_t frames = own + 1;
        while (card.feature->busy() && frames < 40) {
            ASSERT_TRUE(card.feature->shown());
            ++frames;
        }
        EXPECT_FALSE(card.feature->busy());
        EXPECT_EQ(frames, 1 + lists + 2 * cards + 2);
        for (const auto& c : card.home.home_shelf_rows) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        for (const auto& c : card.home.carousel_cards) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        for (const auto& c : card.home.wide_cards) EXPECT_TRUE(card.shows_its_cover(c)) << c.title;
        // A start that finds these covers made draws the same Home.
        books::LibraryView library;
        velmar_launcher::features::library::home::Record home;
        books::Options o;
        o.prefs = orvell_records::prefs::Store{.mounts = card.dir.path / "no-mounts", .dir = card.dir.path / "prefs", .card = {}};
        auto start = velmar_launcher::features::library::Feature::wire(
            screen.window(), card.dir.path, {library, home}, std::make_shared<std::optional<fs::path>>(), o);
        while (start->busy()) ASSERT_TRUE(start->shown());
        expect_same_home(card.home, home);
    }
}

// A start after a whole scan draws Home's first frame from the records
// that scan kept, the same Home a start that scans first draws, and scans
// the card a part a frame after it; over a card that changed since, Home
// ends as a start that scans first ends: the removed book gone, the new
// one there. A kept file that cannot be read is set aside, and that start
// scans first.
TEST(LibrarySlot, HomeDrawnFromTheKeptRecordsIsTheScannedHomeAndEndsRightOverAChangedCard) {
    SessionScreen screen;
    KeptCard card;
    Start scanned(screen.window(), card);
    EXPECT_FALSE(scanned.feature->books()->scan_pending());
    ASSERT_TRUE(fs::exists(card.kept()));
    scanned.settle();
    EXPECT_EQ(shelf_titles(scanned.first_frame),
              (std::vector<std::string>{"Volume 0", "Volume 1", "Volume 2", "Volume 3"}));

    {
        SCOPED_TRACE("the card as it was");
        Start kept(screen.window(), card);
        ASSERT_TRUE(kept.feature->books()->scan_pending());
        EXPECT_TRUE(kept.feature->books()->books.empty());
        expect_same_home(kept.first_frame, scanned.first_frame);
        // The scan comes in parts, the loop told more is owed.
        EXPECT_TRUE(kept.feature->busy());
        ASSERT_TRUE(kept.feature->shown());
        EXPECT_TRUE(kept.feature->books()->scan_pending());
        while (kept.feature->books()->scan_pending()) ASSERT_TRUE(kept.feature->shown());
        // Nothing Home shows changed: no strip row is written again.
        EXPECT_EQ(kept.home.rows_written, 0u);
        expect_same_home(kept.home, kept.first_frame);
        kept.settle();
        expect_same_home(kept.home, scanned.home);
        EXPECT_EQ(kept.library.library_rows.size(), scanned.library.library_rows.size());
        EXPECT_EQ(kept.feature->books()->books, scanned.feature->books()->books);
    }

    // A book removed, a new one whose title comes first.
    fs::remove(card.dir.path / "books/v0.epub");
    card.add("new.epub", "Another", launcher_test::testdata() / "books/small.epub", 0xFF);
    Start changed(screen.window(), card);
    ASSERT_TRUE(changed.feature->books()->scan_pending());
    // Its first frame is the kept Home (the removed book's cover is gone
    // with its file).
    EXPECT_EQ(shelf_titles(changed.first_frame), shelf_titles(scanned.first_frame));
    changed.settle();
    EXPECT_EQ(shelf_titles(changed.home), (std::vector<std::string>{"Another", "Volume 1", "Volume 2", "Volume 3"}));
    EXPECT_EQ(changed.home.home_lists_caption, scanned.home.home_lists_caption);
    // A start whose library page is asked for before its scan is done
    // shows the whole library there.
    {
        Start asked(screen.window(), card);
        ASSERT_TRUE(asked.feature->books()->scan_pending());
        EXPECT_TRUE(asked.library.library_rows.empty());
        asked.feature->open_library();
        EXPECT_FALSE(asked.feature->books()->scan_pending());
        ASSERT_EQ(asked.library.library_rows.size(), changed.library.library_rows.size());
        EXPECT_EQ(asked.library.library_rows.front().title, "Another");
        EXPECT_EQ(shelf_titles(asked.home), shelf_titles(changed.home));
    }
    fs::remove(card.kept());
    Start fresh(screen.window(), card);
    EXPECT_FALSE(fresh.feature->books()->scan_pending());
    fresh.settle();
    expect_same_home(changed.home, fresh.home);

    // Cut short, as a crash mid-write might leave it.
    const std::string whole = orvell_testing::slurp(card.kept());
    orvell_testing::put(card.kept(), whole.substr(0, whole.size() - 3));
    std::optional<Start> unreadable;
    const auto said = orvell_testing::said([&] { unreadable.emplace(screen.window(), card); });
    EXPECT_FALSE(unreadable->feature->books()->scan_pending());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("is not a record of Home; set aside as home-start.unreadable"), std::string::npos) << said[0];
    fs::path aside = card.kept();
    aside += ".unreadable";
    EXPECT_EQ(orvell_testing::slurp(aside), whole.substr(0, whole.size() - 3));
    // The scan kept Home again.
    EXPECT_EQ(orvell_testing::slurp(card.kept()), whole);
    expect_same_home(unreadable->first_frame, fresh.first_frame);
}

constexpr const char* kChildRoot = "VELMAR_HOME_START_CHILD_ROOT";

// The child of the fault test: one start over the card, to its scan's end.
TEST(HomeStartChild, DISABLED_StartsOverTheCard) {
    const char* root = std::getenv(kChildRoot);
    ASSERT_TRUE(root);
    SessionScreen screen;
    Start start(screen.window(), fs::path(root));
    start.settle();
}

// What a write of the kept Home left in the cache folder beside it: its
// temporaries, and a file set aside.
std::vector<std::string> temporaries_of_home(const KeptCard& card) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(card.kept().parent_path())) {
        const std::string name = e.path().filename();
        if (name.starts_with(velmar_launcher::library::HomeStart::kFileName) && e.path() != card.kept())
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A start over a card that changed since the kept Home was written, killed
// at the kept file's write or rename, leaves the old file whole, and the
// next start draws its first frame from it, ends on the changed card and
// keeps the new Home, with no temporary left; on a full card at either the
// log says which file could not be written, the old file stays, and no
// temporary is left.
TEST(LibrarySlot, AKeptHomeSavedUnderFaultsIsTheOldOneOrTheNewOneWholeAndTheNextStartDrawsIt) {
    if (!orvell_testing::strace_injects()) GTEST_SKIP() << "strace cannot inject faults here";
    SessionScreen screen;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // A card whose kept Home is that of its ten books, and a book added
    // since whose title comes first; the Home its first start drew.
    struct Changed {
        KeptCard card;
        std::string before;
        velmar_launcher::features::library::home::Record scanned;
    };
    const auto changed = [&] {
        auto c = std::make_unique<Changed>();
        {
            Start first(screen.window(), c->card);
            first.settle();
            c->scanned = first.first_frame;
        }
        c->before = orvell_testing::slurp(c->card.kept());
        c->card.add("new.epub", "Another", launcher_test::testdata() / "books/small.epub", 0xFF);
        return c;
    };
    const auto child = [&](const fs::path& root, const std::string& strace) {
        return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " + std::string(kChildRoot) + "=" +
               orvell_testing::sh(root.string()) + " " + strace + " " + orvell_testing::sh(self) +
               " --gtest_also_run_disabled_tests --gtest_filter=HomeStartChild.DISABLED_StartsOverTheCard";
    };
    for (const char* call : {"write", "rename"}) {
        // The kept file's calls among the child's.
        std::vector<int> whens;
        {
            const auto c = changed();
            const auto traced = orvell_testing::traced_calls(
                [&](const std::string& strace) { return child(c->card.dir.path, strace); }, call,
                [](const std::string& line) { return line.find("/cache/home-start") != std::string::npos; });
            ASSERT_TRUE(traced) << call;
            whens = *traced;
            ASSERT_NE(orvell_testing::slurp(c->card.kept()), c->before) << "the child kept no new Home";
        }
        ASSERT_FALSE(whens.empty()) << call;
        for (const char* fault : {"signal=KILL", "error=ENOSPC"}) {
            for (const int when : whens) {
                SCOPED_TRACE(std::string(call) + " #" + std::to_string(when) + " " + fault);
                const auto c = changed();
                const fs::path err = c->card.dir.path / "said";
                const auto status = orvell_testing::run(
                    child(c->card.dir.path, std::string("strace -qq -o /dev/null -e inject=") + call + ":" + fault +
                                                ":when=" + std::to_string(when)) +
                    " >/dev/null 2>" + orvell_testing::sh(err.string()) + "; echo $?");
                ASSERT_TRUE(status);
                EXPECT_EQ(*status, std::string_view(fault) == "signal=KILL" ? "137\n" : "0\n");
                EXPECT_EQ(orvell_testing::slurp(c->card.kept()), c->before) << "the old file did not stay";
                const std::string cannot = "slate-session: library: cannot write " + c->card.kept().string() +
                                           ": No space left on device (os error 28)";
                const std::string err_text = orvell_testing::slurp(err);
                fs::remove(err);
                const auto lines = orvell_testing::unstamped(err_text);
                const bool full = std::string_view(fault) == "error=ENOSPC";
                EXPECT_EQ(std::find(lines.begin(), lines.end(), cannot) != lines.end(), full) << err_text;
                if (full) EXPECT_EQ(temporaries_of_home(c->card), std::vector<std::string>{});

                // The next start, untouched, as a program's start (its
                // first write in a folder sweeps what a kill left there).
                orvell_platform::files::testing::forget_sweeps();
                Start next(screen.window(), c->card);
                ASSERT_TRUE(next.feature->books()->scan_pending()) << "the old file was not taken";
                expect_same_home(next.first_frame, c->scanned);
                next.settle();
                EXPECT_EQ(shelf_titles(next.home).front(), "Another");
                const std::string after = orvell_testing::slurp(c->card.kept());
                EXPECT_NE(after, c->before);
                const auto read = velmar_launcher::library::parse_home_start(after);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->total, 11u);
                EXPECT_EQ(temporaries_of_home(c->card), std::vector<std::string>{});
            }
        }
    }
}

// A kept Home that counts more books than any card holds (a damaged
// count) is set aside, not given a place for each, and that start scans
// first.
TEST(LibrarySlot, AKeptHomeCountingMoreBooksThanACardHoldsIsSetAside) {
    SessionScreen screen;
    KeptCard card;
    velmar_launcher::features::library::home::Record scanned;
    {
        Start first(screen.window(), card);
        first.settle();
        scanned = first.home;
    }
    const std::string whole = orvell_testing::slurp(card.kept());
    const std::size_t head = whole.find('\n') + 1;
    const std::string count = whole.substr(head, whole.find('\t', head) - head);
    ASSERT_EQ(count, "10");
    const std::string damaged = whole.substr(0, head) + "1000000000000" + whole.substr(head + count.size());
    orvell_testing::put(card.kept(), damaged);
    std::optional<Start> next;
    const auto said = orvell_testing::said([&] { next.emplace(screen.window(), card); });
    EXPECT_FALSE(next->feature->books()->scan_pending());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("is not a record of Home; set aside as home-start.unreadable"), std::string::npos) << said[0];
    next->settle();
    expect_same_home(next->home, scanned);
    EXPECT_EQ(orvell_testing::slurp(card.kept()), whole);
}

}  // namespace
