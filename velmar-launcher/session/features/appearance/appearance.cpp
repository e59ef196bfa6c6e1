#include "features/appearance/appearance.h"

#include <utility>

#include "modules/preferences.h"
#include "window/theme.h"

namespace velmar_launcher::features::appearance {

namespace pf = modules::preferences;

void View::apply(const ui::MainWindow& window) const {
    auto batch = window.batch();
    ui::Theme::get(window).set_dark_mode(dark_mode);
    ui::AppearanceView::apply(window);
}

void show(const pf::ChoicesView& c, View& v) {
    v.dark_mode = c.dark_mode;
    v.show_battery_percentage = c.show_battery_percentage;
    v.covers_full_screen = c.covers_full_screen;
    v.sleep_without_text = c.sleep_without_text;
    v.sleep_images = c.sleep_images;
    v.app_tile_style = c.app_tile_style;
    v.app_tile_choices = c.app_tile_choices;
    v.app_tile_index = c.app_tile_index;
    v.home_carousel = c.home_carousel;
    v.home_wide_carousel = c.home_wide_carousel;
    v.home_layout_choices = c.home_layout_choices;
    v.home_layout_index = c.home_layout_index;
    v.stats_card_choices = c.stats_card_choices;
    v.stats_card_index = c.stats_card_index;
}

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<State> state)
    : frame_(window, "appearance"), state_(std::move(state)) {
    appearance::show(state_->choices, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::shared_ptr<State> state) {
    auto feature = std::make_shared<Feature>(window, std::move(state));
    // The state keeps this: a pointer to itself and a weak one to the
    // feature, which the window's callbacks keep.
    State* raw = feature->state_.get();
    raw->after_save = [raw, weak = std::weak_ptr<Feature>(feature)](const modules::HomePreferences&) {
        pf::after_save(*raw);
        if (const auto f = weak.lock()) f->show();
    };
    ui::connect(window, feature);
    feature->frame_.show(feature->view_);
    return feature;
}

void Feature::show() {
    appearance::show(state_->choices, view_);
    frame_.show(view_);
}

template <class Work>
void Feature::run(Work&& work) {
    frame_.run(view_, [&](Navigation&) {
        work(*state_);
        appearance::show(state_->choices, view_);
    });
}

void Feature::dark_mode_chosen(bool on) {
    run([&](State& s) { pf::set_dark_mode(s, on); });
}

void Feature::tile_style_chosen(const std::string& label) {
    run([&](State& s) { pf::choose_tile_style(s, label); });
}

void Feature::home_layout_chosen(const std::string& label) {
    run([&](State& s) { pf::choose_home_layout(s, label); });
}

void Feature::stats_card_chosen(const std::string& label) {
    run([&](State& s) { pf::choose_stats_card(s, label); });
}

void Feature::home_card_chosen(int slot, int choice) {
    run([&](State& s) { pf::choose_home_card(s, slot, choice); });
}

void Feature::library_view_toggled(int view) {
    run([&](State& s) { pf::set_library_view(s, view); });
}

void Feature::covers_full_screen_toggled(bool on) {
    run([&](State& s) { pf::set_covers_full_screen(s, on); });
}

void Feature::sleep_images_toggled(bool on) {
    run([&](State& s) { pf::set_sleep_images(s, on); });
}

void Feature::sleep_without_text_toggled(bool on) {
    run([&](State& s) { pf::set_sleep_without_text(s, on); });
}

void Feature::show_battery_percentage_toggled(bool on) {
    run([&](State& s) { pf::set_show_battery_percentage(s, on); });
}

}  // namespace velmar_launcher::features::appearance
