// The USB sharing page ("usb-share"): the Books folder served to a
// computer over the USB cable by the helper "bin/slate-usb-share". One run
// of the helper at a time ("status", "start" or "stop") on a worker thread;
// the loop's poll takes its reply and asks for the status about every 2
// seconds while the page shows or sharing runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machinery/channel.h"
#include "machinery/runner.h"
#include "modules/view.h"
#include "velmar_launcher/share_switch.h"

namespace velmar_launcher::modules::usb_share {

// The USB sharing page's members of the main window.
struct UsbShareView {
    bool usb_share_running = false;
    std::string usb_share_address;
    std::string usb_share_message;
    std::vector<std::string> usb_share_notes;
    friend bool operator==(const UsbShareView&, const UsbShareView&) = default;
};

inline constexpr std::string_view kGone = "USB sharing stopped responding.";

class UsbShare {
public:
    using Clock = std::chrono::steady_clock;

    // No run in flight, the reply time now, the helper under the root.
    static std::shared_ptr<UsbShare> wire(const std::filesystem::path& root, SteadyNow now = steady_now);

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

}  // namespace velmar_launcher::modules::usb_share
