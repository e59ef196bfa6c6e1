#include "features/clock/clock.h"

#include <utility>

#include "modules/preferences.h"

namespace velmar_launcher::features::clock {

namespace pf = modules::preferences;

void show(const ClockWindow& c, View& v) {
    v.status_clock_text = c.clock_bar_text;
    v.clock_date_text = c.clock_date_text;
    v.clock_time_text = c.clock_time_text;
    v.zone_offset_text = c.clock_offset_text;
    v.zone_display_text = c.clock_zone_text;
    v.time_zone_name = c.clock_zone_text;
    v.clock_24h = c.clock_24h;
    v.clock_message = c.clock_message;
    v.set_time_pending = c.clock_busy;
    v.time_zone_rows = c.time_zone_rows;
    v.time_zone_label = c.time_zone_title;
    v.time_zone_page_text = c.time_zone_page_text;
    v.time_zone_page_count = c.time_zone_page_count;
    v.time_zone_page = c.time_zone_page;
    v.date_time_text = c.date_time_text;
    v.time_hour_text = c.set_time_hour_text;
    v.time_minute_text = c.set_time_minute_text;
}

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<State> state)
    : frame_(window, "clock"), state_(std::move(state)) {
    clock::show(state_->clock_view, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::shared_ptr<State> state) {
    auto feature = std::make_shared<Feature>(window, std::move(state));
    ui::connect(window, feature);
    feature->frame_.show(feature->view_);
    return feature;
}

void Feature::show() {
    clock::show(state_->clock_view, view_);
    frame_.show(view_);
}

void Feature::poll() {
    if (pf::tick(*state_)) show();
}

void Feature::poll(Turn& turn) {
    poll();
    if (!turn.new_minute) return;
    pf::show_power_settings(*state_, turn.wall);
    show();
}

bool Feature::working() const { return pf::set_time_running(*state_); }

template <class Work>
void Feature::run(Work&& work) {
    frame_.run(view_, [&](Navigation& nav) {
        work(*state_, nav);
        clock::show(state_->clock_view, view_);
    });
}

void Feature::clock_24h_toggled(bool on) {
    run([&](State& s, Navigation&) { pf::set_clock_24h(s, on); });
}

void Feature::open_time_zones() {
    run([](State& s, Navigation& nav) { pf::open_time_zones(s, nav); });
}

void Feature::time_zone_paged(int page) {
    run([&](State& s, Navigation&) { pf::time_zone_paged(s, page); });
}

void Feature::time_zone_chosen(int row) {
    run([&](State& s, Navigation& nav) { pf::time_zone_row_chosen(s, nav, row); });
}

void Feature::close_time_zones() {
    bool in_setup = false;
    frame_.with_window([&](const ui::MainWindow& w) { in_setup = w.get_setup_step() >= 0; });
    bool setup_back = false;
    run([&](State& s, Navigation& nav) { setup_back = pf::time_zone_back(s, nav, in_setup); });
    // The first-run setup goes back a step through its own callback, once
    // the state is given back.
    if (setup_back) frame_.with_window([](const ui::MainWindow& w) { w.invoke_setup_back(); });
}

void Feature::open_set_time() {
    run([](State& s, Navigation& nav) { pf::open_time_set(s, nav); });
}

void Feature::set_time_step(const std::string& field, int step) {
    run([&](State& s, Navigation&) { pf::time_set_stepped(s, field, step); });
}

void Feature::set_time_apply() {
    run([](State& s, Navigation&) { pf::time_set_applied(s); });
}

}  // namespace velmar_launcher::features::clock
