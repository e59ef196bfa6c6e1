// The Home card body: which parts each mode makes, where they stand, the
// progress bar and its captions, the large figure's width, the tap, and
// dark mode recolouring the parts it made.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// The parts whose presence depends on the mode.
const std::vector<std::string> kModeParts = {
    "CardMessage", "CardFigureRow", "CardTitle",        "CardThreeLines", "CardWeatherColumn", "CardWeatherTitle",
    "CardNote",    "CardWeekChart", "CardPictureFrame", "CardBookGlyph",  "CardStatsGlyph",
};

// Looks up each name of kModeParts in the scene. A part that is not on that list, such as
// CardWeatherIcon or the bar's parts, goes unreported, so a new part that depends on the mode must
// be added there or the mode test will not notice it.
std::set<std::string> present(const Scene& s) {
    std::set<std::string> out;
    for (const auto& name : kModeParts) {
        if (s.item(name)) out.insert(name);
    }
    return out;
}

// The scene is 600 x 200 and the tests expect a body of 538 x 168 when body_width is not set,
// which leaves room beside the body for the tap that must miss. The result can be null, so each
// test asserts it before use.
std::unique_ptr<Scene> body(const QVariantMap& initial = {}) { return load_type("HomeCardBody", 600, 200, initial); }

TEST(HomeCardBody, EachModeMakesItsParts) {
    using Parts = std::set<std::string>;
    const Parts figure_row = {"CardFigureRow", "CardTitle", "CardNote"};
    // Weather codes share one set of parts. Modes 20 to 23 add one part each to the figure row, 24
    // stands alone without CardNote, codes above it fall back to the plain figure row, and a
    // negative code leaves only the note.
    const struct {
        int mode;
        Parts parts;
    } cases[] = {
        {0, {"CardMessage", "CardNote"}},
        {1, {"CardWeatherColumn", "CardWeatherTitle", "CardNote"}},
        {5, {"CardWeatherColumn", "CardWeatherTitle", "CardNote"}},
        {19, {"CardWeatherColumn", "CardWeatherTitle", "CardNote"}},
        {20, {"CardFigureRow", "CardTitle", "CardNote", "CardWeekChart"}},
        {21, {"CardFigureRow", "CardTitle", "CardNote", "CardPictureFrame"}},
        {22, {"CardFigureRow", "CardTitle", "CardNote", "CardBookGlyph"}},
        {23, {"CardFigureRow", "CardTitle", "CardNote", "CardStatsGlyph"}},
        {24, {"CardThreeLines"}},
        {25, figure_row},
        {99, figure_row},
        {-3, {"CardNote"}},
    };
    auto s = body();
    ASSERT_TRUE(s);
    // One scene runs through all the modes in turn. As whole sets are compared, a part left over
    // from the mode before fails the test just as a missing one does.
    for (const auto& c : cases) {
        s->set("mode", c.mode);
        s->process();
        EXPECT_EQ(present(*s), c.parts) << "mode " << c.mode;
    }
    // Going back drops what the last mode made and makes the first's again.
    s->set("mode", 0);
    s->process();
    EXPECT_EQ(present(*s), (Parts{"CardMessage", "CardNote"}));
}

