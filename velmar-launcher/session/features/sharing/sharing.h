// The Wi-Fi sharing page ("share"): the books shared over Wi-Fi and the
// calibre connection, each a switch over its helper. Their state and
// operations are the modules' (modules/sharing.h: the power actions and
// the package installer stop the helpers too); this is the page on the
// window.
//
// Its rows and callbacks are this folder's tables; the window's generator
// makes the view record SharingView and the intents SharingIntents from
// them.
//
//     auto sharing = features::sharing::Feature::wire(window, root);  // both switches, the page shown
//     sharing->poll(nav, pressed);                                     // every turn of the loop
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "features/feature.h"
#include "features/window_hold.h"
#include "modules/sharing.h"
#include "features/sharing/qr.h"
#include "window/sharing_intents.h"
#include "views/sharing_view.h"

namespace velmar_launcher::features::sharing {

using Sharing = modules::sharing::Sharing;
// The page as the library and the module write it.
using Record = modules::sharing::SharingView;
using View = ui::SharingView;

// The record under the window's rows (the QR code goes beside them).
void show(const Record& record, View& view);
// The QR code as the window shows it (8-bit RGB); a code whose bytes fall
// short of its size is no picture.
QImage code_picture(const qr::RgbImage& code);

class Feature final : public ui::SharingIntents, public features::Feature {
public:
    // Both switches new, the 3 callbacks connected, the page shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                         modules::SteadyNow now = modules::steady_now);

    // One pass of the loop; paused holds the periodic status runs back.
    void poll(const Navigation& nav, bool paused);
    void poll(Turn& turn) override { poll(turn.nav, turn.pressed); }
    bool busy() const override { return working(); }
    bool working() const override { return state_->share_job.has_value() || state_->calibre_job.has_value(); }

    Sharing& state() noexcept { return *state_; }
    const View& view() const noexcept { return view_; }

    void open_sharing() override;
    void wifi_share_toggled() override;
    void calibre_toggled() override;

    Feature(const ui::MainWindow& window, const std::filesystem::path& root, modules::SteadyNow now);

private:
    template <class Work>
    void run(Work work);
    // The record shown: the view, and the QR picture when it changed.
    void show_record();
    // The sharing address's code, made again only when the address changed;
    // shown while there is one. A share that stopped hides its code and
    // leaves the last picture in place.
    void follow_code();
    void show_code();

    WindowHold hold_;
    std::shared_ptr<Sharing> state_;
    Record record_;
    View view_;
    std::string code_address_;
    std::optional<qr::RgbImage> code_;
    std::optional<qr::RgbImage> shown_code_;
};

}  // namespace velmar_launcher::features::sharing
