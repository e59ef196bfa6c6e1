// The list pages' controls: the three dots, the label strip, the drop-down
// button (its width against HarfBuzz's shaping of the same caption), the
// menu box and the sub-pages' header. Texts from outside are shown as
// written, never as markup.
#include <regex>
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QRawFont>
#include <QStringList>
#include <QVariantList>

#include "orvell_testing/process.h"
#include "window/rows.h"
#include "velmar_ui/toolkit/fonts.h"
#include "widgets_fixture.h"
#include "orvell_testing/must.h"

namespace velmar_launcher::widgets_test {
namespace {

using velmar_launcher::ui::MenuEntry;
using Entries = velmar_ui::toolkit::RowListOf<MenuEntry>;

// ---- three dots --------------------------------------------------------

TEST(TintedList, ThreeDotsTenApartInTheInkUnlessTinted) {
    auto s = load(
        "Rectangle { width: 60; height: 20; color: Style.ground\n"
        " TintedList { objectName: \"dots\"; x: 10; y: 7 } }",
        60, 20);
    ASSERT_TRUE(s);
    for (int i = 0; i < 3; ++i) {
        // The number in an object name is the element's index, so the checks find parts by name;
        // with x at 10, the dots begin at 10, 20 and 30.
        const std::string dot = "Dot" + std::to_string(i);
        EXPECT_EQ(s->geometry(dot), QRectF(10 + 10 * i, 7, 6, 6)) << dot;
        EXPECT_DOUBLE_EQ(s->get(dot, "radius").toDouble(), 3);
    }
    s->render();
    // x 13 is the middle of the first dot, which covers 10 to 16; x 18 lies between its end and
    // the second dot's start at 20.
    EXPECT_EQ(s->grey(13, 10), 0);
    EXPECT_EQ(s->grey(18, 10), 255);  // the gap of 4 between two dots
    {
        // The guard lives just for this block. The tint check after it needs the light ground
        // back, since white dots on a black page would fail for the wrong reason.
        DarkMode dark;
        s->render();
        // The same two places one dot further on, at 23 and 28: ink and ground have swapped.
        EXPECT_EQ(s->grey(23, 10), 255);
        EXPECT_EQ(s->grey(28, 10), 0);
    }
    s->set("dots", "tint", QColor("#FFFFFF"));
    s->render();
    // The area runs from 10 to 36 and so holds all three dots. White on the white ground leaves
    // nothing dark, which shows that a tint takes the ink's place.
    EXPECT_EQ(dark_pixels(*s, 10, 7, 26, 6), 0);
}

// ---- label strip ---------------------------------------------------------

std::unique_ptr<Scene> strip(const QVariantMap& initial) {
    auto s = load_type("BookListBody", 1264, 400, initial);
    // A scene that failed to load is handed back empty, and the caller's ASSERT_TRUE ends the
    // test; watching it here would dereference null.
    if (s) s->watch("label_tapped");
    return s;
}

// Left edges, paired with the labels by index: "Authors" at 221, "Series" at 391.
const QVariantList kStops = {80, 221, 391, 532};
const QStringList kGroups = {"Books", "Authors", "Series", "Collections"};

TEST(BookListBody, LabelsStandAtTheirEdgesTheCurrentOneBoldAndUnderlined) {
    auto s = strip({{"positions", kStops}, {"labels", kGroups}, {"current", 1}});
    ASSERT_TRUE(s);
    for (int i = 0; i < 4; ++i) {
        const std::string label = "Label" + std::to_string(i);
        const QRectF box = s->geometry(label);
        EXPECT_EQ(box.x(), kStops[i].toDouble()) << label;
        EXPECT_EQ(box.y(), 132);
        EXPECT_EQ(box.height(), 70);
        EXPECT_GT(box.width(), 40);
        // Bold is compared with i == 1, so this also fails if a second label turns bold. The
        // underline is looked up as an item: for the other labels it must not exist at all, rather
        // than be hidden.
        EXPECT_EQ(s->get("LabelText" + std::to_string(i), "font").value<QFont>().bold(), i == 1) << label;
        EXPECT_EQ(s->item("Underline" + std::to_string(i)) != nullptr, i == 1) << label;
    }
    const QRectF authors = s->geometry("Label1");
    // The underline reaches 13 past the text on both sides, hence 26 more in width, and starts 2
    // below the label's bottom: 132 + 70 + 2 = 204.
    EXPECT_EQ(s->geometry("Underline1"), QRectF(221 - 13, 204, authors.width() + 26, 6));
    // The touch area is larger than the text: 21 more at either side and 35 above and below, so it
    // covers y 97 to 237. The taps in the next test rest on these numbers.
    EXPECT_EQ(s->geometry("LabelTap1"), QRectF(221 - 21, 132 - 35, authors.width() + 42, 140));

    // Moving the current label moves the bold face and the underline; the
    // labels stay the ones made, and the bold text is wider.
    const QPointer<QQuickItem> books = s->item("Label0");
    // Measured while the label is still regular, as the comparison after the change needs the old
    // width.
    const double regular = s->geometry("Label0").width();
    s->set("current", 0);
    s->process();
    // A QPointer turns null when its item is destroyed, so a label made anew could not pass here
    // even if it landed at the same address.
    EXPECT_EQ(books.data(), s->item("Label0"));
    EXPECT_TRUE(s->item("Underline0"));
    EXPECT_FALSE(s->item("Underline1"));
    EXPECT_GT(s->geometry("Label0").width(), regular);
    // The underline follows the width of the text now in bold, with the same 13 on both sides as
    // before.
    EXPECT_EQ(s->geometry("Underline0").width(), s->geometry("Label0").width() + 26);
}

TEST(BookListBody, TapsReachTheLabelsBandEmptyLabelsAndMissingEdges) {
    // Uneven input on purpose: three labels with two edges, an empty label in the middle and a
    // current index of 7.
    auto s =
        strip({{"positions", QVariantList{600, 900}}, {"labels", QStringList{"All", "", "Games"}}, {"current", 7}});
    ASSERT_TRUE(s);
    // A current index past the labels marks none.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s->item("Underline" + std::to_string(i)));
    // An empty label draws nothing and takes nothing; a label without an
    // edge stands at 0.
    EXPECT_FALSE(s->item("LabelTap1"));
    EXPECT_FALSE(s->visible("Label1"));
    EXPECT_EQ(s->geometry("Label2").x(), 0);
    // The text's width depends on the font, so the right end is measured. The tap at 20 past it is
    // still inside the 21 the touch area adds.
    const double all_right = 600 + s->geometry("Label0").width();
    s->tap(610, 132 - 30);       // 30 above the text
    // y 236, the last whole unit before the touch area ends at 237; the tap at + 36 lands on 238
    // and must miss.
    s->tap(610, 132 + 70 + 34);  // 34 below it
    s->tap(all_right + 20, 160);
    s->tap(910, 160);            // where the empty label would stand
    s->tap(610, 132 + 70 + 36);  // past the band
    // The third label has no edge of its own and was placed at 0, so x 10 reaches it and reports
    // index 2.
    s->tap(10, 160);             // the label at 0
    // Six taps, of which the one on the empty label and the one past the band count for nothing.
    // It is an ASSERT because the loop below indexes the log and would read past its end if calls
    // were absent.
    ASSERT_EQ(s->log().count("label_tapped"), 4);
    const std::vector<int> expected = {0, 0, 0, 2};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s->log().calls()[i].args.value(0).toInt(), expected[i]) << i;
    }
    EXPECT_EQ(s->get("current").toInt(), 7);  // the strip never sets it
}

