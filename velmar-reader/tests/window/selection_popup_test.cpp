// The selection pop-up menu: its box, rows, notch and message, the taps it
// takes, and the hole that lets taps reach the look-up card beneath.
#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

PopupRow row(const char* label, bool back = false, bool more = false) {
    return PopupRow{QString::fromUtf8(label), back, more};
}

// The "selection" menu above a selection: box (500, 300) 247 x 280, notch
// at x 620 on its lower edge.
void publish_menu(ReaderWindow& w) {
    auto batch = w.batch();
    w.set_popup_kind(QStringLiteral("selection"));
    w.set_popup_rows({row("Highlight"), row("Add Note"), row("Search", false, true)});
    w.set_popup_text(QString());
    w.set_popup_x(500);
    w.set_popup_y(300);
    w.set_popup_width(247);
    w.set_popup_height(280);
    w.set_popup_below(false);
    w.set_popup_notch_x(620);
}

TEST_F(OverlayTest, PopUpRowsSeparatorsAndIcons) {
    publish_menu(w());
    EXPECT_EQ(box("PopupBox"), QRectF(500, 300, 247, 280));
    const auto rows = items("PopupRow");
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(box(rows[i]), QRectF(503, 307 + 89.0 * i, 241, 89)) << i;
    }
    EXPECT_EQ(box(items("PopupRowLabel")[0]).left(), 541);
    EXPECT_EQ(box(items("PopupRowLabel")[0]).width(), 159);
    // Separators under every row but the last; the chevron on "Search" only.
    const auto separators = items("PopupRowSeparator");
    ASSERT_EQ(separators.size(), 2u);
    EXPECT_EQ(box(separators[0]), QRectF(511, 395, 225, 1));
    ASSERT_EQ(items("PopupRowChevron").size(), 1u);
    EXPECT_EQ(box("PopupRowChevron"), QRectF(696, 512.5, 34, 34));
    EXPECT_TRUE(items("PopupRowArrow").empty());
    EXPECT_EQ(item("PopupNote"), nullptr);

    // The search menu: the arrow and the indented label on "Back" only.
    w().set_popup_kind(QStringLiteral("search"));
    w().set_popup_rows({row("Back", true), row("Search in book"), row("Search Wikipedia"), row("Search the web")});
    w().set_popup_width(396);
    w().set_popup_height(369);
    EXPECT_EQ(items("PopupRow").size(), 4u);
    EXPECT_EQ(items("PopupRowSeparator").size(), 3u);
    EXPECT_TRUE(items("PopupRowChevron").empty());
    ASSERT_EQ(items("PopupRowArrow").size(), 1u);
    EXPECT_EQ(box("PopupRowArrow"), QRectF(530, 323, 57, 57));
    EXPECT_EQ(box(items("PopupRowLabel")[0]).left(), 591);
    EXPECT_EQ(box(items("PopupRowLabel")[0]).width(), 258);
    EXPECT_EQ(box(items("PopupRowLabel")[1]).left(), 541);

    // One row: no separator at all.
    w().set_popup_rows({row("Highlight")});
    EXPECT_TRUE(items("PopupRowSeparator").empty());
}

TEST_F(OverlayTest, PopUpNotchPointsAtTheSelection) {
    publish_menu(w());
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        EXPECT_EQ(pixel(501, 450), ink);  // the 3-pixel border
        EXPECT_EQ(pixel(503, 450), paper);
        EXPECT_EQ(pixel(560, 578), ink);                      // lower border beside the notch
        EXPECT_EQ(pixel(620, 578), paper);                    // blanked where the notch meets it
        EXPECT_EQ(pixel(620, 587), ink);                      // the tip, 9 below the box
        EXPECT_EQ(pixel(620, 592), paper);                    // the page
        EXPECT_GT(count_not(538, 320, 700, 380, paper), 50);  // "Highlight"
    }
    set_dark(false);
    // Below the selection: the notch on the upper edge, pointing up.
    w().set_popup_below(true);
    EXPECT_EQ(box("PopupNotchFill"), QRectF(607, 291, 26, 12));
    render();
    EXPECT_EQ(pixel(560, 301), kBlack);
    EXPECT_EQ(pixel(620, 301), kWhite);
    EXPECT_EQ(pixel(620, 292), kBlack);
}

TEST_F(OverlayTest, PopUpTapsPickCloseOrAreSwallowed) {
    publish_menu(w());
    render();
    tap(600, 350);    // row 0
    tap(600, 530);    // row 2
    tap(501, 450);    // the border
    tap(600, 576);    // below the last row, inside the box
    tap(100, 100);    // outside
    tap(600, 1500);   // outside, far below
    press(600, 350);  // a row, lifted outside it
    release(600, 700);
    EXPECT_EQ(take(), (Calls{"popup_picked 0", "popup_picked 2", "popup_dismissed", "popup_dismissed"}));
}

TEST_F(OverlayTest, PopUpMessageInPlaceOfRows) {
    publish_menu(w());
    {
        auto batch = w().batch();
        w().set_popup_kind(QStringLiteral("nobrowser"));
        w().set_popup_rows({});
        w().set_popup_text(QStringLiteral("This device has no browser, so Wikipedia cannot open here."));
        w().set_popup_width(396);
        w().set_popup_height(191);
    }
    EXPECT_TRUE(items("PopupRow").empty());
    EXPECT_EQ(box("PopupNote"), QRectF(538, 324, 314, 143));
    render();
    // Wrapped over more than one line, nothing past the note's right edge.
    EXPECT_GT(count_not(538, 324, 852, 370, kWhite), 50);
    EXPECT_GT(count_not(538, 370, 852, 420, kWhite), 50);
    EXPECT_EQ(count_not(853, 310, 893, 488, kWhite), 0);
    tap(600, 400);
    EXPECT_EQ(take(), Calls{});
}

TEST_F(OverlayTest, PopUpHoleLetsTapsReachTheDictionaryCard) {
    publish_menu(w());
    {
        auto batch = w().batch();
        w().set_dict_open(true);
        w().set_dict_pages(3);
        w().set_dict_page(0);
        w().set_popup_area_x(31);
        w().set_popup_area_y(1002);
        w().set_popup_area_width(1201);
        w().set_popup_area_height(647);
    }
    EXPECT_EQ(box("PopupTopArea"), QRectF(0, 0, 1264, 1002));
    EXPECT_EQ(box("PopupBottomArea"), QRectF(0, 1649, 1264, 31));
    EXPECT_EQ(box("PopupLeftArea"), QRectF(0, 1002, 31, 647));
    EXPECT_EQ(box("PopupRightArea"), QRectF(1232, 1002, 32, 647));
    render();
    tap(900, 1600);  // the card's next-page half, through the hole
    tap(600, 1300);  // the card's body: swallowed by the card
    tap(10, 1300);   // beside the hole
    tap(1250, 1300);
    tap(600, 1660);  // below it
    tap(600, 900);   // above it
    EXPECT_EQ(take(),
              (Calls{"dict_paged 1", "popup_dismissed", "popup_dismissed", "popup_dismissed", "popup_dismissed"}));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
