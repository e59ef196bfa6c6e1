// The USB sharing page ("usb-share"): the Books folder served to a
// computer over the USB cable by the helper "bin/slate-usb-share". One run
// of the helper at a time ("status", "start" or "stop") on a worker thread;
// the loop's poll takes its reply and asks for the status about every 2
// seconds while the page shows or sharing runs.
//
// Its rows and callbacks are this folder's tables; the window's generator
// makes the view record UsbShareView and the intents UsbShareIntents from
// them. Feature is the page on the window.
//
//     auto usb = features::usb_share::Feature::wire(window, root);  // the page shown
//     usb->poll(nav, pressed);                                       // every turn of the loop
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machinery/channel.h"
#include "machinery/runner.h"
#include "features/feature.h"
#include "features/window_hold.h"
#include "velmar_launcher/share_switch.h"
#include "window/usb_share_intents.h"
#include "views/usb_share_view.h"

namespace velmar_launcher::features::usb_share {

using modules::steady_now;
using modules::SteadyNow;

// The USB sharing page's rows of the main window.
using UsbShareView = ui::UsbShareView;

inline constexpr std::string_view kGone = "USB sharing stopped responding.";

class UsbShare {
public:
    using Clock = std::chrono::steady_clock;

    // No run in flight, the reply time now, the helper under the root.
    static std::shared_ptr<UsbShare> load(const std::filesystem::path& root, SteadyNow now = steady_now);

    // Starts one run; nothing while one is in flight.
    void request(HelperRequest request);
    // One pass of the loop; paused leaves the timed status run out.
    void poll(const Navigation& nav, UsbShareView& view, bool paused);
    void show(UsbShareView& view) const;
    bool running() const { return job.has_value(); }

    std::optional<machinery::Receiver<machinery::HelperOutput>> job;
    Clock::time_point replied_at;
    std::filesystem::path helper;
    ShareSwitch share;
    std::chrono::milliseconds helper_limit{std::chrono::seconds(20)};

private:
    SteadyNow now_;
};

// The page's notes for the helper's state.
std::vector<std::string> notes_for(HelperState state);

// The page's two callbacks.
void usb_share_opened(UsbShare& usb, Navigation& nav, UsbShareView& view);
void usb_share_toggled(UsbShare& usb, UsbShareView& view);

// The page on the window: the state, its view, and the answers to the
// page's callbacks.
class Feature final : public ui::UsbShareIntents, public features::Feature {
public:
    // The state for the root, the 2 callbacks connected, the page shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                         SteadyNow now = steady_now);

    // One pass of the loop; paused leaves the timed status run out.
    void poll(const Navigation& nav, bool paused);
    void poll(Turn& turn) override { poll(turn.nav, turn.pressed); }
    bool busy() const override { return working(); }
    bool working() const override { return state_->running(); }

    UsbShare& state() noexcept { return *state_; }
    const UsbShareView& view() const noexcept { return view_; }

    void open_usb_share() override;
    void usb_share_toggled() override;

    Feature(const ui::MainWindow& window, const std::filesystem::path& root, SteadyNow now);

private:
    WindowHold hold_;
    std::shared_ptr<UsbShare> state_;
    UsbShareView view_;
};

}  // namespace velmar_launcher::features::usb_share