// ---- drop-down button ------------------------------------------------------

std::unique_ptr<Scene> dropdown(const QVariantMap& initial) {
    // The button stands at 67, 20, the origin of the sums in the tests below. The coloured page
    // behind it matters too: a closed button is transparent, and its pixels are the page's.
    auto s = load(
        "Rectangle { width: 1264; height: 200; color: Style.ground\n"
        " DropdownButton { objectName: \"button\"; x: 67; y: 20 } }",
        1264, 200);
    if (!s) return s;
    // Keys are property names of the button, written one by one after loading, so the tests also
    // go through the updates that follow a change.
    for (auto it = initial.begin(); it != initial.end(); ++it) s->set("button", it.key().toStdString(), it.value());
    s->process();
    s->watch("button", "clicked", "clicked");
    return s;
}

TEST(DropdownButton, ItIsItsCaptionAnd97WideTheChevronAfterTheCaption) {
    const struct {
        QString label, value;
    } cases[] = {
        {"Sort", "Name"}, {"Filter", "Reading"}, {"Sort", ""}, {"Search", "a long search for every book in the world"}};
    for (const auto& c : cases) {
        auto s = dropdown({{"label", c.label}, {"value", c.value}});
        ASSERT_TRUE(s);
        // The separator stays when the value is empty: "Sort" with "" gives "Sort: ", trailing
        // space included.
        EXPECT_EQ(s->get("DropdownCaption", "text").toString(), c.label + ": " + c.value);
        // The width comes from the button itself, so these checks cover the layout around the
        // caption; whether the width is right is left to the HarfBuzz test.
        const double w = s->get("button", "caption_width").toDouble();
        EXPECT_GT(w, 0);
        EXPECT_EQ(s->geometry("button"), QRectF(67, 20, w + 97, 124)) << c.value.toStdString();
        EXPECT_EQ(s->geometry("DropdownCaption"), QRectF(67 + 25, 20 + 39, w, 52));
        // 43 is the 25 before the caption and a gap of 18 after it. With the chevron's 40 that
        // makes 83 of the 97, and the last 14 are the right margin. A caption of 200 gives a
        // button of 297 with its chevron 243 in.
        EXPECT_EQ(s->geometry("DropdownChevronDown"), QRectF(67 + w + 43, 20 + 43, 40, 40));
        EXPECT_EQ(s->geometry("DropdownTap"), QRectF(67, 20, w + 97, 124));
    }
    // A longer value widens the whole button.
    auto short_one = dropdown({{"label", "Sort"}, {"value", "Name"}});
    // Taken before the value changes, as the same button is measured again afterwards.
    const double narrow = short_one->geometry("button").width();
    short_one->set("button", "value", "Name, then date added");
    short_one->process();
    EXPECT_GT(short_one->geometry("button").width(), narrow + 100);
}

