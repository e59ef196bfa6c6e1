// The weather pages' 5 callbacks on the main window: the place entry
// opened and closed, the place search, a place chosen, the units.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::weather {

namespace {

using wiring::Exclusive;
using wiring::text;

// The handlers made by framed share this one Page and so the one borrow cell; the cancel handler
// does without it.
struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<Weather> state;
    WeatherView* view;
    Exclusive cell{"weather"};
};

// Copies the entry's text and open flag from the window into the view, runs the operation with the
// callback's extra arguments, then publishes the view and any moved page keys.
template <class Work>
auto framed(const std::shared_ptr<Page>& p, Work work) {
    return [p, work](auto... args) {
        const auto w = p->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            auto held = p->cell.take();
            // The entry's text, and whether another page closed it.
            p->view->place_entry_text = text(w->get_place_entry_text());
            // Reading the flag back first means that the operation, and the publish after it,
            // start from the window's current value and not from an older one in the view.
            p->view->place_entry_open = w->get_place_entry_open();
            work(*p->state, nav, *p->view, args...);
        }
        ui::publish(*w, *p->view);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

std::shared_ptr<Weather> wire(const ui::MainWindow& window, const fs::path& root,
                              std::shared_ptr<HomePreferences> prefs, WeatherView& view, WallNow wall,
                              SteadyNow steady) {
    // The preferences, clocks and view go to the state first; the handlers below can only be built
    // once it exists.
    auto state = Weather::wire(root, std::move(prefs), view, std::move(wall), std::move(steady));
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, &view});
    using S = Weather&;
    using V = WeatherView&;
    window.on_open_place_entry(framed(p, [](S s, Navigation&, V v) { weather_search_open(s, v); }));
    // Holds the window only.
    window.on_place_entry_cancelled([weak = window.as_weak(), view = &view] {
        // This handler takes no borrow and publishes neither the view nor the page keys, because
        // it touches only the view and one window property.
        const auto w = weak.upgrade();
        if (!w) return;
        place_entry_closed(*view);
        // Set directly, since no publish follows here. The view and the window must both learn
        // that the entry has closed.
        w->set_place_entry_open(false);
    });
    window.on_place_entry_accepted(framed(p, [](S s, Navigation&, V v) { weather_search(s, v); }));
    // The chosen row reaches the operation as its fourth argument. This is the one weather handler
    // whose operation may move the page keys.
    window.on_weather_place_chosen(framed(p, [](S s, Navigation& nav, V v, int row) { weather_place_chosen(s, nav, v, row); }));
    window.on_weather_units_toggled(framed(p, [](S s, Navigation&, V v) { weather_units_toggled(s, v); }));
    ui::publish(window, view);
    return state;
}

}  // namespace velmar_launcher::modules::weather
