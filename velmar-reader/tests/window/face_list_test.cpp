// Both face lists: the card's height and rows for the window's page of
// faces, the chevron row, what each tap raises, the check mark, a new page
// without a rebuild, and dark colours.
#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

std::vector<FontRow> faces(int n, int chosen = -1) {
    std::vector<FontRow> rows;
    for (int i = 0; i < n; ++i) {
        const QString name = i == 0 ? QStringLiteral("Publisher Default") : QStringLiteral("Face %1").arg(i);
        rows.push_back({name, false, i == chosen});
    }
    return rows;
}

// The two lists differ in where the card lies, how wide it is and which
// callbacks they raise.
struct ListKind {
    const char* panel;
    bool bars;
    const char* card;
    QPointF origin;  // the card's top-left in the window
    double width;
    const char* toggled;
    const char* chosen;
};
const ListKind kFontList{"facelist", true, "FaceListCard", {271, 219}, 472, "face_list_toggled", "face_chosen"};
const ListKind kAdvancedList{
    "advfacelist", false, "AdvFaceListCard", {322, 413}, 842, "advanced_face_list_toggled", "advanced_face_chosen"};

class FaceListTest : public SheetTest, public ::testing::WithParamInterface<ListKind> {
protected:
    const ListKind& kind() const { return GetParam(); }
    QRectF card() { return box(kind().card); }
    // A point in the card's coordinates, in the window's.
    QPointF at(double x, double y) const { return kind().origin + QPointF(x, y); }
    Calls tap_card(double x, double y) {
        const QPointF p = at(x, y);
        return tap(p.x(), p.y());
    }
};

TEST_P(FaceListTest, TheCardFollowsTheRowsAndTheChevronRow) {
    open(kind().panel, kind().bars);
    struct Case {
        int rows;
        bool more;
        double height;
    };
    for (const auto& c : {Case{0, false, 21}, Case{0, true, 113}, Case{3, false, 297}, Case{12, true, 1217}}) {
        {
            auto batch = w().batch();
            w().set_face_rows(faces(c.rows));
            w().set_face_list_more(c.more);
        }
        EXPECT_EQ(card(), QRectF(kind().origin, QSizeF(kind().width, c.height))) << c.rows << " " << c.more;
        EXPECT_EQ(shown("FaceNextRow"), c.more);
        if (c.more) {
            EXPECT_EQ(box("FaceNextRow"), QRectF(at(2, 17 + 92 * c.rows), QSizeF(kind().width - 4, 92)));
            EXPECT_EQ(box("FaceNextChevron").topLeft(), at(2 + (kind().width - 4 - 40) / 2, 17 + 92 * c.rows + 26));
        }
    }
    // Three rows: 92-high rows from card y 17, a divider under each.
    w().set_face_rows(faces(3));
    w().set_face_list_more(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box("FaceRow" + std::to_string(i)), QRectF(at(2, 17 + 92 * i), QSizeF(kind().width - 4, 92)));
        EXPECT_EQ(box("FaceDivider" + std::to_string(i)).top(), at(0, 109 + 92 * i).y());
    }
    EXPECT_EQ(part_box("FaceRow1", "FaceLabel").left(), at(2 + 109, 0).x());
    EXPECT_EQ(part_box("FaceRow1", "FaceLabel").width(), kind().width - 4 - 125);
    EXPECT_NEAR(part_box("FaceRow1", "FaceLabel").center().y(), at(0, 17 + 92 + 46).y(), 0.51);
}