TEST(DropdownButton, OpenInvertsItAndSwapsTheChevronWithoutMovingAnything) {
    auto s = dropdown({{"label", "Sort"}, {"value", "Name"}});
    ASSERT_TRUE(s);
    const QRectF closed = s->geometry("button");
    s->render();
    EXPECT_EQ(s->grey(70, 24), 255);  // transparent over the page
    // The area starts where the caption does, 25 in and 39 down from the button's corner: 67 + 25
    // = 92, 20 + 39 = 59.
    EXPECT_GT(dark_pixels(*s, 92, 59, 60, 52), 50);
    // The two chevrons are separate items and just one exists at a time, so the tests look for a
    // name and not for a rotation.
    EXPECT_FALSE(s->item("DropdownChevronUp"));
    s->set("button", "open", true);
    s->render();
    EXPECT_EQ(s->geometry("button"), closed);
    EXPECT_FALSE(s->item("DropdownChevronDown"));
    // Taking 97 off the closed width gives the caption's width back, so this is the very x the
    // closed chevron had.
    EXPECT_EQ(s->geometry("DropdownChevronUp").x(), closed.x() + closed.width() - 97 + 43);
    EXPECT_EQ(s->grey(70, 24), 0);  // ink
    EXPECT_EQ(s->get("DropdownCaption", "color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("DropdownChevronUp", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
    {
        DarkMode dark;
        s->render();
        // Both states are looked at under the dark theme: open, the button is the inverse of the
        // page, and closed, the page is seen through it again.
        EXPECT_EQ(s->grey(70, 24), 255);  // a white button
        EXPECT_EQ(s->get("DropdownCaption", "color").value<QColor>(), QColor("#000000"));
        s->set("button", "open", false);
        s->render();
        EXPECT_EQ(s->grey(70, 24), 0);  // the black page shows through
        EXPECT_EQ(s->get("DropdownChevronDown", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
    }
    // Two taps 5 inside opposite corners count, and the third, 5 past the right edge, does not.
    // Together they show that the whole button is the touch area and that it ends with it.
    s->tap(closed.x() + 5, closed.y() + 5);
    s->tap(closed.right() - 5, closed.bottom() - 5);
    s->tap(closed.right() + 5, closed.y() + 60);
    EXPECT_EQ(s->log().count("clicked"), 2);
    EXPECT_FALSE(s->get("button", "open").toBool());
}

// The advance of `text` at `pixels` on Noto Serif Italic, by hb-shape.
double harfbuzz_width(const std::string& text, double pixels) {
    const std::string file = velmar_ui::toolkit::fonts::default_dir() + "/NotoSerif-Italic.ttf";
    // The raw font supplies the units per em for the conversion below; the shaping itself is done
    // by hb-shape on the same file.
    const QRawFont raw(QString::fromStdString(file), pixels);
    EXPECT_TRUE(raw.isValid()) << file;
    // The UTF-8 locale is needed for captions outside ASCII, such as the Greek one. Without glyph
    // names and clusters, the output is easier to scan: a glyph is its number followed by its
    // advance.
    const auto out =
        orvell_testing::must(orvell_testing::run("export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters " +
                                                 orvell_testing::sh(file) + " " + orvell_testing::sh(text)),
                             "hb-shape");
    long units = 0;
    // Takes the signed number after a plus sign, which is the glyph's advance in font units. For
    // "[54+600|82+550]" the sum is 1150.
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), advance); it != std::sregex_iterator(); ++it) {
        units += std::stol((*it)[1]);
    }
    // From font units to pixels: 1150 units at 36 pixels in a font of 1000 units per em make 41.4.
    return units * pixels / raw.unitsPerEm();
}

TEST(DropdownButton, ItsWidthIsHarfBuzzsShapingOfTheCaptionAnd97) {
    // The tool is an outside program, so a machine without it skips the test instead of failing
    // it.
    if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    const struct {
        std::string label, value;
    } cases[] = {{"Sort", "Name"}, {"Filter", "Finished"}, {"Sort", "Date added"}, {"Sort", ""}, {"Filter", "Ἰλιάς"}};
    // The captions are kept as UTF-8 std::string for the shell and turned into QString for the
    // button, so both sides measure the same text.
    for (const auto& c : cases) {
        auto s = dropdown({{"label", QString::fromStdString(c.label)}, {"value", QString::fromStdString(c.value)}});
        ASSERT_TRUE(s);
        // The caption must be joined exactly as the button joins it, separator included, and
        // shaped at the caption's size of 36; otherwise the two widths describe different texts.
        const double shaped = harfbuzz_width(c.label + ": " + c.value, 36);
        // Qt lays text out on whole pixels at this size: within one.
        EXPECT_NEAR(s->geometry("button").width(), shaped + 97, 1.0) << c.label << ": " << c.value;
    }
}

// ---- menu box --------------------------------------------------------------

std::unique_ptr<Entries> entries(const std::vector<MenuEntry>& rows) {
    // The caller owns the model, while the menu is given a bare pointer to it. The tests therefore
    // declare the rows before the scene: locals are destroyed in reverse order, so the scene goes
    // first.
    auto model = std::make_unique<Entries>();
    model->assign(rows);
    return model;
}

std::unique_ptr<Scene> menu(Entries* rows, const QVariantMap& initial = {}) {
    auto s = load(
        "Rectangle { width: 1264; height: 1680; color: Style.ground\n"
        " MenuBox { objectName: \"menu\"; box_x: 400; box_y: 300; box_width: 425 } }",
        1264, 1680);
    if (!s) return s;
    // The cast makes the variant hold a QObject*; without it, fromValue would store the pointer
    // under the model's own type.
    s->set("menu", "rows", QVariant::fromValue(static_cast<QObject*>(rows)));
    for (auto it = initial.begin(); it != initial.end(); ++it) s->set("menu", it.key().toStdString(), it.value());
    s->process();
    s->watch("menu", "chosen", "chosen");
    return s;
}

// The fields are the label, the detail and whether the entry is the chosen one; "Unread" at index
// 1 is the chosen entry here.
const std::vector<MenuEntry> kFilter = {
    {"All", "412", false}, {"Unread", "300", true}, {"Reading", "12", false}, {"Finished", "100", false}};

TEST(MenuBox, EntriesIn91BandsInsideANineUnitMargin) {
    auto rows = entries(kFilter);
    auto s = menu(rows.get());
    ASSERT_TRUE(s);
    // The height follows from the rows: a margin of 9 at top and bottom and 91 for each entry, 382
    // for four.
    EXPECT_EQ(s->geometry("menu"), QRectF(400, 300, 425, 18 + 91 * 4));
    EXPECT_EQ(s->get("menu", "frame_width").toInt(), 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->geometry("MenuEntry" + std::to_string(i)), QRectF(400, 300 + 9 + 91 * i, 425, 91));
        // A divider belongs to the entry below it, so the first entry has none.
        EXPECT_EQ(s->item("MenuDivider" + std::to_string(i)) != nullptr, i > 0);
    }
    EXPECT_EQ(s->geometry("MenuEntry1").y() - 300, 100);
    // Inset by 15 at both sides, 425 - 30 = 395, and laid on the top edge of the third entry's
    // band at y 491.
    EXPECT_EQ(s->geometry("MenuDivider2"), QRectF(415, 300 + 9 + 182, 395, 1));
    EXPECT_EQ(s->get("MenuDivider2", "color").value<QColor>(), QColor("#6E6E6E"));

    // The model is refilled under a live menu, and the box must shrink with it: 18 + 3 * 91 = 291.
    rows->assign({kFilter[0], kFilter[1], kFilter[2]});
    s->process();
    EXPECT_EQ(s->geometry("menu").height(), 291);
    // With no rows the two margins remain, so the box covers y 300 to 318. The first pixel lies in
    // the frame of 3, the second in the empty middle.
    rows->assign({});
    s->process();
    EXPECT_EQ(s->geometry("menu").height(), 18);
    s->render();
    EXPECT_EQ(s->grey(401, 301), 0);  // only the frame
    EXPECT_EQ(s->grey(600, 309), 255);
}

