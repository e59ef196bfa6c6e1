// The cover frame and the Home shelf (the "Standard" layout): the frame's
// picture, glyph and clip; the shelf's tiles, covers centred in their slots,
// the empty notice, the fan of covers, its taps, and dark mode.
#include <string>
#include <vector>

#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

std::unique_ptr<Scene> frame_scene() {
    return load(R"(
        Rectangle {
            width: 400; height: 400; color: "#808080"
            CardFrame { objectName: "frame"; x: 100; y: 50; width: 200; height: 300 }
        })",
                400, 400);
}

TEST(CardFrame, WithoutACoverTheBookGlyphStandsCentred) {
    auto s = frame_scene();
    ASSERT_TRUE(s);
    s->set("frame", "cover", QVariant::fromValue(cover_picture(40, 60)));
    s->set("frame", "has_cover", false);
    s->render();
    EXPECT_EQ(s->geometry("CardFrameGlyph"), QRectF(125, 125, 150, 150));
    EXPECT_FALSE(s->visible("CardFrameCover"));
    // Only the glyph's strokes are dark: the cover's cross is not drawn.
    EXPECT_EQ(s->grey(110, 60), 255);
    EXPECT_GT(dark_pixels(*s, 125, 125, 150, 150), 300);
    EXPECT_EQ(dark_pixels(*s, 101, 51, 20, 60), 0);

    // Switching the flag shows the cover in the same frame.
    const QPointer<QQuickItem> frame = s->item("frame");
    s->set("frame", "has_cover", true);
    s->render();
    EXPECT_EQ(frame.data(), s->item("frame"));
    EXPECT_FALSE(s->visible("CardFrameGlyph"));
    EXPECT_EQ(s->geometry("CardFrameCover"), QRectF(101, 51, 198, 298));
    EXPECT_LT(s->grey(105, 57), 64);  // the cross from the top left corner
}

TEST(CardFrame, BorderGroundAndAnEmptyPicture) {
    auto s = frame_scene();
    ASSERT_TRUE(s);
    s->render();
    EXPECT_NEAR(s->grey(100, 200), 0xCD, 3);  // the border
    EXPECT_NEAR(s->grey(299, 200), 0xCD, 3);
    EXPECT_EQ(s->grey(200, 200), 255);  // the ground, nothing else
    EXPECT_NEAR(s->grey(99, 200), 0x80, 2);
    DarkMode dark;
    s->set("frame", "has_cover", false);
    s->render();
    EXPECT_NEAR(s->grey(100, 200), 0x32, 3);
    EXPECT_EQ(s->grey(110, 60), 0);
    EXPECT_GT(72 * 0 + 150 * 150 - dark_pixels(*s, 125, 125, 150, 150), 300);  // white strokes
}

TEST(CardFrame, FittedCoversAreLetterboxedOnGround) {
    auto s = frame_scene();
    ASSERT_TRUE(s);
    // A landscape picture fitted into 198 x 298 is 198 x 99, centred.
    s->set("frame", "cover", QVariant::fromValue(cover_picture(200, 100)));
    s->set("frame", "fill_cover", false);
    s->render();
    EXPECT_NEAR(s->get("CardFrameCover", "painted_height").toDouble(), 99, 1e-6);
    EXPECT_NEAR(s->get("CardFrameCover", "painted_y").toDouble(), 99.5, 1e-6);
    EXPECT_EQ(s->grey(200, 100), 255);  // ground above the picture
    EXPECT_EQ(s->grey(200, 300), 255);  // and below it
    EXPECT_LT(s->grey(200, 200), 64);   // the cross's middle
    s->set("frame", "fill_cover", true);
    s->render();
    EXPECT_LT(s->grey(200, 200), 64);
    EXPECT_NE(s->grey(200, 100), 255);  // stretched over the whole inset
}

TEST(CardFrame, ANarrowFrameCutsItsGlyphAtItsEdges) {
    auto s = frame_scene();
    ASSERT_TRUE(s);
    s->set("frame", "width", 40);
    s->set("frame", "has_cover", false);
    s->render();
    // The glyph is 150 wide at x (40 - 150) / 2 = -55: it would reach from
    // 45 to 195 on the scene; the frame keeps it within 100 .. 140.
    EXPECT_EQ(s->geometry("CardFrameGlyph").x(), 45);
    EXPECT_EQ(dark_pixels(*s, 40, 50, 59, 300), 0);
    EXPECT_EQ(dark_pixels(*s, 141, 50, 100, 300), 0);
    EXPECT_GT(dark_pixels(*s, 100, 125, 40, 150), 50);
}

