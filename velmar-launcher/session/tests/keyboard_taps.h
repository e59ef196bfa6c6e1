// The taps that type a text on the session's on-screen keyboard, for the
// walks that drive the session through its entry fields.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "velmar_ui/services/keyboard.h"

namespace session_world {

// A text typed on the keyboard whose action key reads `label` (velmar-ui's
// layout, the label the focused field asks for), one tap a key, the layer
// key where a character is on another layer; the action key last when
// `action` is set. Window points, separated by blanks.
inline std::string key_strokes(const std::string& label, const std::string& text, bool action = false) {
    namespace kb = velmar_ui::keyboard;
    kb::Keyboard keys = kb::Keyboard::make(label);
    std::string strokes;
    const auto press = [&](auto&& is) {
        const auto caps = keys.caps();
        for (std::size_t i = 0; i < caps.size(); ++i) {
            if (!is(caps[i])) continue;
            strokes += " " + std::to_string(caps[i].touch.x + caps[i].touch.width / 2) + "," +
                       std::to_string(caps[i].touch.y + caps[i].touch.height / 2);
            (void)keys.press(i);
            return true;
        }
        return false;
    };
    for (const char c : text) {
        const auto is_char = [c](const kb::Cap& cap) { return cap.text == std::string(1, c); };
        bool found = press(is_char);
        for (int layer = 0; !found && layer < 3; ++layer) {
            if (!press([](const kb::Cap& cap) { return cap.kind == kb::Kind::Layer; })) break;
            found = press(is_char);
        }
        EXPECT_TRUE(found) << "no key types " << c;
    }
    if (action) {
        EXPECT_TRUE(press([](const kb::Cap& cap) { return cap.kind == kb::Kind::Action; }));
    }
    return strokes.substr(1);
}

}  // namespace session_world
