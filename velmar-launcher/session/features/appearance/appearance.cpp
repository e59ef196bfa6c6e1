/*
 * Copies the appearance choices from the shared Home preferences to the window and carries the
 * user's choices the other way. The callbacks go through run(), which changes the state by a
 * modules::preferences call and then refills the view from it, so no callback edits the view
 * itself. A save made by another page arrives through the after_save hook that wire() sets and
 * ends in the same refill. Features are made with wire(), as the constructor fills the view but
 * does not connect the callbacks.
 */
#include "features/appearance/appearance.h"

#include <array>
#include <string>
#include <string_view>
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

namespace {

// Position matters: show() pairs these labels with app_tiles.index(), so index 2 has to be "Bold
// glyph". tile_style_rows() of the apps page holds the same four in the same order, and the label
// picked there comes back to tile_style_chosen().
constexpr std::array<std::string_view, 4> kTileLabels = {"Ink plate", "Ink plate, bold glyph", "Bold glyph",
                                                         "Line glyph"};
constexpr std::array<std::string_view, 3> kLayoutLabels = {"Standard", "Carousel", "Wide carousel"};
constexpr std::array<std::string_view, 3> kCardLabels = {"This week", "This book", "This year"};

}  // namespace

void show(const orvell_records::prefs::HomePrefs& p, View& v) {
    namespace prefs = orvell_records::prefs;
    v.dark_mode = p.dark_mode;
    v.show_battery_percentage = p.show_battery_percentage;
    v.covers_full_screen = p.covers_full_screen;
    v.sleep_without_text = p.sleep_without_text;
    v.sleep_images = p.sleep_images;
    v.app_tile_style = std::string(p.app_tiles.word());
    v.app_tile_choices = pf::choice_model(kTileLabels, kTileLabels.size());
    v.app_tile_index = p.app_tiles.index();
    // WideCarousel sets both this flag and the next, so a reader that wants the plain carousel has
    // to test the two together.
    v.home_carousel = p.home_layout != prefs::HomeLayout::Kobo;
    v.home_wide_carousel = p.home_layout == prefs::HomeLayout::WideCarousel;
    v.home_layout_choices = pf::choice_model(kLayoutLabels, kLayoutLabels.size());
    v.home_layout_index = p.home_layout.index();
    v.stats_card_choices = pf::choice_model(kCardLabels, kCardLabels.size());
    // The enum's value serves as the index, so the values of Kind have to follow the order of
    // kCardLabels.
    v.stats_card_index = static_cast<std::int32_t>(static_cast<prefs::StatsCard::Kind>(p.stats_card));
}

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<State> state)
    : hold_(window, "appearance"), state_(std::move(state)) {
    appearance::show(state_->prefs, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::shared_ptr<State> state) {
    auto feature = std::make_shared<Feature>(window, std::move(state));
    // The state keeps this: a pointer to itself and a weak one to the
    // feature, which the window's callbacks keep.
    State* raw = feature->state_.get();
    // The feature owns the state, so a strong pointer to either one in this closure would make a
    // cycle that is never freed. Once the feature is gone, pf::after_save still runs and only the
    // refill is skipped.
    raw->after_save = [raw, weak = std::weak_ptr<Feature>(feature)](const modules::HomePreferences&) {
        pf::after_save(*raw);
        if (const auto f = weak.lock()) f->show();
    };
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::show() {
    appearance::show(state_->prefs, view_);
    hold_.show(view_);
}

// The refill follows whatever work did, so a choice that left the state as it was puts the stored
// value back in the view.
template <class Work>
void Feature::run(Work&& work) {
    hold_.run(view_, [&](Navigation&) {
        work(*state_);
        appearance::show(state_->prefs, view_);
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
