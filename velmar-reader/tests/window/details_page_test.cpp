// The book details page in the reader window: its card, cover, buttons, tab
// strip, text lines, page label and close cross in portrait and landscape,
// the cover letterboxed with nearest-pixel scaling, the tabs and next-page
// button's taps, and dark mode. Geometry is read from the rendered frame,
// touches go through the host's pointer events.
#include <string>
#include <vector>

#include "pages_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

struct Layout {
    ViewSize size;
    float tabs_y, text_y, foot_y;  // as the reader publishes them for the size
};
const std::vector<Layout> kLayouts = {{{1264, 1680}, 787, 895, 1570}, {{1680, 1264}, 550, 658, 1154}};

class DetailsPage : public PageTest {
protected:
    void show(const Layout& l, const char* tab = "synopsis") {
        open(l.size);
        auto batch = win().batch();
        win().set_details_title(QStringLiteral("The Voyage Out"));
        win().set_details_author(QStringLiteral("Virginia Woolf"));
        win().set_details_lines({QStringLiteral("Rachel Vinrace sails for South America"),
                                 QStringLiteral("on her father's ship."), QString(200, QLatin1Char('W'))});
        win().set_details_page_text(QStringLiteral("Page 1 of 3"));
        win().set_details_paged(true);
        win().set_details_tabs_y(l.tabs_y);
        win().set_details_text_y(l.text_y);
        win().set_details_bottom_y(l.foot_y);
        win().set_details_view(QString::fromUtf8(tab));
    }
    // The cover frame's window origin.
    static constexpr int kCoverX = 25 + 56;
    static constexpr int kCoverY = 25 + 115;
};

TEST_F(DetailsPage, EveryPartStandsAtItsPlaceInPortraitAndLandscape) {
    for (const Layout& l : kLayouts) {
        const int w = l.size.w, h = l.size.h;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        show(l);
        render();
        EXPECT_EQ(px(10, 10), kBackdrop);
        EXPECT_TRUE(dark(25, h / 2));
        EXPECT_TRUE(white(26, h / 2));
        EXPECT_TRUE(dark(w - 26, h / 2));
        // "My Books" centred over the card.
        const auto heading = dark_extent(26, w - 200, 62, 100);
        ASSERT_TRUE(heading);
        EXPECT_NEAR((heading->first + heading->second) / 2.0, w / 2.0, 4);
        // Cover frame: 1-pixel grey border, paper inside, the book glyph.
        EXPECT_EQ(px(kCoverX, kCoverY + 200), kMidGrey);
        EXPECT_EQ(px(kCoverX + 284, kCoverY + 200), kMidGrey);
        EXPECT_EQ(px(kCoverX + 1, kCoverY + 5), kWhite);
        EXPECT_NE(item("CoverGlyph"), nullptr);
        EXPECT_EQ(box("CoverGlyph"), QRectF(kCoverX + 48.25, kCoverY + 94.25, 188.5, 188.5));
        EXPECT_TRUE(dark_rows(kCoverX + 48, kCoverX + 237, kCoverY + 94, kCoverY + 283));
        // Title and author from x 393; the buttons' fixed greys.
        const auto title = dark_extent(380, w - 26, 136, 200);
        ASSERT_TRUE(title);
        EXPECT_GE(title->first, 393);
        EXPECT_EQ(px(25 + 368 + 4, 25 + 246 + 4), kLightGrey);
        EXPECT_EQ(px(25 + 632 + 28, 25 + 258 + 2), kLightGrey);
        EXPECT_EQ(px(25 + 632 + 1, 25 + 258 + 1), kWhite);  // outside the disc
        // The rule under the tabs at window tabs_y + 74, x 72 to 1190.
        const int rule = static_cast<int>(l.tabs_y) + 74;
        EXPECT_EQ(dark_columns(rule, 26, w - 26), (std::pair{72, 1190}));
        // The chosen tab's 6-pixel bar rests on the rule; the other has none.
        for (int y = rule - 6; y < rule; ++y) EXPECT_EQ(dark_columns(y, 60, 400), (std::pair{72, 226})) << y;
        EXPECT_FALSE(dark(150, rule - 7));
        // Lines 45 apart from window text_y - 12.1; the long one cut.
        for (int j = 0; j < 3; ++j) {
            const int top = static_cast<int>(l.text_y - 12.1) + 45 * j;
            const auto line = dark_rows(72, 1200, top, top + 45);
            ASSERT_TRUE(line) << j;
            EXPECT_GE(line->first, top);
        }
        const auto long_line =
            dark_extent(26, w - 26, static_cast<int>(l.text_y) + 80, static_cast<int>(l.text_y) + 125);
        ASSERT_TRUE(long_line);
        EXPECT_LE(long_line->second, 72 + 1119);
        EXPECT_FALSE(dark_rows(72, 1200, static_cast<int>(l.text_y) + 124, static_cast<int>(l.text_y) + 160));
        // The page label centred over the card at foot_y - 10.3; the next
        // button's chevron level with it.
        const int foot = static_cast<int>(l.foot_y);
        const auto label = dark_extent(26, 1000, foot - 10, foot + 30);
        ASSERT_TRUE(label);
        EXPECT_NEAR((label->first + label->second) / 2.0, w / 2.0, 4);
        EXPECT_EQ(box("DetailsNextButton"), QRectF(25 + 1089, l.foot_y - 40, 100, 100));
        EXPECT_TRUE(dark_rows(25 + 1089 + 30, 25 + 1089 + 70, foot - 10, foot + 30));
        // The cross at W - 132, 31.
        EXPECT_EQ(box("DetailsCloseButton"), QRectF(w - 132, 31, 100, 100));
        EXPECT_TRUE(dark(w - 132 + 50, 31 + 50));
    }
}

