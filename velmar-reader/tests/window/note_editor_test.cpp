// The note editor: its panel, heading, rule, passage and text box with the
// drawn caret at both panel sizes, its close button, what it swallows, and
// keys typed on a hardware keyboard arriving through the host's key events.
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

class NoteEditorTest : public ScreenTest {
protected:
    void open() { w().set_note_open(true); }
    QString note_shown() { return item("NoteText")->property("text").toString(); }
};

TEST_F(NoteEditorTest, PanelColumnAndBoxAtTheDefaults) {
    open();
    render();
    EXPECT_EQ(box("NotePanel"), QRectF(25, 25, 1214, 1630));
    EXPECT_EQ(box("NoteBox"), QRectF(66, 393, 1132, 594));
    EXPECT_EQ(box("NoteRule"), QRectF(66, 302, 1132, 1));
    EXPECT_EQ(box("NoteClose"), QRectF(1132, 31, 100, 100));
    EXPECT_NEAR(box("NoteHeading").y(), 204.7, 0.01);
    EXPECT_EQ(box("NoteHeading").x(), 88);
    EXPECT_NEAR(box("NoteQuote").y(), 321.2, 0.01);
    EXPECT_EQ(box("NoteQuote").x(), 92);
    EXPECT_EQ(item("NoteHeading")->property("text").toString(), QStringLiteral("Add note"));

    EXPECT_EQ(pixel(10, 10), kScrim);
    EXPECT_EQ(pixel(25, 800), kBlack);
    EXPECT_EQ(pixel(26, 800), kWhite);
    EXPECT_EQ(pixel(600, 302), kBlack);
    EXPECT_EQ(pixel(600, 301), kWhite);
    EXPECT_EQ(count(600, 393, 1, 2, kBlack), 2);  // the box's 2-pixel border
    EXPECT_EQ(pixel(600, 395), kWhite);
    EXPECT_EQ(count(600, 985, 1, 2, kBlack), 2);
    // The cross: two diagonals through the button's centre.
    EXPECT_EQ(grey(1182, 81) < 128, true);
    EXPECT_EQ(pixel(1140, 40), kWhite);

    // An empty note shows the caret alone, at the box's top left.
    EXPECT_EQ(note_shown(), QStringLiteral("|"));
    EXPECT_GT(count(92, 419, 20, 50, kBlack), 20);
    EXPECT_EQ(count(130, 419, 400, 50, kBlack), 0);
}

TEST_F(NoteEditorTest, TheColumnFollowsTheReadersValuesAtTheLargerPanel) {
    use_size(1404, 1872);
    {
        auto batch = w().batch();
        w().set_note_open(true);
        w().set_note_editor_width(1404 - 132);
        w().set_note_box_height(1872 - 1300 - 52 - 393);
        w().set_note_heading(QStringLiteral("Edit note"));
        w().set_sheet_title(QStringLiteral("Moby-Dick"));
        w().set_note_quote(QStringLiteral("Call me Ishmael."));
        w().set_note_text(QStringLiteral("A fine opening"));
    }
    render();
    EXPECT_EQ(box("NotePanel"), QRectF(25, 25, 1354, 1822));
    EXPECT_EQ(box("NoteBox"), QRectF(66, 393, 1272, 127));
    EXPECT_EQ(box("NoteClose"), QRectF(1272, 31, 100, 100));
    EXPECT_EQ(note_shown(), QStringLiteral("A fine opening|"));
    EXPECT_EQ(pixel(1337, 450), kBlack);  // the box's right border
    EXPECT_EQ(pixel(1339, 450), kWhite);

    // A long note wraps in the box and is cut at its foot; nothing scrolls.
    w().set_note_text(QStringLiteral("and the sea rolled on as it rolled five thousand years ago ").repeated(10));
    render();
    EXPECT_GT(item("NoteText")->property("lineCount").toInt(), 3);
    EXPECT_EQ(count(68, 521, 1268, 200, kBlack), 0);  // nothing below the box
    // Long title, heading and passage stay on one line, elided.
    w().set_note_quote(QStringLiteral("Call me Ishmael. ").repeated(20));
    EXPECT_TRUE(item("NoteQuote")->property("truncated").toBool());
    EXPECT_EQ(item("NoteQuote")->property("lineCount").toInt(), 1);
}

TEST_F(NoteEditorTest, OnlyTheCloseButtonReacts) {
    open();
    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"the cross", 1182, 81, {"note_closed"}},
        {"the close button's corner over the header", 1133, 32, {"note_closed"}},
        {"the scrim", 10, 800, {}},
        {"the header", 600, 70, {}},
        {"the text box", 600, 600, {}},
        {"the panel's foot", 600, 1500, {}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;
    // The keyboard over the editor takes its own taps.
    KeyCap k;
    k.label = QStringLiteral("a");
    k.cap_x = k.hit_x = 100;
    k.cap_y = k.hit_y = 1200;
    k.cap_width = k.cap_height = k.hit_width = k.hit_height = 120;
    {
        auto batch = w().batch();
        w().set_show_keyboard(true);
        w().set_keys({k});
    }
    EXPECT_EQ(tap(150, 1250), Calls{"key_tapped 0"});
    EXPECT_EQ(tap(600, 1500), Calls{});
}

TEST_F(NoteEditorTest, KeysFromAHardwareKeyboardTypeIntoTheNote) {
    open();
    render();
    w().set_note_text(QStringLiteral("Whal"));
    EXPECT_TRUE(host().key(Qt::Key_E, true, Qt::NoModifier, QStringLiteral("e")));
    host().key(Qt::Key_E, false, Qt::NoModifier, QStringLiteral("e"));
    EXPECT_EQ(w().get_note_text(), QStringLiteral("Whale"));
    host().key(Qt::Key_Return, true, Qt::NoModifier, QStringLiteral("\r"));
    host().key(Qt::Key_Eacute, true, Qt::NoModifier, QStringLiteral("\u00e9"));
    EXPECT_EQ(w().get_note_text(), QStringLiteral("Whale\n\u00e9"));
    // Backspace takes one character, a whole one outside the basic plane.
    w().set_note_text(QStringLiteral("ok \U0001F40B"));
    host().key(Qt::Key_Backspace, true);
    EXPECT_EQ(w().get_note_text(), QStringLiteral("ok "));
    host().key(Qt::Key_Backspace, true);
    host().key(Qt::Key_Backspace, true);
    host().key(Qt::Key_Backspace, true);
    host().key(Qt::Key_Backspace, true);
    EXPECT_EQ(w().get_note_text(), QString());
    // Control chords and keys without text type nothing.
    host().key(Qt::Key_A, true, Qt::ControlModifier, QStringLiteral("\x01"));
    host().key(Qt::Key_Left, true);
    EXPECT_EQ(w().get_note_text(), QString());
    render();
    EXPECT_EQ(note_shown(), QStringLiteral("|"));

    // Closed, the editor takes no keys.
    w().set_note_open(false);
    host().process();
    host().key(Qt::Key_X, true, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(w().get_note_text(), QString());
}

TEST_F(NoteEditorTest, DarkModeKeepsTheScrimGrey) {
    open();
    dark(true);
    render();
    EXPECT_EQ(pixel(10, 10), kScrim);
    EXPECT_EQ(pixel(25, 800), kWhite);
    EXPECT_EQ(pixel(26, 800), kBlack);
    EXPECT_EQ(pixel(600, 302), kWhite);
    EXPECT_EQ(pixel(600, 393), kWhite);
    EXPECT_EQ(pixel(600, 500), kBlack);
    EXPECT_GT(count(92, 419, 20, 50, kWhite), 20);  // the caret
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