TEST(HomeCardBody, PartsStandAtTheirBoxes) {
    auto s = body({{"mode", 0}});
    ASSERT_TRUE(s);
    // The message ends where the note begins, 22 + 112 = 134, and the note ends at the body's
    // height, 134 + 34 = 168.
    EXPECT_EQ(s->geometry("CardMessage"), QRectF(0, 22, 538, 112));
    EXPECT_EQ(s->geometry("CardNote"), QRectF(0, 134, 538, 34));

    s->set("mode", 12);
    s->process();
    EXPECT_EQ(s->geometry("CardWeatherColumn"), QRectF(0, 0, 168, 168));
    // The icon is centred in the 168 wide column: (168 - 60) / 2 = 54. The title starts at the
    // column's right edge and fills the rest, 538 - 168 = 370.
    EXPECT_EQ(s->geometry("CardWeatherIcon"), QRectF(54, 22, 60, 60));
    EXPECT_TRUE(s->item("IcWeatherOvercast"));
    EXPECT_EQ(s->geometry("CardWeatherFigure"), QRectF(0, 100, 168, 49));
    EXPECT_EQ(s->geometry("CardWeatherTitle"), QRectF(168, 22, 370, 49));

    s->set("mode", 23);
    s->process();
    EXPECT_EQ(s->geometry("CardFigureRow"), QRectF(0, 22, 538, 49));
    // The glyph slot stands 5.5 above the row.
    EXPECT_EQ(s->geometry("CardGlyphSlot"), QRectF(0, 16.5, 60, 60));
    // A 60 high slot centred on the 49 high row gives 22 + (49 - 60) / 2 = 16.5, and the glyph
    // fills the slot.
    EXPECT_EQ(s->geometry("CardStatsGlyph"), QRectF(0, 16.5, 60, 60));
    EXPECT_EQ(s->geometry("CardTitle"), QRectF(0, 71, 538, 49));
    // The weather glyph shares the slot and draws nothing for these codes.
    EXPECT_FALSE(s->item("IcWeatherFallback"));

    s->set("mode", 21);
    s->set("picture_size", 44);
    s->process();
    // picture_size sets only the width, while the height stays at the slot's 60.
    EXPECT_EQ(s->geometry("CardPictureFrame"), QRectF(0, 16.5, 44, 60));
    EXPECT_EQ(s->geometry("CardPicture"), QRectF(0, 16.5, 44, 60));

    s->set("mode", 24);
    s->set("body_width", 500);
    s->process();
    EXPECT_EQ(s->geometry("CardThreeLines"), QRectF(0, 22, 500, 112));
    // The lines stack without gaps: 22 + 49 = 71, then 71 + 49 = 120. The last one ends at 154,
    // which is 20 below the bottom of the CardThreeLines box at 134.
    EXPECT_EQ(s->geometry("CardLineTitle"), QRectF(0, 22, 500, 49));
    EXPECT_EQ(s->geometry("CardLineDetail"), QRectF(0, 71, 500, 49));
    EXPECT_EQ(s->geometry("CardLineNote"), QRectF(0, 120, 500, 34));
    EXPECT_EQ(s->geometry("CardTouch"), QRectF(0, 0, 500, 168));
}

// In this mode CardNote is not made, so the note's text would be lost if CardLineNote did not take
// it up.
TEST(HomeCardBody, TheThreeLineModeShowsTheNoteAsItsThirdLine) {
    auto s = body({{"mode", 24}, {"title", "Title"}, {"detail", "Detail"}, {"note", "Note"}});
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->item("CardNote"));
    EXPECT_EQ(s->get("CardLineNote", "text").toString(), "Note");
    EXPECT_EQ(s->get("CardLineDetail", "text").toString(), "Detail");
}

// The bar exists only with a left caption; its fill and knob follow the
// progress clamped to 0..1.
TEST(HomeCardBody, BarFillAndKnobFollowTheProgress) {
    // Comparisons with NaN are false, so an ordinary clamp lets it through. It needs a row of its
    // own.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The track is width - 168 long and the fill is that times the clamped progress. The knob is
    // 16 wide and centred on the fill's end, but kept inside the track. At 538 and 0.5 the fill is
    // 185 and the knob stands at 168 + 185 - 8 = 345; at 1 it would stand at 530 and is held at
    // 538 - 16 = 522.
    const struct {
        double width, progress, fill, knob;
    } cases[] = {
        {538, 0, 0, 168},
        {538, 1, 370, 538 - 16},
        {538, 1.5, 370, 538 - 16},
        {538, -0.2, 0, 168},
        {538, -1, 0, 168},
        {538, 0.5, 185, 168 + 177},
        // Within the first 8 the knob stays at the track's start.
        {538, 0.02, 7.4, 168},
        // A progress that is not a number is drawn as nothing done.
        {538, kNaN, 0, 168},
        {400, 1, 232, 384},
        {400, 0.25, 58, 168 + 50},
    };
    auto s = body({{"progress_text", "12%"}});
    ASSERT_TRUE(s);
    for (const auto& c : cases) {
        s->set("body_width", c.width);
        s->set("progress", c.progress);
        s->process();
        const std::string what = std::to_string(c.width) + " at " + std::to_string(c.progress);
        EXPECT_EQ(s->geometry("CardBarTrack"), QRectF(168, 100, c.width - 168, 4)) << what;
        // Products such as 0.02 * 370 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(s->geometry("CardBarFill").width(), c.fill, 1e-4) << what;
        EXPECT_EQ(s->geometry("CardBarFill").topLeft(), QPointF(168, 100)) << what;
        EXPECT_NEAR(s->geometry("CardBarKnob").x(), c.knob, 1e-4) << what;
        EXPECT_EQ(s->geometry("CardBarKnob").size(), QSizeF(16, 16)) << what;
        // Knob and track share a centre line: 94 + 8 = 102 and 100 + 2 = 102.
        EXPECT_EQ(s->geometry("CardBarKnob").y(), 94) << what;
    }
}

