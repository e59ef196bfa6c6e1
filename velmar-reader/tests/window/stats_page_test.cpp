// The reading statistics page in the reader window: its card, cover, book
// figures, bars, columns, ring and tiles in portrait and landscape, the bars
// and ring at 0, 50 and 100, the one tap it answers, and dark mode. Geometry
// is read from the rendered frame, touches go through the host's pointer
// events.
#include <string>
#include <vector>

#include "pages_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

const std::vector<ViewSize> kSizes = {{1264, 1680}, {1680, 1264}};

class StatsPage : public PageTest {
protected:
    void show(ViewSize size, int percent = 50) {
        open(size);
        auto batch = win().batch();
        win().set_details_title(QStringLiteral("The Voyage Out"));
        win().set_details_author(QStringLiteral("Virginia Woolf"));
        win().set_stats_book_percent(percent);
        win().set_stats_chapter_percent(percent);
        win().set_stats_finished_percent(percent);
        win().set_stats_hours(QStringLiteral("12.5"));
        win().set_stats_minutes_per_session(QStringLiteral("34"));
        win().set_stats_pages_per_minute(QStringLiteral("1.2"));
        win().set_stats_books_finished(QStringLiteral("7"));
        win().set_stats_total_hours(QStringLiteral("140.3"));
        win().set_stats_shown(true);
    }
    QString text(const char* name) { return item(name)->property("text").toString(); }
};

TEST_F(StatsPage, TheCardAndItsFixedPartsInPortraitAndLandscape) {
    for (const ViewSize s : kSizes) {
        const int w = s.w, h = s.h;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        show(s);
        render();
        EXPECT_EQ(px(10, 10), kBackdrop);
        EXPECT_EQ(box("StatsCard"), QRectF(25, 25, w - 50, h - 50));
        EXPECT_TRUE(dark(25, h / 2));
        EXPECT_TRUE(dark(w - 26, h / 2));
        EXPECT_EQ(px(w - 25, h / 2), kBackdrop);
        const auto heading = dark_extent(26, w - 200, 62, 100);
        ASSERT_TRUE(heading);
        EXPECT_GE(dark_rows(26, w - 200, 40, 100)->first, 62);
        EXPECT_NEAR((heading->first + heading->second) / 2.0, w / 2.0, 4);
        EXPECT_EQ(box("StatsCloseButton"), QRectF(w - 132, 31, 100, 100));
        EXPECT_TRUE(dark(w - 132 + 50, 81));
        // The cover frame and its glyph.
        EXPECT_EQ(px(100, 150 + 100), kMidGrey);
        EXPECT_EQ(px(100 + 189, 150 + 100), kMidGrey);
        EXPECT_EQ(box("CoverGlyph"), QRectF(100 + 32.25, 150 + 62.75, 125.5, 125.5));
        // The rule at window y 470, the column rules, the tile rules.
        EXPECT_EQ(columns(470, 26, w - 26, [this](int x, int y) { return px(x, y) == kRuleGrey; }),
                  (std::pair{72, 1190}));
        EXPECT_EQ(px(72, 600), kWhite);
        EXPECT_EQ(px(72 + 373, 600), kRuleGrey);
        EXPECT_EQ(px(72 + 746, 600), kRuleGrey);
        EXPECT_EQ(px(72 + 373, 509), kWhite);
        EXPECT_EQ(px(72 + 373, 510), kRuleGrey);
        EXPECT_EQ(px(72 + 373, 699), kRuleGrey);
        EXPECT_EQ(px(72 + 373, 700), kWhite);
        EXPECT_EQ(px(660, 870), kRuleGrey);
        EXPECT_EQ(px(660, 1089), kRuleGrey);
        EXPECT_EQ(px(660 + 265, 1000), kRuleGrey);
        // "All Items" in its band at window y 760.
        const auto band = dark_rows(72, 400, 740, 820);
        ASSERT_TRUE(band);
        EXPECT_GE(band->first, 762);
        EXPECT_LE(band->second, 807);
        // Figures over their captions, in the columns and tiles.
        for (const auto& [x0, y0] :
             std::vector<std::pair<int, int>>{{72, 500}, {445, 500}, {818, 500}, {660, 860}, {925, 860}}) {
            EXPECT_TRUE(dark_rows(x0 + 24, x0 + 240, y0 + 20, y0 + 100)) << x0;
            EXPECT_TRUE(dark_rows(x0 + 24, x0 + 240, y0 + 100, y0 + 140)) << x0;
        }
    }
    EXPECT_EQ(item("StatsColumn0")->findChild<QQuickItem*>(QStringLiteral("StatsFigure"))->property("text").toString(),
              QStringLiteral("12.5"));
}

