// The Wi-Fi pages' 13 callbacks on the main window, in the order they are
// connected. Every radio action is a request the network state runs on its
// worker; the handlers never wait for nmcli.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::network {

namespace {

using wiring::Exclusive;
using wiring::text;

struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<Network> state;
    WifiView* view;
    Exclusive cell{"Wi-Fi"};
};

// What the pages write themselves: the switch, the login form's fields,
// and the busy mark the page may have cleared.
void pull(const ui::MainWindow& w, WifiView& v) {
    v.wifi_enabled = w.get_wifi_enabled();
    v.wifi_busy = w.get_wifi_busy();
    v.wifi_login_network = text(w.get_wifi_login_network());
    v.wifi_login_hidden = w.get_wifi_login_hidden();
    v.wifi_password = text(w.get_wifi_password());
    v.wifi_show_password = w.get_wifi_show_password();
}

template <class Work>
auto framed(const std::shared_ptr<Page>& p, Work work) {
    return [p, work](auto... args) {
        const auto w = p->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            auto held = p->cell.take();
            pull(*w, *p->view);
            work(*p->state, nav, *p->view, args...);
        }
        ui::publish(*w, *p->view);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

std::shared_ptr<Network> wire(const ui::MainWindow& window, WifiView& view, SteadyNow now) {
    auto state = Network::wire(view, std::move(now));
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, &view});
    using S = Network&;
    using N = Navigation&;
    using V = WifiView&;
    window.on_wifi_toggled(framed(p, [](S s, N, V v) { wifi_switch_toggled(s, v); }));
    window.on_open_wifi_join(framed(p, [](S s, N nav, V v) { wifi_join_opened(s, nav, v); }));
    window.on_wifi_scan(framed(p, [](S s, N, V v) { wifi_rescan(s, v); }));
    window.on_wifi_network_chosen(framed(p, [](S s, N, V v, int row) { wifi_network_tapped(s, v, row); }));
    window.on_wifi_join_other(framed(p, [](S, N nav, V v) { wifi_add_network(nav, v); }));
    window.on_wifi_login_back(framed(p, [](S, N nav, V v) { wifi_login_cancelled(nav, v); }));
    window.on_wifi_password_edited(framed(p, [](S, N, V v) { wifi_password_edited(v); }));
    window.on_wifi_show_password_toggled(framed(p, [](S, N, V v) { wifi_show_password_toggled(v); }));
    window.on_wifi_login_submitted(framed(p, [](S s, N, V v) { wifi_login_accepted(s, v); }));
    window.on_open_wifi_edit(framed(p, [](S s, N nav, V v) { wifi_edit_opened(s, nav, v); }));
    window.on_wifi_saved_toggled(framed(p, [](S s, N, V v, int row) { wifi_saved_toggled(s, v, row); }));
    window.on_wifi_select_all(framed(p, [](S s, N, V v) { wifi_select_all_toggled(s, v); }));
    window.on_wifi_marked_confirmed(framed(p, [](S s, N, V v) { wifi_forget_selected(s, v); }));
    ui::publish(window, view);
    return state;
}

}  // namespace velmar_launcher::modules::network