TEST(MenuBox, LabelsDetailsAndChecksByTheirColumns) {
    auto rows = entries({{"All", "412", false},
                         {"Unread", "A detail much longer than two hundred pixels", true},
                         {"Reading", "", false}});
    auto s = menu(rows.get());
    ASSERT_TRUE(s);
    const auto detail = [&](int i) { return s->geometry("MenuDetail" + std::to_string(i)); };
    const auto label = [&](int i) { return s->geometry("MenuLabel" + std::to_string(i)); };
    // Without checks every label starts at 45 and no check shows.
    EXPECT_FALSE(s->item("MenuCheck1"));
    // The detail's width depends on the font, so it is bounded here and then used to work out the
    // label's width.
    const double d0 = detail(0).width();
    EXPECT_GT(d0, 20);
    EXPECT_LT(d0, 200);
    EXPECT_EQ(detail(0).right(), 400 + 425 - 38);
    // The label takes what the detail leaves: between 45 at the left and 38 at the right there are
    // 342, so a detail of 60 would leave it 282.
    EXPECT_EQ(label(0), QRectF(400 + 45, 309 + 5, 425 - 45 - 38 - d0, 91));
    // A long detail is cut at 200; the label ends 238 before the edge.
    EXPECT_EQ(detail(1).width(), 200);
    // 238 is the right margin of 38 and the detail's limit of 200, so the label ends at x 587.
    EXPECT_EQ(label(1).right(), 400 + 425 - 238);
    EXPECT_EQ(s->get("MenuDetail1", "elide").toInt(), Qt::ElideRight);
    // No detail: the label may run to 38 before the edge.
    EXPECT_EQ(detail(2).width(), 0);
    EXPECT_EQ(label(2).right(), 400 + 425 - 38);
    EXPECT_EQ(s->get("MenuDetail0", "color").value<QColor>(), QColor("#969696"));

    // A menu of choices: every label at 101, the check only on the chosen.
    s->set("menu", "from_header", true);
    s->process();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(label(i).x(), 400 + 101) << i;
        EXPECT_EQ(s->item("MenuCheck" + std::to_string(i)) != nullptr, i == 1) << i;
    }
    // The check takes the column where labels start in a plain menu, and is centred in its band:
    // (91 - 24) / 2 = 33.5.
    EXPECT_EQ(s->geometry("MenuCheck1"), QRectF(400 + 45, 300 + 9 + 91 + 33.5, 24, 24));
    EXPECT_EQ(s->get("MenuCheck1", "stroke_color").value<QColor>(), QColor("#000000"));
    // The choice moves with its record.
    rows->assign({{"All", "412", true}, {"Unread", "", false}, {"Reading", "", false}});
    s->process();
    EXPECT_TRUE(s->item("MenuCheck0"));
    EXPECT_FALSE(s->item("MenuCheck1"));
}

