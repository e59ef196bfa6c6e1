// The on-screen keyboard's text reaching a window, and the typing path's
// drawing step over the host.
#include "velmar_ui/toolkit/keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include "orvell_platform/text.h"
#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace kb = velmar_ui::keyboard;
namespace fb = velmar_ui::fb;
namespace twotone = velmar_ui::twotone;
namespace typing = velmar_ui::typing;
using velmar_ui::toolkit::harness::host;
using velmar_ui::toolkit::harness::Scene;

namespace {

// The field notes each key press as "key:modifiers" before the text input handles it. Leaving the
// event unaccepted lets the key go on to edit the text; releases are not noted. The list is
// replaced through concat rather than changed in place.
constexpr const char* kField = R"(
    import QtQuick
    Rectangle {
        color: "white"
        property alias text: field.text
        property alias selected: field.selectedText
        property int accepted: 0
        property var keys: []
        TextInput {
            id: field
            x: 10; y: 10; width: 280; height: 40
            font.pixelSize: 30
            focus: true
            onAccepted: parent.accepted++
            Keys.onPressed: (event) => {
                parent.keys = parent.keys.concat([event.key + ":" + event.modifiers]);
                event.accepted = false;
            }
        }
    })";

// Returns null after recording a failure when the scene does not load, so each test asserts the
// result before using it.
std::unique_ptr<Scene> field() {
    auto scene = Scene::from_text(kField, 300, 60);
    EXPECT_TRUE(scene) << scene.error().text();
    return scene ? std::move(*scene) : nullptr;
}

// Presses the first cap with this text and types the result into the host. The caps are read anew
// on every call because an earlier press, such as the accents key, can change which ones are
// shown.
void tap(kb::Keyboard& k, std::string_view cap) {
    const auto caps = k.caps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (caps[i].text == cap) {
            kb::type_into(host(), k.press(i));
            return;
        }
    }
    ADD_FAILURE() << "no key " << cap;
}

void tap_kind(kb::Keyboard& k, kb::Kind kind) {
    const auto caps = k.caps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (caps[i].kind == kind) {
            kb::type_into(host(), k.press(i));
            return;
        }
    }
    ADD_FAILURE() << "no key of kind " << int(kind);
}

}  // namespace

TEST(KeyboardKeys, TextAndSpecialKeysReachTheField) {
    auto s = field();
    ASSERT_TRUE(s);
    kb::Keyboard k = kb::Keyboard::with_terminal_row("Go");
    tap(k, "b");
    tap(k, "c");
    tap_kind(k, kb::Kind::Left);
    tap(k, "x");
    tap_kind(k, kb::Kind::Accents);
    tap(k, "é");
    tap_kind(k, kb::Kind::Space);
    // Left put the cursor between b and c, so x, é and the space went in there one after the
    // other: "bc", "bxc", "bxéc", "bxé c". The two backspaces below then take out the space and é.
    EXPECT_EQ(s->get("text").toString(), QString("bxé c"));
    tap_kind(k, kb::Kind::Backspace);
    tap_kind(k, kb::Kind::Backspace);
    EXPECT_EQ(s->get("text").toString(), QString("bxc"));
    tap_kind(k, kb::Kind::Action);
    EXPECT_EQ(s->get("accepted").toInt(), 1);
    EXPECT_FALSE(kb::type_into(host(), kb::Typed{}));
}

TEST(KeyboardKeys, CtrlIsHeldAroundTheKey) {
    auto s = field();
    ASSERT_TRUE(s);
    kb::Keyboard k = kb::Keyboard::with_terminal_row("Go");
    tap(k, "q");
    tap(k, "r");
    // Empties the notes of q and r, so that only the presses of the Ctrl chord are counted below.
    s->set("keys", QVariantList{});
    tap_kind(k, kb::Kind::Ctrl);
    tap(k, "a");  // select all, and Ctrl is let go again
    EXPECT_EQ(s->get("selected").toString(), QString("qr"));
    const QStringList keys = s->get("keys").toStringList();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], QString::number(Qt::Key_Control) + ":" + QString::number(Qt::ControlModifier));
    EXPECT_EQ(keys[1], QString::number(Qt::Key_A) + ":" + QString::number(Qt::ControlModifier));
    // The z replaces the selected "qr" and arrives as plain text, which shows that Ctrl held for
    // one key only.
    tap(k, "z");
    EXPECT_EQ(s->get("text").toString(), QString("z"));

    // With Ctrl a letter's text is its control character: c is the third letter, hence 3. Without
    // it the key code is that of the capital, also for é.
    EXPECT_EQ(kb::qt_key_of(U'c', true).text, QString(QChar(3)));
    EXPECT_EQ(kb::qt_key_of(U'c', false).key, Qt::Key_C);
    EXPECT_EQ(kb::qt_key_of(kb::kPageDown, false).key, Qt::Key_PageDown);
    EXPECT_EQ(kb::qt_key_of(U'é', false).key, int(U'É'));
}

