#include "features/usb_share/usb_share.h"

#include <thread>

namespace velmar_launcher::features::usb_share {

using machinery::HelperOutput;

namespace {

std::string_view verb(HelperRequest request) {
    switch (request) {
        case HelperRequest::Start:
            return "start";
        case HelperRequest::Stop:
            return "stop";
        default:
            return "status";
    }
}

}  // namespace

std::shared_ptr<UsbShare> UsbShare::load(const std::filesystem::path& root, SteadyNow now) {
    auto u = std::make_shared<UsbShare>();
    u->now_ = std::move(now);
    u->replied_at = u->now_();
    u->helper = root / "bin" / "slate-usb-share";
    return u;
}

void UsbShare::request(HelperRequest request) {
    if (job) return;
    share.set_pending(request);
    auto [tx, rx] = machinery::channel<machinery::HelperOutput>();
    // A helper that could not be started reaches the switch as a failed run
    // with the reason as its standard error.
    std::thread([tx = std::move(tx), path = helper, request, limit = helper_limit]() mutable {
        auto out = machinery::run_helper({{path.string(), std::string(verb(request))}}, limit);
        if (out)
            tx.send(std::move(*out));
        else
            tx.send(machinery::HelperOutput{"", out.error().message, false});
    }).detach();
    job.emplace(std::move(rx));
}

void UsbShare::poll(const Navigation& nav, UsbShareView& view, bool paused) {
    if (job) {
        std::optional<machinery::HelperOutput> out = job->try_receive();
        if (!out && job->closed()) out = machinery::HelperOutput{"", std::string(kGone), false};
        if (out) {
            job.reset();
            const HelperRequest was = share.pending;
            share.on_helper_finished(out->success, out->standard_output, out->standard_error);
            replied_at = now_();
            if (was != HelperRequest::Status) {
                request(HelperRequest::Status);
            } else if (share.is_running() && share.status.wifi_down && share.status.ip.empty()) {
                // The helper still serves while the cable's link has gone and
                // it has no address: nobody can reach it, and the Books
                // folder should not stay open to the next computer plugged
                // in unnoticed.
                request(HelperRequest::Stop);
            }
            show(view);
        }
    }
    if (!paused && !job && (page_is(nav, ui::Page::UsbShare) || share.is_running()) &&
        now_() - replied_at >= std::chrono::seconds(2))
        request(HelperRequest::Status);
}

std::vector<std::string> notes_for(HelperState state) {
    switch (state) {
        case HelperState::StoppedWifiOff:
            return {"Connect a USB data cable to your computer, then turn on Share books."};
        case HelperState::StoppedWifiOn:
            return {"Turn on Share books to transfer files through your computer's browser.",
                    "Wi-Fi is not needed. Stock notebooks stay separate."};
        case HelperState::Running:
            return {"Open this address in a browser on the computer connected by USB.",
                    "Use Books to add or manage books. Notes lets you download your Orvell notes.",
                    "Turn off Share books when finished. Sharing also stops when the device sleeps."};
        case HelperState::Absent:
            return {"USB sharing is not installed in this build."};
        default:
            return {"Checking the USB connection."};
    }
}

void UsbShare::show(UsbShareView& view) const {
    view.usb_share_running = share.is_running();
    view.usb_share_address = share.address();
    view.usb_share_message = share.shown_message();
    view.usb_share_notes = notes_for(share.state);
}

void usb_share_opened(UsbShare& usb, Navigation& nav, UsbShareView& view) {
    usb.request(HelperRequest::Status);
    go_to(nav, ui::Page::UsbShare);
    usb.show(view);
}

void usb_share_toggled(UsbShare& usb, UsbShareView& view) {
    if (usb.share.is_running()) {
        if (usb.share.can_stop()) usb.request(HelperRequest::Stop);
    } else if (usb.share.can_start()) {
        usb.request(HelperRequest::Start);
    }
    usb.show(view);
}

// ---- the page on the window ------------------------------------------------

Feature::Feature(const ui::MainWindow& window, const std::filesystem::path& root, SteadyNow now)
    : hold_(window, "USB sharing"), state_(UsbShare::load(root, std::move(now))) {
    state_->show(view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const std::filesystem::path& root, SteadyNow now) {
    auto feature = std::make_shared<Feature>(window, root, std::move(now));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::poll(const Navigation& nav, bool paused) {
    state_->poll(nav, view_, paused);
    hold_.show(view_);
}

void Feature::open_usb_share() {
    hold_.run(view_, [&](Navigation& nav) { usb_share_opened(*state_, nav, view_); });
}

void Feature::usb_share_toggled() {
    hold_.run(view_, [&](Navigation&) { usb_share::usb_share_toggled(*state_, view_); });
}

}  // namespace velmar_launcher::features::usb_share
