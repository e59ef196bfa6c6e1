// The software pages' 6 callbacks on the main window (the update page and
// Add apps), in the order they are connected. A check or an install is a
// package job the loop polls; the handlers never wait for it.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::packages {

namespace {

using wiring::Exclusive;

struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<Packages> state;
    UpdateView* update;
    AddAppsView* add_apps;
    Exclusive cell{"packages"};
};

template <class Work>
auto framed(const std::shared_ptr<Page>& p, Work work) {
    return [p, work](auto... args) {
        const auto w = p->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            auto held = p->cell.take();
            p->add_apps->add_apps_page = w->get_add_apps_page();
            work(*p->state, nav, *p->update, *p->add_apps, args...);
        }
        // The page key first: the page that opens shows the rows below.
        wiring::publish_navigation(*w, before, nav);
        ui::publish(*w, *p->update);
        ui::publish(*w, *p->add_apps);
    };
}

}  // namespace

std::shared_ptr<Packages> wire(const ui::MainWindow& window, const std::filesystem::path& root, UpdateView& update,
                               AddAppsView& add_apps, const orvell_platform::DeviceProfile* profile) {
    auto state = Packages::wire(root, window.get_runtime_version().toStdString(), update, add_apps, profile);
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, &update, &add_apps});
    using S = Packages&;
    using N = Navigation&;
    using U = UpdateView&;
    using A = AddAppsView&;
    window.on_open_update(framed(p, [](S s, N nav, U u, A a) { update_opened(s, nav, u, a); }));
    window.on_open_add_apps(framed(p, [](S s, N nav, U u, A a) { open_add_apps(s, nav, u, a); }));
    window.on_update_check(framed(p, [](S s, N, U u, A a) { update_check(s, u, a); }));
    window.on_update_apply(framed(p, [](S s, N, U u, A a) { update_download(s, u, a); }));
    window.on_update_install(framed(p, [](S s, N, U u, A a) { update_install(s, u, a); }));
    window.on_add_apps_install(framed(p, [](S s, N, U u, A a, int row) { add_apps_row_chosen(s, u, a, row); }));
    ui::publish(window, update);
    ui::publish(window, add_apps);
    return state;
}

}  // namespace velmar_launcher::modules::packages