TEST(MenuBox, ATapInABandChoosesItsEntryTheMarginsAndFrameNothing) {
    auto rows = entries(kFilter);
    // The pointer is switched on so that one of the taps can land in the opening above the box, at
    // x 400 + 60.
    auto s = menu(rows.get(), {{"pointer_side", 1}, {"pointer_x", 60}});
    ASSERT_TRUE(s);
    const struct {
        double x, y;
        int chosen;  // -1: none
    } cases[] = {
        {600, 300 + 9 + 1, 0},
        {600, 300 + 9 + 91, 1},  // on the second entry's divider
        {600, 300 + 9 + 91 * 4 - 1, 3},
        {820, 300 + 150, 1},  // the right frame's inside, in a band
        {600, 300 + 4, -1},
        {600, 300 + 18 + 91 * 4 - 5, -1},
        {460, 300 - 5, -1},  // the opening above the top edge
    };
    // The bands meet without a gap: y 400 already belongs to the second entry, and 763 is the last
    // whole unit of the fourth. For y 450, (450 - 309) / 91 is about 1.5, hence entry 1.
    for (const auto& c : cases) {
        // Cleared before each tap so that the count below is of this tap alone.
        s->log().clear();
        s->tap(c.x, c.y);
        if (c.chosen < 0) {
            EXPECT_EQ(s->log().count("chosen"), 0) << c.x << "," << c.y;
        } else {
            ASSERT_EQ(s->log().count("chosen"), 1) << c.x << "," << c.y;
            EXPECT_EQ(s->log().last("chosen").value(0).toInt(), c.chosen);
        }
    }
    EXPECT_EQ(s->geometry("menu").height(), 18 + 91 * 4);  // the box changes nothing itself
}