TEST(HomeCardBody, MissingProgressDrawsAnEmptyTrack) {
    // Here NaN is there from the start rather than set later, and the result is read from rendered
    // pixels rather than from geometry.
    auto s = body({{"progress_text", "NEW"}, {"progress", std::numeric_limits<double>::quiet_NaN()}});
    ASSERT_TRUE(s);
    s->render();
    // Under the knob's disc the track is frame grey, not ink: the fill is 0.
    EXPECT_NEAR(s->grey(300, 101), 0xCD, 3);
    EXPECT_LT(s->grey(176, 101), 64);
}

TEST(HomeCardBody, CaptionsStandInThirdsAndOnlyEarlierShowsInTheMiddle) {
    auto s = body({{"progress_text", "NEW"}, {"progress_label", "42%"}});
    ASSERT_TRUE(s);
    // The 370 wide track is split into thirds of about 123.33. QRectF's == compares approximately,
    // so the fractions need no tolerance here.
    const double t = 370.0 / 3;
    EXPECT_EQ(s->geometry("CardBarCaptions"), QRectF(168, 120, 370, 34));
    EXPECT_EQ(s->geometry("CardBarLeft"), QRectF(168, 120, t, 34));
    EXPECT_EQ(s->geometry("CardBarRight"), QRectF(168 + 2 * t, 120, t, 34));
    // The match is exact: another word, another case or a trailing space must not bring up the
    // middle caption.
    for (const char* middle : {"", "NOW", "earlier", "EARLIER "}) {
        s->set("progress_middle", middle);
        s->process();
        EXPECT_FALSE(s->item("CardBarMiddle")) << "'" << middle << "'";
    }
    s->set("progress_middle", "EARLIER");
    s->process();
    EXPECT_EQ(s->geometry("CardBarMiddle"), QRectF(168 + t, 120, t, 34));

    // An empty left caption removes the whole bar, whatever else is set.
    s->set("progress", 0.7);
    // The middle caption, the right label and a progress of 0.7 are still set at this point, so
    // only the empty left caption can be what removes the bar.
    s->set("progress_text", "");
    s->process();
    for (const char* part : {"CardBarTrack", "CardBarFill", "CardBarKnob", "CardBarCaptions", "CardBarMiddle"}) {
        EXPECT_FALSE(s->item(part)) << part;
    }
}

TEST(HomeCardBody, LargeFigureIsItsOwnWidthUpToTheRightEdge) {
    auto s = body({{"mode", 20}, {"figure", "4h"}});
    ASSERT_TRUE(s);
    const double natural = s->get("CardFigure", "implicitWidth").toDouble();
    // Without this check a text measured as 0 wide would still agree with itself in the next line.
    EXPECT_GT(natural, 30);
    EXPECT_EQ(s->geometry("CardFigure"), QRectF(72, 22, natural, 49));
    s->set("figure", "1,234,567 pages in a long time");
    s->process();
    // The figure starts at 72 and its width is the smaller of its natural width and what is left
    // of the body: 538 - 72 = 466 here, 300 - 72 = 228 below.
    EXPECT_EQ(s->geometry("CardFigure").width(), 538 - 72);
    EXPECT_TRUE(s->get("CardFigure", "truncated").toBool());
    s->set("body_width", 300);
    s->process();
    EXPECT_EQ(s->geometry("CardFigure").width(), 300 - 72);
}

