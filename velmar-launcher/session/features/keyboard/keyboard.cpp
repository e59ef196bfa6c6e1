/*
 * Shows the on-screen keyboard in the session window and hands what a tap types to the typist. The
 * focus and taps change layout_ through the functions of keys.h, and show() then writes that
 * layout to the window. wire() has to create keys_ first, since the later calls dereference it.
 */
#include "features/keyboard/keyboard.h"

#include <utility>
#include <vector>

#include "velmar_ui/toolkit/key_cap.h"

namespace velmar_launcher::features::keyboard {

Feature::Feature(const ui::MainWindow& window, Typist typist) : hold_(window, "keyboard"), typist_(std::move(typist)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const FocusView& focus, Typist typist) {
    auto feature = std::make_shared<Feature>(window, std::move(typist));
    feature->keys_ = keyboard::wire(focus, feature->layout_);
    ui::connect(window, feature);
    feature->show();
    return feature;
}

void Feature::show() {
    // The caps are the toolkit's own rows, not a plain record the view could
    // hold: they are written beside it, in the same batch.
    std::vector<velmar_ui::toolkit::KeyCap> caps;
    for (const auto& row : layout_.keyboard_rows)
        for (const auto& cap : row.keys) caps.push_back(velmar_ui::toolkit::key_cap_of(cap, false));
    view_.keyboard_action_label = layout_.keyboard_action_label;
    view_.keyboard_top = layout_.keyboard_top;
    hold_.with_window([&](const ui::MainWindow& w) {
        auto batch = w.batch();
        w.set_keyboard_rows(std::move(caps));
        view_.apply(w);
    });
}

void Feature::focus_scope(const FocusView& focus) {
    // The free function returns nothing, so a moved build counter is what tells that the layout
    // changed and the window needs writing.
    const std::size_t builds = keys_->builds;
    keyboard::focus_scope(*keys_, focus, layout_);
    if (keys_->builds != builds) show();
}

void Feature::keyboard_key_tapped(int key) {
    // A negative number would become a huge index in the cast below.
    if (key < 0) return;
    const auto typed = on_key(*keys_, layout_, static_cast<std::size_t>(key));
    if (typed.relayout) show();
    // Calling an empty std::function throws, hence the test.
    if (typist_) typist_(typed);
}

}  // namespace velmar_launcher::features::keyboard