TEST(MenuBox, OneOpeningOnTheSideThatMeetsTheOpener) {
    auto rows = entries(kFilter);
    // pointer_x is the middle of the opening, measured from the box's corner. The opening is 25
    // long, so it starts at 60 - 12.5 = 47.5. The side openings use the same distance downwards.
    auto s = menu(rows.get(), {{"pointer_x", 60}});
    ASSERT_TRUE(s);
    const char* openings[] = {"MenuOpeningTop", "MenuOpeningLeft", "MenuOpeningRight"};
    // All three are 12 deep, 9 outside the box and 3 over the frame, which is what breaks the
    // frame's line: the top one covers y 291 to 303.
    const QRectF boxes[] = {QRectF(400 + 47.5, 291, 25, 12), QRectF(391, 300 + 47.5, 12, 25),
                            QRectF(400 + 422, 300 + 47.5, 12, 25)};
    // 1, 2 and 3 are top, left and right in the order of the names above. 0 and 4 match none of
    // them and must leave the frame closed all round.
    for (const int side : {0, 1, 2, 3, 4}) {
        s->set("menu", "pointer_side", side);
        s->render();
        for (int k = 0; k < 3; ++k) {
            const bool shown = side == k + 1;
            EXPECT_EQ(s->item(openings[k]) != nullptr, shown) << side << " " << openings[k];
            if (shown) {
                EXPECT_EQ(s->geometry(openings[k]), boxes[k]) << openings[k];
            }
        }
        // The frame is opened where the opening lies, closed elsewhere.
        EXPECT_EQ(s->grey(460, 301), side == 1 ? 255 : 0) << side;
        // x 401 is inside the left frame and y 360 is the middle of the side openings; x 824 does
        // the same for the right frame.
        EXPECT_EQ(s->grey(401, 360), side == 2 ? 255 : 0) << side;
        EXPECT_EQ(s->grey(824, 360), side == 3 ? 255 : 0) << side;
    }
}

