#include "features/updates/updates.h"

namespace velmar_launcher::features::updates {

Feature::Feature(const ui::MainWindow& window, const std::filesystem::path& root,
                 const orvell_platform::DeviceProfile* profile)
    : hold_(window, "updates"),
      state_(Packages::load(root, window.get_runtime_version().toStdString(), view_, profile)),
      stock_(StockUpdates::load(root, view_)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                       const orvell_platform::DeviceProfile* profile) {
    auto feature = std::make_shared<Feature>(window, root, profile);
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

bool Feature::poll(const Navigation& nav, bool busy) {
    const View before = view_;
    stock_->show(view_);
    const bool installed = state_->poll(nav, view_, busy);
    if (!(view_ == before)) hold_.show(view_);
    return installed;
}

void Feature::open_update() {
    hold_.run(view_, [&](Navigation& nav) { update_opened(*state_, nav, view_); });
}

void Feature::open_add_apps() {
    hold_.run(view_, [&](Navigation& nav) { updates::open_add_apps(*state_, nav, view_); });
}

void Feature::update_check() {
    hold_.run(view_, [&](Navigation&) { updates::update_check(*state_, view_); });
}

void Feature::update_apply() {
    hold_.run(view_, [&](Navigation&) { update_download(*state_, view_); });
}

void Feature::update_install() {
    hold_.run(view_, [&](Navigation&) { updates::update_install(*state_, view_); });
}

void Feature::add_apps_install(int row) {
    hold_.run(view_, [&](Navigation&) { add_apps_row_chosen(*state_, view_, row); });
}

void Feature::add_apps_paged(int page) {
    hold_.run(view_, [&](Navigation&) { updates::add_apps_paged(view_, page); });
}

void Feature::stock_updates_toggled() {
    // The script runs on a worker; the loop's poll shows its answer.
    hold_.run(view_, [&](Navigation&) { stock_->toggled(view_, !stock_updates_blocked()); });
}

}  // namespace velmar_launcher::features::updates