// ---- the shelf ----------------------------------------------------------------

struct Shelf {
    std::unique_ptr<QStandardItemModel> books, stack;
    std::unique_ptr<Scene> scene;
};

Shelf shelf(const std::vector<Record>& books, const std::vector<Record>& stack) {
    Shelf out;
    out.books = record_model(books);
    out.stack = record_model(stack);
    out.scene = load(R"(
        Rectangle {
            width: 1264; height: 1680; color: Style.ground
            HomeShelf { objectName: "shelf"; shelf_subtitle: "12 BOOKS"; shelf_empty_text: "Books you open appear here." }
        })",
                     1264, 1680);
    if (out.scene) {
        out.scene->set("shelf", "shelf_books", QVariant::fromValue(static_cast<QObject*>(out.books.get())));
        out.scene->set("shelf", "stack_books", QVariant::fromValue(static_cast<QObject*>(out.stack.get())));
        out.scene->process();
    }
    return out;
}

Record book(double width, const QString& progress = "12% Read", bool has_cover = true) {
    return {cover_picture(int(width), 339), has_cover, "Title", progress, width};
}

TEST(HomeShelf, TilesStandAt283PitchWithTheirCoversCentred) {
    auto sh = shelf({book(256), book(251), book(186), book(288)}, {});
    auto& s = sh.scene;
    ASSERT_TRUE(s);
    const double xs[] = {80, 363, 646, 929};
    // Halves round away from zero: 2.5 gives 3.
    const double cover_x[] = {0, 3, 35, -16};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(s->geometry("ShelfItem" + n), QRectF(xs[i], 242, 256, 412)) << i;
        const QRectF c = s->geometry("ShelfItemCover" + n);
        EXPECT_EQ(c.x() - xs[i], cover_x[i]) << i;
        EXPECT_EQ(c.y(), 242);
        EXPECT_EQ(c.height(), 339);
        EXPECT_EQ(s->geometry("ShelfItemCaption" + n), QRectF(xs[i], 598, 256, 56)) << i;
        EXPECT_EQ(s->get("ShelfItemCaption" + n, "text").toString(), "12% Read");
    }
    EXPECT_FALSE(s->item("ShelfNotice"));
    // The other halves: -0.5 goes to -1, 0.5 to 1.
    sh.books->item(1)->setData(257.0, Qt::UserRole + 5);
    sh.books->item(2)->setData(255.0, Qt::UserRole + 5);
    s->process();
    EXPECT_EQ(s->geometry("ShelfItemCover1").x() - 363, -1);
    EXPECT_EQ(s->geometry("ShelfItemCover2").x() - 646, 1);
    // A fifth row would stand past the page's edge.
    sh.books->appendRow(new QStandardItem());
    s->process();
    EXPECT_EQ(s->geometry("ShelfItem4").x(), 1212);
}

TEST(HomeShelf, NoBookShowsTheNoticeUntilOneArrives) {
    auto sh = shelf({}, {});
    auto& s = sh.scene;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("ShelfNotice"), QRectF(80, 242, 1106, 412));
    EXPECT_EQ(s->geometry("ShelfNoticeFrame"), QRectF(80, 242, 256, 339));
    EXPECT_EQ(s->geometry("ShelfNoticeText"), QRectF(80, 598, 1106, 56));
    EXPECT_EQ(s->get("ShelfNoticeText", "text").toString(), "Books you open appear here.");
    EXPECT_EQ(s->get("ShelfNoticeText", "wrapMode").toInt(), 1);  // Text.WordWrap
    s->render();
    EXPECT_NEAR(s->grey(80, 400), 0xCD, 3);
    // The heading, the subtitle and the library's tap area stay.
    EXPECT_EQ(s->geometry("ShelfHeading"), QRectF(79, 1169, 1107, 56));
    EXPECT_EQ(s->get("ShelfHeading", "text").toString(), "My Books");
    EXPECT_EQ(s->geometry("ShelfSubtitle"), QRectF(79, 1233, 1107, 34));
    EXPECT_EQ(s->geometry("ShelfLibraryTouch"), QRectF(75, 799, 1107, 468));
    auto* item = new QStandardItem();
    item->setData(256.0, Qt::UserRole + 5);
    sh.books->appendRow(item);
    s->process();
    EXPECT_FALSE(s->item("ShelfNotice"));
    EXPECT_EQ(s->geometry("ShelfItem0").x(), 80);
}