TEST(MenuBox, DarkModeTurnsTheBoxWithoutMakingItsEntriesAgain) {
    auto rows = entries(kFilter);
    auto s = menu(rows.get(), {{"from_header", true}});
    ASSERT_TRUE(s);
    // Held through the change of theme: were the entries made again, this pointer would be null
    // and the comparison would fail.
    const QPointer<QQuickItem> first = s->item("MenuEntry0");
    DarkMode dark;
    s->render();
    EXPECT_EQ(first.data(), s->item("MenuEntry0"));
    EXPECT_EQ(s->grey(600, 340), 0);    // the ground
    EXPECT_EQ(s->grey(401, 340), 255);  // the frame
    EXPECT_EQ(s->get("MenuLabel0", "color").value<QColor>(), QColor("#FFFFFF"));
    // The greys turn over exactly as black and white do: 0x96 and 0x69 add up to 0xFF, and so do
    // the divider's 0x6E and 0x91.
    EXPECT_EQ(s->get("MenuDetail0", "color").value<QColor>(), QColor("#696969"));
    EXPECT_EQ(s->get("MenuDivider1", "color").value<QColor>(), QColor("#919191"));
    EXPECT_EQ(s->get("MenuCheck1", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
}

// ---- page header -------------------------------------------------------------

std::unique_ptr<Scene> header(const std::string& props = "") {
    // The properties are pasted into the QML source as written, so a caller gives a title with its
    // own quotes.
    auto s = load(
        "Rectangle { width: 1264; height: 400; color: Style.ground\n"
        " PageHeader { objectName: \"header\"; " +
            props + " } }",
        1264, 400);
    if (s) s->watch("header", "back", "back");
    return s;
}

TEST(PageHeader, TheBackZoneAroundTheChevronRaisesBack) {
    auto s = header("title: \"Wi-Fi networks\"");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("header"), QRectF(0, 0, 1264, 264));
    EXPECT_EQ(s->geometry("PageHeaderBack"), QRectF(68, 180, 46, 46));
    // The zone is far larger than the chevron of 46 and reaches the page's left edge, so a tap
    // well beside the drawing still goes back.
    EXPECT_EQ(s->geometry("PageHeaderBackZone"), QRectF(0, 160, 200, 100));
    const struct {
        double x, y;
        bool back;
    } cases[] = {{10, 165, true},  {190, 250, true}, {91, 203, true},  {210, 200, false},
                 {10, 150, false}, {10, 261, false}, {600, 200, false}};
    // 91, 203 is the chevron's centre. 261 is just below the zone, which ends at 260, and 210 is
    // just right of its end at 200.
    for (const auto& c : cases) {
        s->log().clear();
        s->tap(c.x, c.y);
        EXPECT_EQ(s->log().count("back"), c.back ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST(PageHeader, TitleAndDividerAndTheirColours) {
    auto s = header();
    ASSERT_TRUE(s);
    // An empty title: the chevron and the divider only.
    s->render();
    // The area is the title's own place, x 124 to 1200; the chevron ends at 114 and the divider
    // lies lower, so neither is counted.
    EXPECT_EQ(dark_pixels(*s, 124, 164, 1076, 90), 0);
    EXPECT_GT(dark_pixels(*s, 68, 180, 46, 46), 30);
    // The last row of the header's 264, inset by 64 at both sides.
    EXPECT_EQ(s->geometry("PageHeaderDivider"), QRectF(64, 263, 1136, 1));
    EXPECT_NEAR(s->grey(600, 263), 0xCD, 3);

    // A title too long for its 1076 ends in an ellipsis inside x 1200.
    s->set("header", "title", QString("Power, sleep and the long list of every other thing a device can do"));
    s->render();
    EXPECT_EQ(s->geometry("PageHeaderTitle").x(), 124);
    EXPECT_EQ(s->geometry("PageHeaderTitle").width(), 1076);
    // Width alone would not tell a shortened title from one that fits, so the text's own truncated
    // flag is read as well.
    EXPECT_TRUE(s->get("PageHeaderTitle", "truncated").toBool());
    EXPECT_GT(dark_pixels(*s, 124, 164, 200, 90), 100);
    // The strip between the title's limit at 1200 and the page's edge stays empty, so the title is
    // not painted past its box.
    EXPECT_EQ(dark_pixels(*s, 1200, 150, 64, 110), 0);

    s->set("header", "show_divider", false);
    s->process();
    EXPECT_FALSE(s->item("PageHeaderDivider"));
    s->set("header", "show_divider", true);
    s->process();
    // Fetched only now, because hiding the divider removed the item and showing it brought one
    // back. The ASSERT after it matters: two nulls would compare equal below.
    const QPointer<QQuickItem> divider = s->item("PageHeaderDivider");
    ASSERT_TRUE(divider);
    DarkMode dark;
    s->render();
    EXPECT_EQ(divider.data(), s->item("PageHeaderDivider"));
    // 0x32 is the inverse of the light theme's 0xCD, as the two add up to 0xFF.
    EXPECT_NEAR(s->grey(600, 263), 0x32, 3);
    EXPECT_EQ(s->get("PageHeaderTitle", "color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("PageHeaderBack", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
}

// ---- outside texts -------------------------------------------------------------

TEST(OutsideTexts, MarkupIsShownAsWritten) {
    const QString written = "<b>A</b> &amp; B";
    auto labels = strip({{"labels", QStringList{written}}, {"positions", QVariantList{80}}});
    ASSERT_TRUE(labels);
    // Qt Quick's Text guesses the format unless told, and tags like these would be taken for rich
    // text. The text property returns the source string either way, so the format has to be
    // checked too.
    EXPECT_EQ(labels->get("LabelText0", "textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(labels->get("LabelText0", "text").toString(), written);
    // Its width is that of all sixteen characters, not of "A & B".
    EXPECT_GT(labels->geometry("Label0").width(), 200);

    auto button = dropdown({{"label", "Sort"}, {"value", written}});
    ASSERT_TRUE(button);
    EXPECT_EQ(button->get("DropdownCaption", "textFormat").toInt(), Qt::PlainText);

    // Label and detail both carry the markup, since they are separate texts with a format of their
    // own.
    auto rows = entries({{written, written, false}});
    auto box = menu(rows.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->get("MenuLabel0", "textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(box->get("MenuDetail0", "textFormat").toInt(), Qt::PlainText);

    // This title arrives through the QML source instead of a property write; it holds no quotes or
    // backslashes, so it needs no escaping there.
    auto bar = header("title: \"<b>A</b> &amp; B\"");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->get("PageHeaderTitle", "textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(bar->get("PageHeaderTitle", "text").toString(), written);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
