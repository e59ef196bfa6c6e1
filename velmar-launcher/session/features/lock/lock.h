// The PIN lock on the session's window: the lock page's state (pin.h) with
// the answers to its keypad and to the power page's lock switch. The gate
// (pin.h's gate(), run by the session at start-up and after every wake)
// drives the same state through its own loop.
//
//     auto lock = features::lock::Feature::wire(window, root);  // the view shown
//     lock->refresh();       // the loop, on the lock page: a wait counts down
//     gate(lock->page(), host, requests);
#pragma once

#include <filesystem>
#include <memory>

#include "features/feature.h"
#include "features/window_hold.h"
#include "features/lock/pin.h"
#include "window/lock_intents.h"
#include "window/pages.h"

namespace velmar_launcher::features::lock {

class Feature final : public ui::LockIntents, public features::Feature {
public:
    // The page for the root (its settings and kept wrong entries read), the
    // callbacks connected, its view shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root);

    PinPage& page() noexcept { return *page_; }
    // The page's state shown again (a lock-out's wait is counted in seconds).
    void refresh();
    // The wait after too many wrong PINs counts down while the page shows.
    void poll(Turn& turn) override {
        if (page_is(turn.nav, ui::Page::Lock)) refresh();
    }

    void pin_digit(int digit) override;
    void pin_backspace() override;
    void pin_cancelled() override;
    void pin_switch_toggled() override;

    Feature(const ui::MainWindow& window, std::shared_ptr<PinPage> page);

private:
    WindowHold hold_;
    std::shared_ptr<PinPage> page_;
};

}  // namespace velmar_launcher::features::lock