TEST(HomeCardBody, ATapAnywhereActivatesOnce) {
    auto s = body({{"mode", 20}, {"progress_text", "NEW"}});
    ASSERT_TRUE(s);
    s->watch("activated");
    // Two opposite corners of the body, a point on the bar's track and one on the figure row: the
    // parts drawn there must not swallow the tap or report it twice.
    for (const QPointF p : {QPointF(1, 1), QPointF(537, 167), QPointF(300, 102), QPointF(30, 40)}) {
        s->log().clear();
        s->tap(p.x(), p.y());
        EXPECT_EQ(s->log().count("activated"), 1) << p.x() << "," << p.y();
    }
    s->log().clear();
    // 560 is past the body's right edge at 538 but still inside the 600 wide scene.
    s->tap(560, 100);
    EXPECT_EQ(s->log().count("activated"), 0);
}

TEST(HomeCardBody, DarkModeRecoloursThePartsItMade) {
    auto s = body({{"mode", 12}, {"title", "Cloudy"}, {"note", "Berlin"}, {"progress_text", "x"}});
    ASSERT_TRUE(s);
    // QPointer turns null when its item is destroyed. A raw pointer could match a new item made at
    // the same address and hide that the part was made again.
    const QPointer<QQuickItem> title = s->item("CardWeatherTitle");
    const QPointer<QQuickItem> note = s->item("CardNote");
    const QPointer<QQuickItem> track = s->item("CardBarTrack");
    const QPointer<QQuickItem> glyph = s->item("IcWeatherOvercast");
    ASSERT_TRUE(title && note && track && glyph);
    EXPECT_EQ(s->get("CardWeatherTitle", "color").value<QColor>(), QColor("#000000"));
    EXPECT_EQ(s->get("CardNote", "color").value<QColor>(), QColor("#6E6E6E"));
    EXPECT_EQ(s->get("CardBarTrack", "color").value<QColor>(), QColor("#CDCDCD"));
    {
        DarkMode dark;
        s->process();
        // Each dark grey is 255 minus the light one: 0x6E becomes 0x91 and 0xCD becomes 0x32.
        EXPECT_EQ(s->get("CardWeatherTitle", "color").value<QColor>(), QColor("#FFFFFF"));
        EXPECT_EQ(s->get("CardNote", "color").value<QColor>(), QColor("#919191"));
        EXPECT_EQ(s->get("CardBarTrack", "color").value<QColor>(), QColor("#323232"));
        EXPECT_EQ(s->get("CardBarKnob", "color").value<QColor>(), QColor("#FFFFFF"));
        EXPECT_EQ(s->get("IcWeatherOvercast", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
        // The same items: recoloured, not made again.
        EXPECT_EQ(title.data(), s->item("CardWeatherTitle"));
        EXPECT_EQ(note.data(), s->item("CardNote"));
        EXPECT_EQ(track.data(), s->item("CardBarTrack"));
        EXPECT_EQ(glyph.data(), s->item("IcWeatherOvercast"));
    }
}

TEST(HomeCardBody, PictureIsStretchedToItsBoxWithoutSmoothing) {
    const QImage cover = cover_picture(20, 30);
    // The body stands on a white rectangle so that the grey values have a known ground. It is then
    // addressed by its objectName.
    auto s = load(R"(
        Rectangle {
            width: 600; height: 200; color: "white"
            HomeCardBody { objectName: "body"; mode: 21; picture_size: 40 }
        })",
                  600, 200);
    ASSERT_TRUE(s);
    s->set("body", "picture", QVariant::fromValue(cover));
    s->render();
    // The picture over the whole 40 x 60 box (from 16.5 down): its cross
    // runs corner to corner of that box.
    EXPECT_LT(s->grey(1, 18), 64);
    EXPECT_LT(s->grey(38, 74), 64);
    EXPECT_LT(s->grey(20, 46), 64);
    // At x 10 the two diagonals pass at about y 31.5 and 61.5, so y 40 lies between them, off the
    // cross.
    EXPECT_GT(s->grey(10, 40), 100);
    EXPECT_EQ(s->get("CardPicture", "smooth").toBool(), false);
    EXPECT_EQ(s->get("CardPicture", "painted_width").toDouble(), 40);
    EXPECT_EQ(s->get("CardPicture", "painted_height").toDouble(), 60);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