TEST_F(StatsPage, BarsAndRingAt0And50And100) {
    for (const ViewSize s : kSizes) {
        for (const int p : {0, 50, 100}) {
            SCOPED_TRACE(std::to_string(s.w) + " at " + std::to_string(p));
            show(s, p);
            render();
            const std::string percent = std::to_string(p) + "%";
            EXPECT_EQ(text("StatsBookLine").toStdString(), "Book progress: " + percent);
            EXPECT_EQ(text("StatsChapterLine").toStdString(), "Current chapter: " + percent);
            EXPECT_EQ(text("StatsChartLabel").toStdString(), percent);
            // Bars at window (330, 306) and (330, 382), 260 x 10, filled
            // p * 2.6 from the left.
            for (const int y : {306, 382}) {
                const auto fill = columns(y + 5, 300, 620, [this](int x, int yy) { return px(x, yy) == kMidGrey; });
                const auto track = columns(y + 5, 300, 620, [this](int x, int yy) {
                    return px(x, yy) == kMidGrey || px(x, yy) == kLightGrey;
                });
                EXPECT_EQ(track, (std::pair{330, 589})) << y;
                if (p == 0) {
                    EXPECT_FALSE(fill) << y;
                } else {
                    EXPECT_EQ(fill, (std::pair{330, 330 + p * 26 / 10 - 1})) << y;
                }
                EXPECT_EQ(px(400, y - 1), kWhite);
                EXPECT_EQ(px(400, y + 10), kWhite);
            }
            // The ring: the disc at window (120, 860), the fill from its top
            // p * 2.4 high, square (its corners too), the hole on paper.
            const int fill_rows = p * 24 / 10;
            EXPECT_EQ(px(121, 861), p > 0 ? kMidGrey : kWhite);          // top-left corner
            EXPECT_EQ(px(358, 861), p > 0 ? kMidGrey : kWhite);          // top-right corner
            EXPECT_EQ(px(121, 1098), p == 100 ? kMidGrey : kWhite);      // bottom corner
            EXPECT_EQ(px(240, 865), p > 0 ? kMidGrey : kLightGrey);      // ring top
            EXPECT_EQ(px(240, 1095), p == 100 ? kMidGrey : kLightGrey);  // ring bottom
            if (p == 50) {
                EXPECT_EQ(px(125, 860 + fill_rows - 1), kMidGrey);
                EXPECT_EQ(px(125, 860 + fill_rows + 1), kLightGrey);
            }
            EXPECT_EQ(px(240, 905), kWhite);  // the hole, over the fill
            const auto label = dark_extent(165, 315, 905, 1055);
            ASSERT_TRUE(label);
            EXPECT_NEAR((label->first + label->second) / 2.0, 240, 3);
        }
    }
}

TEST_F(StatsPage, OnlyTheCrossAnswersATap) {
    show(kSizes[1]);
    for (const QPointF at : {QPointF(10, 10), QPointF(400, 311), QPointF(240, 980), QPointF(700, 600),
                             QPointF(800, 950), QPointF(1680 - 132 - 2, 81)}) {
        tap(at.x(), at.y());
        EXPECT_EQ(calls(), Calls{}) << at.x() << "," << at.y();
    }
    tap(1680 - 132 + 2, 33);
    tap(1680 - 132 + 50, 81);
    EXPECT_EQ(calls(), (Calls{"stats closed", "stats closed"}));
    win().set_stats_shown(false);
    EXPECT_EQ(item("StatsScreen"), nullptr);
    tap(700, 600);
    EXPECT_EQ(calls(), (Calls{"page tapped"}));
}

TEST_F(StatsPage, TheCoverIsLetterboxedInItsSmallerFrame) {
    show(kSizes[0]);
    QImage wide(4, 2, QImage::Format_RGB32);
    wide.fill(0xFF000000);
    win().set_cover_image(wide);
    render();
    // 190 x 95, centred in 190 x 251: paper above and below.
    EXPECT_EQ(box("CoverPicture"), QRectF(100, 150 + 78, 190, 95));
    EXPECT_EQ(px(150, 150 + 70), kWhite);
    EXPECT_EQ(px(150, 150 + 125), kBlack);
    EXPECT_EQ(px(150, 150 + 180), kWhite);
}

TEST_F(StatsPage, DarkModeTurnsTheCardButNotTheFixedColours) {
    show(kSizes[0], 50);
    set_dark(true);
    render();
    EXPECT_EQ(px(10, 10), kBackdrop);
    EXPECT_EQ(px(26, 700), kBlack);
    EXPECT_EQ(px(25, 700), kWhite);
    EXPECT_EQ(px(600, 770), kBlack);       // the band
    EXPECT_EQ(px(240, 905), kBlack);       // the hole
    EXPECT_EQ(px(121, 861), kMidGrey);     // the fill
    EXPECT_EQ(px(240, 1095), kLightGrey);  // the disc
    EXPECT_EQ(px(500, 311), kLightGrey);   // a track
    EXPECT_EQ(px(600, 470), kRuleGrey);
    EXPECT_EQ(px(1264 - 132 + 50, 81), kWhite);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