TEST_F(DetailsPage, TapsTabsAndPages) {
    const Layout& l = kLayouts[0];
    show(l, "details");
    const double tabs = l.tabs_y + 37;
    const std::vector<std::pair<QPointF, Calls>> table = {
        {{25 + 368 + 124, 25 + 246 + 40}, {"read now"}},
        {{25 + 632 + 28, 25 + 258 + 28}, {"more"}},
        {{25 + 47 + 2, tabs}, {"tab synopsis"}},
        {{25 + 233 + 60, tabs}, {"tab details"}},  // the chosen one too
        {{25 + 220, tabs}, {}},                    // between the tabs
        {{25 + 1089 + 50, l.foot_y - 40 + 50}, {"details paged 1"}},
        {{1264 - 132 + 50, 81}, {"details closed"}},
        {{1264 - 132 + 2, 33}, {"details closed"}},
        {{10, 10}, {}},
        {{600, 700}, {}},
        {{25 + 56 + 100, 25 + 115 + 100}, {}},  // the cover
    };
    for (const auto& [at, want] : table) {
        tap(at.x(), at.y());
        EXPECT_EQ(calls(), want) << at.x() << "," << at.y();
    }
    // The details tab is bold and underlined, the synopsis tab plain.
    render();
    const int rule = static_cast<int>(l.tabs_y) + 74;
    EXPECT_EQ(dark_columns(rule - 3, 60, 400), (std::pair{258, 381}));
    // Any other tab name marks neither; one page has no next button.
    win().set_details_view(QStringLiteral("other"));
    win().set_details_paged(false);
    render();
    EXPECT_EQ(dark_columns(rule - 3, 60, 400), std::nullopt);
    EXPECT_EQ(item("DetailsNextButton"), nullptr);
    tap(25 + 1089 + 50, l.foot_y - 40 + 50);
    EXPECT_EQ(calls(), Calls{});
    // No lines: the strip, the rule and the label stay.
    win().set_details_lines({});
    render();
    EXPECT_FALSE(dark_rows(72, 1200, static_cast<int>(l.text_y) - 15, static_cast<int>(l.text_y) + 130));
    EXPECT_TRUE(dark(100, rule));
    // Closed: the page goes and the book page takes taps again.
    win().set_details_view(QString());
    EXPECT_EQ(item("DetailsScreen"), nullptr);
    tap(600, 700);
    EXPECT_EQ(calls(), (Calls{"page tapped"}));
}

TEST_F(DetailsPage, TheCoverIsLetterboxedAndSampledAtTheNearestPixel) {
    show(kLayouts[0]);
    // Wide: two pixels, black then white, fitted to 285 x 142.5, centred.
    QImage wide(2, 1, QImage::Format_RGB32);
    wide.setPixel(0, 0, 0xFF000000);
    wide.setPixel(1, 0, 0xFFFFFFFF);
    win().set_cover_image(wide);
    render();
    EXPECT_EQ(item("CoverGlyph"), nullptr);
    EXPECT_EQ(box("CoverPicture"), QRectF(kCoverX, kCoverY + 117.25, 285, 142.5));
    const int mid = kCoverY + 188;
    // Nearest sampling: pure black up to the middle, pure white after; a
    // smoothed picture would fade across the whole width.
    EXPECT_EQ(px(kCoverX + 2, mid), kBlack);
    EXPECT_EQ(px(kCoverX + 120, mid), kBlack);
    EXPECT_EQ(px(kCoverX + 141, mid), kBlack);
    EXPECT_EQ(px(kCoverX + 144, mid), kWhite);
    // Paper above and below the picture, the frame's border kept.
    EXPECT_EQ(px(kCoverX + 100, kCoverY + 115), kWhite);
    EXPECT_EQ(px(kCoverX + 100, kCoverY + 119), kBlack);
    EXPECT_EQ(px(kCoverX + 100, kCoverY + 262), kWhite);
    EXPECT_EQ(px(kCoverX + 100, kCoverY + 376), kMidGrey);

    // Tall: three rows fitted to 125.67 x 377, centred across.
    QImage tall(1, 3, QImage::Format_RGB32);
    tall.fill(0xFF000000);
    win().set_cover_image(tall);
    render();
    const QRectF pic = box("CoverPicture");
    EXPECT_NEAR(pic.width(), 377 / 3.0, 1e-3);
    EXPECT_NEAR(pic.x(), kCoverX + (285 - 377 / 3.0) / 2, 1e-3);
    EXPECT_EQ(pic.height(), 377);
    EXPECT_EQ(px(kCoverX + 70, kCoverY + 200), kWhite);
    EXPECT_EQ(px(kCoverX + 142, kCoverY + 200), kBlack);
    EXPECT_EQ(px(kCoverX + 215, kCoverY + 200), kWhite);
}

TEST_F(DetailsPage, DarkModeTurnsTheCardButNotTheFixedGreys) {
    show(kLayouts[0]);
    set_dark(true);
    render();
    EXPECT_EQ(px(10, 10), kBackdrop);
    EXPECT_EQ(px(26, 800), kBlack);
    EXPECT_EQ(px(25, 800), kWhite);
    EXPECT_EQ(px(600, 787 + 74), kWhite);                   // the rule
    EXPECT_EQ(px(100, 787 + 70), kWhite);                   // the tab's bar
    EXPECT_EQ(px(25 + 368 + 4, 25 + 246 + 4), kLightGrey);  // "Read now"
    EXPECT_EQ(px(kCoverX, kCoverY + 200), kMidGrey);
    EXPECT_EQ(px(kCoverX + 5, kCoverY + 5), kBlack);  // the frame's paper
    EXPECT_EQ(px(1264 - 132 + 50, 81), kWhite);       // the cross
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
