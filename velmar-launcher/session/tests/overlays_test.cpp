// Sheets over the session's window in this process, drawn by the loop's
// turns into the session's pixels and touched through the session's
// dispatch with points of the reMarkable 2's glass:
//
// - the town search typed on the session's own on-screen keyboard: the
//   weather's "Which town?" opened through the window's callback (the
//   weather module answers it), the keys found on the picture (each cap's
//   frame, each caption read by tesseract), and fingers on the keys, whose
//   handler types into the field, until the field on the picture reads
//   "Bern";
// - the collection chooser over thirteen pandoc-made books with Russian
//   titles: six, six and one a page, the titles on the picture, the
//   chevrons turning the pages, a row tapped and "Save" storing it.
#include "session_fixture.h"
#include "dispatch.h"
#include "loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QQuickItem>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/collections.h"
#include "velmar_launcher/library.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace fs = std::filesystem;
using orvell_platform_linux::input::Event;

constexpr double kScale = 1404.0 / 1264.0;

// The session's pixels as a picture.
QImage picture(const ss::Session& s) {
    return QImage(reinterpret_cast<const uchar*>(s.pixels.data()), static_cast<int>(s.width),
                  static_cast<int>(s.height), static_cast<int>(s.width * 2), QImage::Format_RGB16)
        .copy();
}

// A window point pressed and lifted on the reMarkable 2's glass (its y runs
// against the panel's), then a turn of the loop.
void tap(session_test::SessionFixture& f, QPointF at) {
    const auto x = static_cast<std::int32_t>(std::lround(at.x() * kScale));
    const auto y = static_cast<std::int32_t>(std::lround(1871 - at.y() * kScale));
    const std::vector<Event> batch = {Event::touch_down(x, y), Event::touch_up(x, y)};
    ss::dispatch(f.session(), batch);
    f.settle();
    ASSERT_FALSE(ss::turn(f.session()));
}

// What tesseract reads in a box of the picture (one line, or one
// character), letters and digits only.
std::string ocr(const QImage& glass, const QRect& box, const fs::path& dir, const std::string& options) {
    static int n = 0;
    const fs::path png = dir / ("read-" + std::to_string(n++) + ".png");
    if (!glass.copy(box).save(QString::fromStdString(png.string()))) return {};
    return orvell_testing::run(std::string(orvell_testing::kTesseract) + " " + orvell_testing::sh(png.string()) +
                               " stdout " + options + " 2>/dev/null")
        .value_or("");
}
std::string read(const QImage& glass, const QRect& box, const fs::path& dir, int psm) {
    const std::string out = ocr(glass, box, dir, "--psm " + std::to_string(psm));
    std::string letters;
    for (unsigned char c : out) {
        if (std::isalnum(c)) letters += static_cast<char>(c);
    }
    return letters;
}

// The key caps on the picture: each framed cap's ink outline is one
// connected run of dark pixels enclosing its face, far larger than any
// caption's stroke. Boxes in picture pixels, below `top`.
std::vector<QRect> caps_on(const QImage& glass, int top) {
    const int w = glass.width(), h = glass.height();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h, 0);
    auto dark = [&](int x, int y) { return qGray(glass.pixel(x, y)) < 128; };
    std::vector<QRect> caps;
    std::vector<QPoint> stack;
    for (int y = top; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (seen[i] || !dark(x, y)) continue;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            stack.push_back({x, y});
            seen[i] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x()), y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < top || q.x() >= w || q.y() >= h) continue;
                    const std::size_t j = static_cast<std::size_t>(q.y()) * w + q.x();
                    if (!seen[j] && dark(q.x(), q.y())) seen[j] = 1, stack.push_back(q);
                }
            }
            if (x1 - x0 > 60 && y1 - y0 > 60) caps.push_back(QRect(QPoint(x0, y0), QPoint(x1, y1)));
        }
    }
    return caps;
}

