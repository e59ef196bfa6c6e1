// The software pages on the main window: the update page ("update") and Add
// apps ("addapps") over the package state (packages.h), and the update
// page's switch that blocks the stock system's updates (stock_updates.h).
//
// Their rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record UpdatesView
// and the intents UpdatesIntents from them. Feature answers the intents
// over the state and writes the view after each; a check, a verification,
// an install or a download is a job the loop's poll takes the answers of.
//
//     auto updates = features::updates::Feature::wire(window, root, profile);
//     if (updates->poll(nav, busy)) ...;  // an app was installed: the apps list again
#pragma once

#include <filesystem>
#include <memory>

#include "features/feature.h"
#include "features/window_hold.h"
#include "features/updates/packages.h"
#include "features/updates/stock_updates.h"
#include "window/updates_intents.h"

namespace velmar_launcher::features::updates {

class Feature final : public ui::UpdatesIntents, public features::Feature {
public:
    // "books/Updates" made, the installed version read (else the window's
    // runtime_version), the stock-updates switch read, the 8 callbacks
    // connected, the pages shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                         const orvell_platform::DeviceProfile* profile = orvell_platform::current());

    // One pass of the loop (busy: other work that an install waits for);
    // the pages written when the jobs moved them. True once after an app
    // was installed.
    bool poll(const Navigation& nav, bool busy);
    // The poll while the others' jobs hold an install back; an app
    // installed is the apps list's to show.
    void poll(Turn& turn) override {
        if (poll(turn.nav, turn.others_working())) turn.apps_installed = true;
    }
    bool busy() const override { return state_->job_in_flight(); }
    // The package-ready marker, made again whenever it has gone: a new
    // package's check waits for it.
    orvell_platform::Status shown() override { return mark_package_ready(state_->root); }

    Packages& state() noexcept { return *state_; }
    const Packages& state() const noexcept { return *state_; }
    StockUpdates& stock_updates() noexcept { return *stock_; }
    const View& view() const noexcept { return view_; }

    void open_update() override;
    void open_add_apps() override;
    void update_check() override;
    void update_apply() override;
    void update_install() override;
    void add_apps_install(int row) override;
    void add_apps_paged(int page) override;
    void stock_updates_toggled() override;

    Feature(const ui::MainWindow& window, const std::filesystem::path& root,
            const orvell_platform::DeviceProfile* profile);

private:
    WindowHold hold_;
    View view_;
    std::shared_ptr<Packages> state_;
    std::shared_ptr<StockUpdates> stock_;
};

}  // namespace velmar_launcher::features::updates
