// The session's side of the on-screen keyboard in a test: velmar-ui's real
// keyboard layout published into the window's `keyboard_rows`, and a
// keyboard_key_tapped handler that presses the key on the layout and types
// what it gives into the window as key events, as the session's handler
// does. Keys are tapped on the window where the layout puts them.
//
//     SessionScreen screen;
//     Typist typist(screen);
//     typist.type("Bern");          // Shift, b, e, r, n, tapped on the keys
//     typist.tap_action();          // Return into the focused field
#pragma once

#include <string>
#include <string_view>

#include "screen.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/keys.h"

namespace session_test {

class Typist {
public:
    explicit Typist(SessionScreen& screen, std::string label = "Go")
        : screen_(screen), keyboard_(velmar_ui::keyboard::Keyboard::make(std::move(label))) {
        publish();
        screen_.window().on_keyboard_key_tapped([this](int key) {
            ++taps_;
            if (key < 0) return;
            const auto caps = keyboard_.caps();
            if (static_cast<std::size_t>(key) >= caps.size()) return;
            const auto typed = keyboard_.press(static_cast<std::size_t>(key));
            if (typed.relayout) publish();
            velmar_ui::keyboard::type_into(velmar_ui::toolkit::harness::host(), typed);
        });
    }

    // Taps the key whose cap reads `text` on the shown layer; false when no
    // cap does.
    bool tap_cap(std::string_view text) {
        const auto caps = keyboard_.caps();
        for (const auto& cap : caps) {
            if (cap.text == text) return tap_box(cap.touch);
        }
        return false;
    }
    bool tap_kind(velmar_ui::keyboard::Kind kind) {
        for (const auto& cap : keyboard_.caps()) {
            if (cap.kind == kind) return tap_box(cap.touch);
        }
        return false;
    }
    bool tap_action() { return tap_kind(velmar_ui::keyboard::Kind::Action); }

    // Types ASCII letters, digits and spaces key by key: Shift before a
    // capital, the number layer for a digit and back.
    bool type(std::string_view text) {
        using velmar_ui::keyboard::Kind;
        for (char c : text) {
            bool ok = true;
            if (c == ' ') {
                ok = tap_kind(Kind::Space);
            } else if (c >= 'A' && c <= 'Z') {
                ok = tap_kind(Kind::Shift) && tap_cap(std::string(1, c));
            } else if (c >= '0' && c <= '9') {
                ok = tap_kind(Kind::Layer) && tap_cap(std::string(1, c)) && tap_kind(Kind::Layer);
            } else {
                ok = tap_cap(std::string(1, c));
            }
            if (!ok) return false;
        }
        return true;
    }

    int taps() const { return taps_; }

private:
    void publish() {
        std::vector<velmar_ui::toolkit::KeyCap> rows;
        for (const auto& cap : keyboard_.caps()) rows.push_back(velmar_ui::toolkit::key_cap_of(cap, false));
        screen_.window().set_keyboard_rows(rows);
    }
    bool tap_box(const velmar_ui::keyboard::Box& box) {
        screen_.tap(box.x + box.width / 2.0, box.y + box.height / 2.0);
        return true;
    }

    SessionScreen& screen_;
    velmar_ui::keyboard::Keyboard keyboard_;
    int taps_ = 0;
};

}  // namespace session_test