TEST(PhysicalKeys, ModifiersWrapTheKeyAndTheFieldEdits) {
    namespace pk = velmar_ui::physical_keyboard;
    auto s = field();
    ASSERT_TRUE(s);
    const auto type = [](std::string text, bool shift = false, bool control = false) {
        return pk::type_key(host(), pk::TypedKey{std::move(text), shift, control});
    };
    type("h");
    type("I", true);
    type("\u00a3", true);
    EXPECT_EQ(s->get("text").toString(), QString("hI\u00a3"));
    // Special keys travel as text too: the keyboard's code point for Left is encoded as UTF-8 and
    // typed like a letter. It moves the cursor before the pound sign, so the backspace removes the
    // I.
    std::string left;
    orvell_platform::text::append_utf8(left, kb::kLeft);
    type(left);
    type("\b");
    EXPECT_EQ(s->get("text").toString(), QString("h\u00a3"));
    s->set("keys", QVariantList{});
    type("a", true, true);  // Ctrl+Shift+a: both modifiers around the key
    const QStringList keys = s->get("keys").toStringList();
    // Shift, Control and A give one press each; their releases are not noted.
    ASSERT_EQ(keys.size(), 3);
    // As from a real keyboard, a modifier's press reports itself held.
    EXPECT_EQ(keys[0], QString::number(Qt::Key_Shift) + ":" + QString::number(Qt::ShiftModifier));
    EXPECT_EQ(keys[1],
              QString::number(Qt::Key_Control) + ":" + QString::number(Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_EQ(keys[2], QString::number(Qt::Key_A) + ":" + QString::number(Qt::ShiftModifier | Qt::ControlModifier));
    type("a", false, true);
    EXPECT_EQ(s->get("selected").toString(), QString("h\u00a3"));
    type("\n");
    EXPECT_EQ(s->get("accepted").toInt(), 1);
    EXPECT_FALSE(type(""));
}

TEST(TypingDraw, SendsOnlyTheChangedRowsOfTheField) {
    auto s = field();
    ASSERT_TRUE(s);
    s->render();
    // 16 bits a pixel and 600 bytes a row, which is 300 pixels with no padding; the offsets in the
    // comparison below rely on this.
    fb::Framebuffer panel = fb::Framebuffer::over_memory(fb::Layout{300, 60, 16, 600, fb::Rotation::None});
    const twotone::Zones zones(twotone::Quantise::Off);
    // The render above has already taken up the first paint, so no change is left to send.
    EXPECT_EQ(typing::draw(host(), panel, {}, zones, false), std::nullopt);  // nothing to draw
    EXPECT_TRUE(panel.sent().empty());

    kb::Keyboard k = kb::Keyboard::make("Go");
    tap(k, "w");
    auto marker = typing::draw(host(), panel, {}, zones, false);
    ASSERT_TRUE(marker);
    ASSERT_EQ(panel.sent().size(), 1u);
    const fb::Sent& sent = panel.sent()[0];
    // Inside the field's box, and far smaller than the window.
    EXPECT_GE(sent.x, 10u);
    EXPECT_GE(sent.y, 10u);
    // The field ends at row 50, so this allows two rows of slack. The next check caps the area at
    // 4500 pixels, a quarter of the window.
    EXPECT_LE(sent.y + sent.height, 52u);
    EXPECT_LT(sent.width * sent.height, 300u * 60u / 4);
    // The panel holds what the window shows.
    const auto& frame = s->frame();
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::uint32_t x = 0; x < 300; ++x) {
            std::uint16_t v = 0;
            std::memcpy(&v, panel.map() + y * 600 + x * 2, 2);
            // Only the sent rectangle is compared, since the panel was never given the rest of the
            // window.
            if (y >= sent.y && y < sent.y + sent.height && x >= sent.x && x < sent.x + sent.width) {
                ASSERT_EQ(v, frame[y * 300 + x]) << x << "," << y;
            }
        }
    }
    // The first draw used up the change, so a repeat without typing returns nothing and adds no
    // second update.
    EXPECT_EQ(typing::draw(host(), panel, {}, zones, false), std::nullopt);
    EXPECT_EQ(panel.sent().size(), 1u);
}