TEST(HomeShelf, TheFanHoldsUpToThreeCoversTheFirstOnTop) {
    const struct {
        int rows;
        std::vector<std::string> covers;
    } cases[] = {
        {0, {}},
        {1, {"ShelfStackCover0"}},
        {2, {"ShelfStackCover0", "ShelfStackCover1"}},
        {3, {"ShelfStackCover0", "ShelfStackCover1", "ShelfStackCover2"}},
        {5, {"ShelfStackCover0", "ShelfStackCover1", "ShelfStackCover2"}},
    };
    for (const auto& c : cases) {
        std::vector<Record> stack(c.rows, book(200));
        auto sh = shelf({}, stack);
        ASSERT_TRUE(sh.scene);
        std::vector<std::string> got;
        for (int i = 0; i < 5; ++i) {
            const std::string n = "ShelfStackCover" + std::to_string(i);
            if (sh.scene->item(n)) got.push_back(n);
        }
        EXPECT_EQ(got, c.covers) << c.rows;
    }
    auto sh = shelf({}, {book(200), book(200), book(200, "", false)});
    auto& s = sh.scene;
    EXPECT_EQ(s->geometry("ShelfStackCover0"), QRectF(75, 799, 272, 358));
    EXPECT_EQ(s->geometry("ShelfStackCover1"), QRectF(240, 832, 247, 325));
    EXPECT_EQ(s->geometry("ShelfStackCover2"), QRectF(405, 870, 218, 287));
    EXPECT_EQ(s->geometry("ShelfStackFrame0"), QRectF(79, 803, 264, 350));
    EXPECT_EQ(s->geometry("ShelfStackFrame1"), QRectF(244, 836, 239, 317));
    EXPECT_EQ(s->geometry("ShelfStackFrame2"), QRectF(409, 874, 210, 279));
    EXPECT_FALSE(s->get("ShelfStackFrame0", "fill_cover").toBool());
    s->render();
    // Where the front and the middle cover meet, the front one lies on top
    // with its ground matte: (342, 900) is the front frame's border, (345,
    // 900) its matte over the middle cover, whose picture shows at (350, 900).
    EXPECT_NEAR(s->grey(342, 900), 0xCD, 3);
    EXPECT_EQ(s->grey(345, 900), 255);
    EXPECT_LT(s->grey(350, 900), 0xE0);
    // The back record has no cover: its frame shows the book glyph.
    QQuickItem* back = s->item("ShelfStackFrame2");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->findChild<QQuickItem*>("CardFrameGlyph")->isVisible());
}

TEST(HomeShelf, TilesOpenTheirBookTheMyBooksAreaOpensTheLibrary) {
    auto sh = shelf({book(256), book(256), book(256)}, {book(200), book(200), book(200)});
    auto& s = sh.scene;
    ASSERT_TRUE(s);
    s->watch("shelf", "shelf_book_tapped", "book");
    s->watch("shelf", "library_tapped", "library");
    s->tap(646 + 128, 242 + 200);
    ASSERT_EQ(s->log().names(), std::vector<std::string>{"book"});
    EXPECT_EQ(s->log().last("book").value(0).toInt(), 2);
    s->tap(80 + 5, 242 + 410);
    EXPECT_EQ(s->log().last("book").value(0).toInt(), 0);
    s->log().clear();
    for (const QPointF p : {QPointF(100, 820), QPointF(500, 1000), QPointF(600, 1190), QPointF(1150, 1250)}) {
        s->tap(p.x(), p.y());
    }
    EXPECT_EQ(s->log().names(), std::vector<std::string>(4, "library"));
    s->log().clear();
    s->tap(600, 700);  // between the row and the fan
    s->tap(1200, 1000);
    EXPECT_TRUE(s->log().names().empty());
}

TEST(HomeShelf, DarkModeRepaintsWithoutRebuilding) {
    auto sh = shelf({}, {book(200)});
    auto& s = sh.scene;
    ASSERT_TRUE(s);
    const QPointer<QQuickItem> notice = s->item("ShelfNotice");
    const QPointer<QQuickItem> cover = s->item("ShelfStackCover0");
    DarkMode dark;
    s->render();
    EXPECT_EQ(notice.data(), s->item("ShelfNotice"));
    EXPECT_EQ(cover.data(), s->item("ShelfStackCover0"));
    EXPECT_EQ(s->get("ShelfHeading", "color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("ShelfSubtitle", "color").value<QColor>(), QColor("#919191"));
    EXPECT_EQ(s->grey(600, 300), 0);         // the notice's ground
    EXPECT_NEAR(s->grey(80, 400), 0x32, 3);  // its frame
    EXPECT_EQ(s->grey(76, 1000), 0);         // the fan's matte
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