TEST(TownSearch, TypedKeyByKeyOnTheKeyboardFoundOnThePicture) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    s.settle = std::chrono::seconds(0);
    ASSERT_FALSE(ss::turn(s));
    s.window->invoke_open_place_entry();
    f.settle();
    ASSERT_FALSE(ss::turn(s));
    ASSERT_TRUE(f.window().get_place_entry_open());
    ASSERT_TRUE(f.window().get_text_input_active()) << "the field took the focus and brought the keyboard";

    // The keys: every cap below the keyboard's top, its caption read.
    const QImage glass = picture(s);
    ASSERT_TRUE(glass.save(QString::fromStdString((f.root() / "town-search.png").string())));
    const int top = static_cast<int>(f.window().get_keyboard_top() * kScale);
    const auto caps = caps_on(glass, top);
    ASSERT_GE(caps.size(), 26u) << "caps on the picture at " << f.root() / "town-search.png";
    std::map<std::string, QRect> by_caption;
    for (const QRect& cap : caps) {
        const std::string text = read(glass, cap.adjusted(8, 8, -8, -8), f.root(), 10);
        if (text.size() == 1) by_caption.emplace(text, cap);
    }
    for (const char* key : {"b", "e", "r", "n"})
        ASSERT_TRUE(by_caption.contains(key)) << key << " was not found on " << f.root() / "town-search.png";
    // Shift: the first cap of the row of "b" (shift, z, x, c, v, b, n, m).
    const QRect b = by_caption["b"];
    std::optional<QRect> shift;
    for (const QRect& cap : caps) {
        if (std::abs(cap.center().y() - b.center().y()) < 10 && (!shift || cap.left() < shift->left())) shift = cap;
    }
    ASSERT_TRUE(shift && shift->right() < b.left() - 4 * b.width()) << "no key four keys left of b";

    auto middle = [](const QRect& cap) { return QPointF(cap.center().x() / kScale, cap.center().y() / kScale); };
    // The field on the picture: the sheet's panel at (192, 300), its field
    // at (40, 140), 800 x 96.
    const QRect field(static_cast<int>((192 + 40 + 6) * kScale), static_cast<int>((300 + 140 + 6) * kScale),
                      static_cast<int>((800 - 12) * kScale), static_cast<int>((96 - 12) * kScale));
    struct Step {
        std::vector<QRect> keys;
        const char* shows;
    };
    const Step steps[] = {{{*shift, by_caption["b"]}, "B"},
                          {{by_caption["e"]}, "Be"},
                          {{by_caption["r"]}, "Ber"},
                          {{by_caption["n"]}, "Bern"}};
    for (const Step& step : steps) {
        for (const QRect& key : step.keys) tap(f, middle(key));
        // The field holds what is typed; its accept will carry it.
        const QQuickItem* typed = f.window().root()->findChild<QQuickItem*>(QStringLiteral("EntryField"));
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->property("text").toString().toStdString(), step.shows);
        // The caret stands right after the text; tesseract may read it as
        // one more stroke.
        const std::string shown = read(picture(s), field, f.root(), 7);
        EXPECT_TRUE(shown == step.shows ||
                    (shown.size() == std::strlen(step.shows) + 1 && shown.starts_with(step.shows) &&
                     std::string("lI1i").find(shown.back()) != std::string::npos))
            << "the field on the glass reads " << shown << ", not " << step.shows;
    }
    EXPECT_TRUE(f.window().get_place_entry_open()) << "typing leaves the sheet open";
}

// Thirteen books made by pandoc, each with a Russian title, by one author.
const char* const kTitles[] = {"Анна Каренина", "Белые ночи", "Бесы",  "Война и мир",  "Герой нашего времени",
                               "Горе от ума",   "Двойник",    "Идиот", "Мёртвые души", "Обломов",
                               "Отцы и дети",   "Ревизор",    "Шинель"};

