/*
 * Passes the lock page's keypad and switch events to the functions of pin.cpp, each handler giving
 * hold_ the page's view and a callback that changes the one shared PinPage.
 */
#include "features/lock/lock.h"

#include <utility>

namespace velmar_launcher::features::lock {

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<PinPage> page)
    : hold_(window, "PIN"), page_(std::move(page)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const std::filesystem::path& root) {
    auto feature = std::make_shared<Feature>(window, lock::wire(root));
    ui::connect(window, feature);
    feature->hold_.show(feature->page_->view);
    return feature;
}

void Feature::refresh() {
    // The view is rebuilt from the state before it is shown; otherwise a wait's text would stay at
    // its last value.
    show(*page_);
    hold_.show(page_->view);
}

void Feature::pin_digit(int digit) {
    hold_.run(page_->view, [&](Navigation& nav) { digit_pressed(*page_, digit, nav); });
}

void Feature::pin_backspace() {
    hold_.run(page_->view, [&](Navigation&) { delete_pressed(*page_); });
}

void Feature::pin_cancelled() {
    hold_.run(page_->view, [&](Navigation& nav) { cancelled(*page_, nav); });
}

void Feature::pin_switch_toggled() {
    hold_.run(page_->view, [&](Navigation& nav) { switch_toggled(*page_, nav); });
}

}  // namespace velmar_launcher::features::lock