TEST_P(FaceListTest, TapsChooseARowPageOnOrClose) {
    open(kind().panel, kind().bars);
    w().set_face_rows(faces(4));
    w().set_face_list_more(true);
    const std::string toggled = kind().toggled, chosen = kind().chosen;
    struct Case {
        double x, y;  // in the card
        Calls calls;
    };
    const std::vector<Case> cases = {
        {100, 60, {chosen + " 0"}},
        {10, 17 + 92 * 3 + 5, {chosen + " 3"}},
        {200, 109, {chosen + " 1"}},  // a divider takes no touch: the row under it does
        {200, 17 + 92 * 4 + 46, {"face_list_paged"}},
        {200, 8, {}},                        // the strip above the first row
        {200, 21 + 92 * 5 - 2, {}},          // the bottom border
        {-30, 60, {toggled}},                // beside the card
        {200, 21 + 92 * 5 + 40, {toggled}},  // under it
    };
    for (const auto& c : cases) EXPECT_EQ(tap_card(c.x, c.y), c.calls) << c.x << "," << c.y;
    // The sheet beneath takes nothing while the list is open.
    EXPECT_EQ(tap(1180, 1600), (Calls{toggled}));
}

TEST_P(FaceListTest, TheFaceInForceCarriesTheCheckAndPagesReplaceRowsInPlace) {
    open(kind().panel, kind().bars);
    w().set_face_rows(faces(5, 2));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(part("FaceRow" + std::to_string(i), "CheckMark")->isVisible(), i == 2) << i;
    }
    EXPECT_EQ(part_box("FaceRow2", "CheckMark"), QRectF(at(2 + 51, 17 + 184 + 37), QSizeF(22, 18)));
    QQuickItem* card_item = item(kind().card);
    QQuickItem* first = item("FaceRow0");
    // The next page: other names, fewer rows, the face in force elsewhere.
    w().set_face_rows({{QStringLiteral("Noto Sans"), true, false}, {QStringLiteral("Noto Serif"), false, false}});
    EXPECT_EQ(item(kind().card), card_item);
    EXPECT_EQ(item("FaceRow0"), first);
    EXPECT_EQ(part("FaceRow0", "FaceLabel")->property("text").toString(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(item("FaceRow2"), nullptr);
    EXPECT_FALSE(part("FaceRow0", "CheckMark")->isVisible());
    EXPECT_EQ(card().height(), 21 + 92 * 2);
}

TEST_P(FaceListTest, DarkModeRecoloursTheCardAndDividers) {
    open(kind().panel, kind().bars);
    w().set_face_rows(faces(2));
    w().set_face_list_more(true);
    const int divider_y = static_cast<int>(at(0, 109).y());
    const int x = static_cast<int>(at(300, 0).x());
    const QRectF chevron = box("FaceNextChevron");
    render();
    EXPECT_GREY(grey(x, divider_y), 205);
    EXPECT_GREY(grey(x, divider_y + 30), 255);
    EXPECT_GREY(grey(static_cast<int>(at(0, 0).x()), divider_y), 0);  // the border
    EXPECT_GT(pixels_near(chevron, 0), 20);                           // the chevron's strokes
    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(x, divider_y), 50);
    EXPECT_GREY(grey(x, divider_y + 30), 0);
    EXPECT_GREY(grey(static_cast<int>(at(0, 0).x()), divider_y), 255);
    EXPECT_GT(pixels_near(chevron, 255), 20);
}

INSTANTIATE_TEST_SUITE_P(BothLists, FaceListTest, ::testing::Values(kFontList, kAdvancedList),
                         [](const auto& info) { return std::string(info.param.bars ? "Font" : "Advanced"); });

TEST_F(SheetTest, EachFaceListExistsForItsOwnWord) {
    open("facelist", false);
    EXPECT_EQ(item("FaceListCard"), nullptr);  // the font sheet's list needs the chrome
    open("facelist", true);
    EXPECT_NE(item("FaceListCard"), nullptr);
    EXPECT_EQ(item("AdvFaceListCard"), nullptr);
    open("advanced", false);
    EXPECT_EQ(item("AdvFaceListCard"), nullptr);
    open("advfacelist", false);
    EXPECT_NE(item("AdvFaceListCard"), nullptr);
    EXPECT_EQ(item("FaceListCard"), nullptr);
    // The advanced sheet stays while its list comes and goes.
    QQuickItem* sheet = item("AdvCard");
    open("advanced", false);
    EXPECT_EQ(item("AdvCard"), sheet);
    EXPECT_EQ(item("AdvFaceListCard"), nullptr);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
