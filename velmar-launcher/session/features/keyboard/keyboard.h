// The on-screen keyboard on the session's window: the keyboard state
// (keys.h) with its caps written into the window, and the answer to a tap
// on a key, whose text goes to the typist (the session types it into the
// focused field as key presses).
//
//     auto keyboard = features::keyboard::Feature::wire(window, focus, type_into_window);
//     keyboard->focus_scope(focus);   // every turn of the loop
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "features/feature.h"
#include "features/window_hold.h"
#include "features/keyboard/keys.h"
#include "window/keyboard_intents.h"
#include "views/keyboard_view.h"

namespace velmar_launcher::features::keyboard {

class Feature final : public ui::KeyboardIntents, public features::Feature {
public:
    using Typist = std::function<void(const velmar_ui::keyboard::Typed&)>;

    // The keyboard built for the window's focus and shown, the callback
    // connected.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const FocusView& focus, Typist typist);

    // Once a loop turn: the keyboard built again, and shown, only when the
    // focus asks for another.
    void focus_scope(const FocusView& focus);

    const KeyLayout& layout() const noexcept { return layout_; }
    std::size_t builds() const noexcept { return keys_->builds; }

    void keyboard_key_tapped(int key) override;

    Feature(const ui::MainWindow& window, Typist typist);

private:
    void show();

    WindowHold hold_;
    Typist typist_;
    std::shared_ptr<Keys> keys_;
    KeyLayout layout_;
    ui::KeyboardView view_;
};

}  // namespace velmar_launcher::features::keyboard
