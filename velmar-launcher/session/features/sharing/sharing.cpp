/*
 * Puts the sharing state on the window: record_ is copied into view_, the QR code is made again
 * when the address differs from the last one, and the window gets the picture if it is new. The
 * loop comes in through poll and the user's taps through run. In show_record, follow_code must run
 * before the view is shown, because it sets share_qr_shown.
 */
#include "features/sharing/sharing.h"

#include <utility>

#include <QImage>

namespace velmar_launcher::features::sharing {

QImage code_picture(const qr::RgbImage& rgb) {
    // A 4 x 4 picture needs 48 bytes; given only 3, it becomes a null image instead of a read past
    // the end.
    if (rgb.width == 0 || rgb.height == 0 || rgb.pixels.size() < static_cast<std::size_t>(rgb.width) * rgb.height * 3) {
        return {};
    }
    // The row length is passed because QImage otherwise expects rows aligned to four bytes, and
    // 377 pixels make 1131. The copy owns its pixels, so it may outlive rgb.
    return QImage(rgb.pixels.data(), static_cast<int>(rgb.width), static_cast<int>(rgb.height),
                  static_cast<qsizetype>(rgb.width) * 3, QImage::Format_RGB888)
        .copy();
}

void show(const Record& r, View& v) {
    v.share_running = r.sharing_running;
    v.share_address = r.sharing_address;
    v.sharing_notes = r.sharing_notes;
    v.calibre_status = r.calibre_status;
    v.share_wifi_action = r.sharing_wifi_action;
    v.calibre_running = r.calibre_running;
}

Feature::Feature(const ui::MainWindow& window, const std::filesystem::path& root, modules::SteadyNow now)
    : hold_(window, "sharing"), state_(Sharing::wire(root, std::move(now))) {
    state_->show(record_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                       modules::SteadyNow now) {
    auto feature = std::make_shared<Feature>(window, root, std::move(now));
    ui::connect(window, feature);
    feature->show_record();
    return feature;
}

void Feature::show_record() {
    show(record_, view_);
    follow_code();
    hold_.show(view_);
    show_code();
}

void Feature::follow_code() {
    const std::string address = state_->share.address();
    if (address != code_address_) {
        // Remembered even when no code results, so a text too long to fit is tried and logged
        // once, not on each pass.
        code_address_ = address;
        code_ = qr::qr_image(address);
    }
    view_.share_qr_shown = code_.has_value();
}

void Feature::show_code() {
    // The picture is copied only when the code changed.
    if (!code_ || shown_code_ == code_) return;
    hold_.with_window([&](const ui::MainWindow& w) {
        w.set_share_qr_code(code_picture(*code_));
        // Set inside the callback, so a picture counts as shown only after the window was given
        // it.
        shown_code_ = code_;
    });
}

template <class Work>
void Feature::run(Work work) {
    hold_.run(view_, [&](Navigation& nav) {
        work(nav);
        show(record_, view_);
        follow_code();
    });
    show_code();
}

void Feature::poll(const Navigation& nav, bool paused) {
    state_->poll(page_is(nav, ui::Page::Share), record_, paused);
    show_record();
}

void Feature::open_sharing() {
    run([&](Navigation& nav) {
        modules::sharing::share_opened(*state_, record_);
        go_to(nav, ui::Page::Share);
    });
}

void Feature::wifi_share_toggled() {
    run([&](Navigation&) { modules::sharing::share_switch_toggled(*state_, record_); });
}

void Feature::calibre_toggled() {
    run([&](Navigation&) { modules::sharing::calibre_switch_toggled(*state_, record_); });
}

}  // namespace velmar_launcher::features::sharing
