// A physical keyboard's raw codes turned into typed keys: modifiers, Caps
// Lock per device, US and UK keymaps, repeats and devices that go away.
#include "velmar_ui/services/physical_keyboard.h"

#include <gtest/gtest.h>

#include "orvell_platform/text.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_ui::physical_keyboard {
namespace {

using Event = orvell_platform_linux::input::KeyboardEvent;
constexpr std::uint16_t A = 30, X = 45, E = 18, K2 = 3, K3 = 4, K4 = 5, QUOTE = 40;

struct Typist {
    PhysicalKeyboard kb;
    std::vector<TypedKey> typed;
    void send(std::uint16_t code, int value, const std::string& dev = "/dev/input/event5") {
        if (auto k = kb.translate(Event::key(dev, code, value))) typed.push_back(*k);
    }
    void tap(std::uint16_t code, const std::string& dev = "/dev/input/event5") {
        send(code, 1, dev);
        send(code, 0, dev);
    }
    // The keys typed while the modifiers are held.
    std::vector<TypedKey> chord(std::vector<std::uint16_t> mods, std::uint16_t code) {
        typed.clear();
        for (auto m : mods) send(m, 1);
        tap(code);
        for (auto m : mods) send(m, 0);
        return typed;
    }
};

TypedKey key(std::string text, bool shift = false, bool control = false) { return {std::move(text), shift, control}; }

TEST(PhysicalKeyboard, ShiftCapsAndControl) {
    Typist t;
    EXPECT_EQ(t.chord({kLeftShift}, A), std::vector{key("A", true)});
    t.tap(kCapsLock);
    EXPECT_EQ(t.chord({}, A), std::vector{key("A")});
    EXPECT_EQ(t.chord({kRightShift}, A), std::vector{key("a", true)});
    // Caps Lock is ignored while Ctrl is held.
    EXPECT_EQ(t.chord({kLeftCtrl}, A), std::vector{key("a", false, true)});
    EXPECT_EQ(t.chord({kLeftShift}, K2), std::vector{key("@", true)});  // caps leaves digits
    // Shift alone types nothing; nor do Right Ctrl or Meta pressed alone.
    EXPECT_TRUE(t.chord({}, kLeftShift).empty());
    EXPECT_TRUE(t.chord({}, kRightCtrl).empty());
    EXPECT_TRUE(t.chord({}, kLeftMeta).empty());
    auto meta = t.chord({kLeftMeta, kLeftAlt}, A);
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta[0].text, "a");  // meta also ignores Caps Lock
    EXPECT_TRUE(meta[0].meta);
    EXPECT_TRUE(meta[0].alt);
}

TEST(PhysicalKeyboard, UsAndUkKeymaps) {
    struct Case {
        std::uint16_t code;
        bool shift;
        const char* us;
        const char* uk;
    };
    const Case cases[] = {
        {K3, true, "#", "\u00a3"}, {K2, true, "@", "\""},     {QUOTE, true, "\"", "@"}, {43, false, "\\", "#"},
        {43, true, "|", "~"},      {41, true, "~", "\u00ac"}, {86, true, "|", "|"},     {12, true, "_", "_"},
        {98, true, "/", "/"},      {11, false, "0", "0"},     {57, true, " ", " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keymap(c.code, c.shift, false, false), c.us) << c.code;
        EXPECT_EQ(keymap(c.code, c.shift, false, true), c.uk) << c.code;
    }
    EXPECT_EQ(keymap(16, false, true, false), "Q");
    EXPECT_EQ(keymap(50, true, false, false), "M");
    EXPECT_EQ(keymap(28, true, true, true), "\n");  // Return whatever the modifiers
    std::string up;
    orvell_platform::text::append_utf8(up, keyboard::kUp);
    EXPECT_EQ(keymap(103, false, false, false), up);
    EXPECT_EQ(keymap(59, false, false, false), std::nullopt);  // F1

    // AltGr+4 is the euro sign on the UK keymap only; AltGr+e is nothing.
    Typist t;
    EXPECT_TRUE(t.chord({kRightAlt}, K4).empty());
    t.kb.uk = true;
    auto euro = t.chord({kRightAlt}, K4);
    ASSERT_EQ(euro.size(), 1u);
    EXPECT_EQ(euro[0].text, "\u20ac");
    EXPECT_TRUE(t.chord({kRightAlt}, E).empty());
}

TEST(PhysicalKeyboard, RepeatsLostReleasesAndDevices) {
    Typist t;
    t.send(X, 1);
    t.send(X, 2);
    t.send(X, 2);
    t.send(X, 1);  // a lost release: ignored until the key comes up
    t.send(X, 0);
    t.send(X, 2);  // a repeat of a key not held
    EXPECT_EQ(t.typed, (std::vector{key("x"), key("x"), key("x")}));
    t.typed.clear();
    t.send(kLeftShift, 1);
    t.send(kLeftShift, 2);
    t.send(kLeftShift, 2);
    EXPECT_TRUE(t.typed.empty());
    t.send(kLeftShift, 0);

    // Caps Lock is per device; losing a device forgets only its keys.
    t.tap(kCapsLock, "/dev/input/event6");
    t.send(kLeftShift, 1, "/dev/input/event6");
    t.tap(A);
    t.tap(A, "/dev/input/event6");
    EXPECT_EQ(t.typed, (std::vector{key("a"), key("a", true)}));
    t.typed.clear();
    t.send(kLeftShift, 1);
    t.kb.translate(Event::lost("/dev/input/event6"));
    EXPECT_FALSE(t.kb.devices.contains("/dev/input/event6"));
    t.tap(A);
    t.tap(A, "/dev/input/event6");
    EXPECT_EQ(t.typed, (std::vector{key("A", true), key("a")}));
    t.kb.reset();
    t.typed.clear();
    t.tap(A);
    EXPECT_EQ(t.typed, std::vector{key("a")});
}

}  // namespace
}  // namespace velmar_ui::physical_keyboard
