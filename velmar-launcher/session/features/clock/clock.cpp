/*
 * Draws the clock pages from the settings state and answers the window's clock intents. An intent
 * passes through run, which gives the work the shared state and a navigation, then fills the view
 * from the changed state within the same call. Polling takes a shorter way: it redraws when a
 * set-time step reports an end or a new minute begins. The state is shared with its other holders,
 * so the view is rebuilt whole from it and is never a source of truth.
 */
#include "features/clock/clock.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <variant>

#include "modules/preferences.h"

namespace velmar_launcher::features::clock {

namespace pf = modules::preferences;

namespace {

// Pads to at least two digits, so 8 gives "08", and a longer number is not cut. The 24 bytes hold
// the longest 64-bit value, 20 characters with its sign, and the terminator.
std::string two_digits(std::int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

// The words of a text joined by single spaces.
std::string single_spaced(const std::string& text) {
    // Extraction splits at runs of white space, so blanks at either end vanish and an empty text
    // stays empty.
    std::istringstream words(text);
    std::string out, word;
    while (words >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The pages as the state last showed them, the date of the time being set
// single-spaced.
void show_state(State& state, View& view) {
    // Drawn for the stored clock_shown_at and not for a fresh reading, so a redraw after an intent
    // does not move the time by itself. The single-spaced date has to be written afterwards,
    // because this call fills date_time_text too.
    show(state.clock, state.clock_shown_at, state.build_epoch, view);
    view.date_time_text = single_spaced(velmar_ui::clock::month_text(state.clock.set_time.civil()));
}

}  // namespace

void show(velmar_ui::clock::Page& page, std::int64_t now, std::optional<std::int64_t> build_epoch, View& v) {
    namespace vc = velmar_ui::clock;
    const bool zone_chosen = !page.zone.empty();
    // Without a chosen zone the offset is 0, so the local time below is plain UTC.
    const std::int64_t offset = zone_chosen ? page.offset(now) : 0;
    const vc::Civil local = vc::civil_from_epoch(now + offset);
    // The clock counts as set only when it is strictly later than the build: a missing epoch, or
    // one equal to now, gives "Not set yet".
    const bool set = build_epoch && *build_epoch < now;

    v.status_clock_text = vc::bar_text(now, build_epoch, offset, page.time_24, zone_chosen);
    v.clock_date_text = set ? vc::weekday_date_text(local) : "Not set yet";
    v.clock_time_text = set ? vc::time_text(local, page.time_24) : "Not set yet";
    v.zone_offset_text = vc::offset_text(offset);
    // Changed in a copy: "America/New_York" is shown as "America/New York" while page.zone keeps
    // the real zone name.
    std::string zone_text = page.zone;
    for (char& c : zone_text)
        if (c == '_') c = ' ';
    v.zone_display_text = zone_chosen ? zone_text : "UTC";
    v.time_zone_name = v.zone_display_text;
    v.clock_24h = page.time_24;
    v.clock_message = page.status;
    // Pending as long as either variant holds something; both must be empty before the page counts
    // as idle.
    v.set_time_pending =
        !std::holds_alternative<std::monostate>(page.pending) || !std::holds_alternative<std::monostate>(page.next);
    // Rows and count are asked for before page.page is read, because a page past the end is turned
    // back on the way. With two pages, page 5 comes out as index 1 and the text "2 of 2".
    v.time_zone_rows = page.rows(now);
    v.time_zone_label = page.area.empty() ? "Time zone" : page.area;
    const std::uint32_t count = page.page_count();
    v.time_zone_page_text = std::to_string(page.page + 1) + " of " + std::to_string(count);
    v.time_zone_page_count = static_cast<std::int32_t>(count);
    v.time_zone_page = static_cast<std::int32_t>(page.page);
    v.date_time_text = vc::month_text(page.set_time.civil());
    v.time_hour_text = two_digits(page.set_time.hour);
    v.time_minute_text = two_digits(page.set_time.minute);
}

// Only fills the view; nothing reaches the window until wire shows it.
Feature::Feature(const ui::MainWindow& window, std::shared_ptr<State> state)
    : hold_(window, "clock"), state_(std::move(state)) {
    show_state(*state_, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::shared_ptr<State> state) {
    auto feature = std::make_shared<Feature>(window, std::move(state));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::show() {
    show_state(*state_, view_);
    hold_.show(view_);
}

void Feature::poll() {
    if (pf::tick(*state_)) show();
}

// A turn can draw twice, once for an ended step and once for the new minute. The power settings
// are brought to the turn's wall time first, so the second drawing follows that update.
void Feature::poll(Turn& turn) {
    poll();
    if (!turn.new_minute) return;
    pf::show_power_settings(*state_, turn.wall);
    show();
}

bool Feature::working() const { return pf::set_time_running(*state_); }

// The view is refilled inside the callback, after the work, so it already carries the change when
// the hold's run gets control back.
template <class Work>
void Feature::run(Work&& work) {
    hold_.run(view_, [&](Navigation& nav) {
        work(*state_, nav);
        show_state(*state_, view_);
    });
}

void Feature::clock_24h_toggled(bool on) {
    run([&](State& s, Navigation&) { pf::set_clock_24h(s, on); });
}

void Feature::open_time_zones() {
    run([](State& s, Navigation& nav) {
        pf::open_time_zones(s);
        go_to(nav, ui::Page::TimeZone);
    });
}

void Feature::time_zone_paged(int page) {
    run([&](State& s, Navigation&) { pf::time_zone_paged(s, page); });
}

void Feature::time_zone_chosen(int row) {
    run([&](State& s, Navigation& nav) {
        // A row that does not settle on a zone leaves the user on the list, which is then redrawn.
        if (pf::time_zone_row_chosen(s, row)) go_to(nav, ui::Page::Time);
    });
}

void Feature::close_time_zones() {
    bool in_setup = false;
    // A setup step of 0 or more means the first-run setup is open. This is read before the state
    // is worked on, since it decides what going back means there.
    hold_.with_window([&](const ui::MainWindow& w) { in_setup = w.get_setup_step() >= 0; });
    bool setup_back = false;
    run([&](State& s, Navigation& nav) {
        const pf::ZoneBack back = pf::time_zone_back(s, in_setup);
        if (back == pf::ZoneBack::ToTimePage) go_to(nav, ui::Page::Time);
        setup_back = back == pf::ZoneBack::SetupBack;
    });
    // The first-run setup goes back a step through its own callback, once
    // the state is given back.
    if (setup_back) hold_.with_window([](const ui::MainWindow& w) { w.invoke_setup_back(); });
}

void Feature::open_set_time() {
    run([](State& s, Navigation& nav) {
        pf::open_time_set(s);
        go_to(nav, ui::Page::TimeSet);
    });
}

void Feature::set_time_step(const std::string& field, int step) {
    run([&](State& s, Navigation&) { pf::time_set_stepped(s, field, step); });
}

void Feature::set_time_apply() {
    run([](State& s, Navigation&) { pf::time_set_applied(s); });
}

}  // namespace velmar_launcher::features::clock