TEST(CollectionChooser, ThirteenRussianTitlesPageSixSixAndOneAndASavedRowIsStored) {
    if (!orvell_testing::have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    if (orvell_testing::run("tesseract --list-langs 2>&1").value_or("").find("rus") == std::string::npos)
        GTEST_SKIP() << "tesseract's Russian data (tesseract-ocr-rus) is not installed";
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    s.settle = std::chrono::seconds(0);
    const fs::path text = f.root() / "book.md";
    std::ofstream(text) << "# Глава первая\n\nВсе счастливые семьи похожи друг на друга.\n";
    for (std::size_t i = 0; i < std::size(kTitles); ++i) {
        // pandoc reads its arguments in the locale's encoding.
        const fs::path epub = f.root() / ("root/books/book-" + std::to_string(i) + ".epub");
        ASSERT_TRUE(orvell_testing::run("LC_ALL=C.UTF-8 pandoc -o " + orvell_testing::sh(epub.string()) +
                                        " --metadata title=" + orvell_testing::sh(kTitles[i]) +
                                        " --metadata author='Лев Толстой' " + orvell_testing::sh(text.string()) +
                                        " 2>&1"))
            << kTitles[i];
    }
    auto& books = *s.features.books;
    books.poll({s.views.library});
    ASSERT_EQ(books.books.size(), std::size(kTitles));
    // A new collection as the library makes one: its overflow menu's "New
    // collection", the name in the entry's field, the entry's action
    // button tapped; the chooser opens for it.
    const std::string name = "Русская классика";
    f.window().set_current_page(QStringLiteral("library"));
    s.window->invoke_open_library_menu();
    s.window->invoke_library_menu_entry_chosen(2);
    f.settle();
    ASSERT_FALSE(ss::turn(s));
    ASSERT_TRUE(f.window().model()->get_collection_entry_open());
    s.window->set_collection_entry_text(QString::fromStdString(name));
    f.settle();
    tap(f, QPointF(192 + 460 + 190, 300 + 318 + 60));
    ASSERT_FALSE(f.window().model()->get_collection_entry_open())
        << f.window().model()->get_collection_entry_message().toStdString();
    ASSERT_EQ(f.window().get_chooser_collection().toStdString(), name);

    // Page by page: the rows the module gave, their titles on the picture,
    // "Page n of 3"; the next chevron (card 150..300 across, 1290..1440
    // down) turns on.
    std::vector<std::string> seen;
    const std::size_t sizes[] = {6, 6, 1};
    for (int page = 0; page < 3; ++page) {
        const auto rows = s.views.library.chooser_rows;
        ASSERT_EQ(rows.size(), sizes[page]) << "page " << page;
        EXPECT_EQ(f.window().model()->get_chooser_page(), page);
        EXPECT_EQ(f.window().model()->get_chooser_page_count(), 3);
        const QImage glass = picture(s);
        const fs::path png = f.root() / ("chooser-" + std::to_string(page) + ".png");
        ASSERT_TRUE(glass.save(QString::fromStdString(png.string())));
        const std::string header =
            ocr(glass, QRect(0, 0, glass.width(), static_cast<int>(280 * kScale)), f.root(), "-l rus+eng --psm 11");
        EXPECT_NE(header.find("Page " + std::to_string(page + 1) + " of 3"), std::string::npos) << header;
        EXPECT_NE(header.find("Русская"), std::string::npos) << header;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The row's first line: card (60, 20), 994 x 56.
            const QRect line(static_cast<int>((25 + 60) * kScale), static_cast<int>((25 + 280 + 150 * i + 20) * kScale),
                             static_cast<int>(994 * kScale), static_cast<int>(56 * kScale));
            const std::string read_back = ocr(glass, line, f.root(), "-l rus --psm 7");
            // The title's first word: italics read back less surely than
            // whole lines of roman type.
            const std::string first = rows[i].title.substr(0, rows[i].title.find(' '));
            EXPECT_NE(read_back.find(first), std::string::npos)
                << rows[i].title << " read as " << read_back << " on " << png;
            seen.push_back(rows[i].title);
        }
        if (page < 2) tap(f, QPointF(25 + 225, 25 + 1365));
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> all_titles(std::begin(kTitles), std::end(kTitles));
    std::sort(all_titles.begin(), all_titles.end());
    EXPECT_EQ(seen, all_titles);

    // The last page's one row tapped, then "Save": the book is the
    // collection's, in the file, and the chooser is gone.
    const std::string last = s.views.library.chooser_rows[0].title;
    tap(f, QPointF(25 + 600, 25 + 280 + 75));
    ASSERT_TRUE(s.views.library.chooser_rows[0].marked);
    tap(f, QPointF(25 + 984 + 105, 25 + 1470 + 45));
    EXPECT_TRUE(f.window().get_chooser_collection().isEmpty());
    const auto saved =
        velmar_launcher::collections::parse(orvell_testing::slurp(books.data_folder() / "collections.tab"));
    const auto* c = saved.find(name);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->members.size(), 1u);
    EXPECT_EQ(velmar_launcher::library::book_from_path(c->members[0]).title, last);
}

}  // namespace
