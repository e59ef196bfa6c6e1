// The cloud folder page's 3 callbacks on the main window: the page's action
// words, and the folder entry's confirm and cancel.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::cloud {

namespace {

using wiring::Exclusive;
using wiring::text;

// What the three callbacks share. The view is borrowed from the caller of wire() and must outlive
// them; sys is kept here because cloud_action needs it on each call.
struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<CloudState> state;
    CloudView* view;
    fs::path sys;
    Exclusive cell{"cloud"};
};

// Hands the work the whole Page rather than state and view apart, since the action handler also
// needs sys. Nothing runs once the window is gone.
template <class Work>
auto framed(const std::shared_ptr<Page>& p, Work work) {
    return [p, work](auto... args) {
        const auto w = p->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            // The window's values are read while the cell is held, so the work sees the switch and
            // the entry as they are now and not as last published.
            auto held = p->cell.take();
            // The switch has flipped itself already, and the entry holds
            // what was typed.
            p->view->cloud_auto_sync = w->get_cloud_auto_sync();
            p->view->cloud_folder_entry_text = text(w->get_cloud_folder_entry_text());
            work(*p, nav, args...);
        }
        ui::publish(*w, *p->view);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

std::shared_ptr<CloudState> wire(const ui::MainWindow& window, const fs::path& root, CloudView& view,
                                 ::velmar_launcher::cloud::Clock clock, fs::path sys) {
    auto state = cloud::wire(root, view, std::move(clock));
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, &view, std::move(sys)});
    // The only one of the three that can move to another page; the other two leave nav equal to
    // before.
    window.on_cloud_action(framed(p, [](Page& pg, Navigation& nav, const QString& word) {
        cloud_action(*pg.state, nav, *pg.view, text(word), pg.sys);
    }));
    window.on_cloud_folder_entry_accepted(framed(p, [](Page& pg, Navigation&) { cloud_folder_done(*pg.state, *pg.view); }));
    window.on_cloud_folder_entry_cancelled(framed(p, [](Page& pg, Navigation&) {
        cloud_folder_cancel(*pg.state, *pg.view);
    }));
    ui::publish(window, view);
    return state;
}

}  // namespace velmar_launcher::modules::cloud
