// The Home popup menu's rows: their pitch, the dividers under all but the
// last, the row's index reported by a tap, a long label cut.
#include <string>

#include <QQuickItem>
#include <QStringList>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// The frame stands at (100, 50), not at the origin, so a position taken in the wrong coordinates
// shows up in the checks. The entries are set after loading and processed before the scene is
// returned. If loading fails the result is null, which callers must assert on first.
std::unique_ptr<Scene> menu(const QStringList& entries) {
    auto s = load(R"(
        Rectangle {
            width: 600; height: 600; color: "white"
            HomeMenuFrame { objectName: "frame"; x: 100; y: 50 }
        })",
                  600, 600);
    if (s) {
        s->set("frame", "entries", entries);
        s->process();
    }
    return s;
}

TEST(HomeMenuRow, RowsFollowAt91WithDividersUnderAllButTheLast) {
    const struct {
        QStringList entries;
    } cases[] = {{{"Sort by title"}}, {{"One", "Two", "Three"}}, {{"A", "B", "C", "D", "E"}}};
    for (const auto& c : cases) {
        auto s = menu(c.entries);
        ASSERT_TRUE(s);
        const int n = static_cast<int>(c.entries.size());
        // The 18 is a margin of 9 above and 9 below the rows. Three entries give 18 + 273 = 291.
        EXPECT_EQ(s->geometry("frame"), QRectF(100, 50, 380, 18 + 91 * n));
        int divided = 0;
        for (int i = 0; i < n; ++i) {
            const std::string row = "HomeMenuRow" + std::to_string(i);
            // Row i starts at 59 + 91 * i, so rows 0, 1 and 2 start at 59, 150 and 241 with no gap
            // between them.
            EXPECT_EQ(s->geometry(row), QRectF(100, 50 + 9 + 91 * i, 380, 91)) << row;
            EXPECT_EQ(s->get(row, "text").toString(), c.entries[i]);
            QQuickItem* r = s->item(row);
            // The search starts at the row because each row has a label of this same name.
            QQuickItem* label = r ? r->findChild<QQuickItem*>("MenuRowLabel") : nullptr;
            ASSERT_TRUE(label);
            EXPECT_EQ(label->mapRectToScene(QRectF(0, 0, label->width(), label->height())),
                      QRectF(145, 59 + 91 * i, 332, 91));
            QQuickItem* divider = r->findChild<QQuickItem*>("MenuRowDivider");
            if (divider) {
                ++divided;
                // The divider is the last unit of its row's height: row 0 spans 59 to 150 and its
                // divider lies at 149.
                EXPECT_EQ(divider->mapRectToScene(QRectF(0, 0, divider->width(), divider->height())),
                          QRectF(115, 59 + 91 * i + 90, 362, 1));
            }
            EXPECT_EQ(divider != nullptr, i < n - 1) << row;
        }
        EXPECT_EQ(divided, n - 1);
    }
}

TEST(HomeMenuRow, AnAppendedEntryGivesTheOldLastRowItsDivider) {
    auto s = menu({"One", "Two"});
    ASSERT_TRUE(s);
    QQuickItem* second = s->item("HomeMenuRow1");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->findChild<QQuickItem*>("MenuRowDivider"));
    s->set("frame", "entries", QStringList{"One", "Two", "Three"});
    s->process();
    // The row is looked up again because a new list may have rebuilt the rows, leaving the earlier
    // pointer dangling.
    second = s->item("HomeMenuRow1");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->findChild<QQuickItem*>("MenuRowDivider"));
    EXPECT_FALSE(s->item("HomeMenuRow2")->findChild<QQuickItem*>("MenuRowDivider"));
}

TEST(HomeMenuRow, ATapReportsTheRowsIndexAndALongLabelIsCut) {
    auto s = menu({"Open", "A label far longer than the three hundred and thirty-two units of its box", "Remove"});
    ASSERT_TRUE(s);
    s->watch("frame", "entry_chosen", "chosen");
    s->tap(300, 50 + 9 + 91 + 45);
    ASSERT_EQ(s->log().count("chosen"), 1);
    EXPECT_EQ(s->log().last("chosen").value(0).toInt(), 1);
    // x 110 is left of both the label, at 145, and the divider, at 115, so this shows that the row
    // takes taps over its full width. y 321 lies in the third row, 241 to 332.
    s->tap(110, 50 + 9 + 2 * 91 + 80);
    EXPECT_EQ(s->log().last("chosen").value(0).toInt(), 2);
    // The margins above and below the rows take no tap.
    s->log().clear();
    s->tap(300, 50 + 4);
    // The rows end at 332 and the frame at 341, so y 337 is in the lower margin; the tap before
    // it, at 54, is in the upper one, 50 to 59.
    s->tap(300, 50 + 18 + 3 * 91 - 4);
    EXPECT_EQ(s->log().count("chosen"), 0);
    QQuickItem* label = s->item("HomeMenuRow1")->findChild<QQuickItem*>("MenuRowLabel");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->property("truncated").toBool());
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
