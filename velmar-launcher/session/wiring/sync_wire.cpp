// The reading-progress sync page's 8 callbacks on the main window, in the
// order they are connected.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::sync {

namespace {

using wiring::Exclusive;
using wiring::text;

// The cell has its own initializer, so wire builds a Page from the first three members and the
// name stays in one place.
struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<Sync> state;
    SyncView* view;
    Exclusive cell{"sync"};
};

// The wrapped operation gets the state, the page keys and the view, followed by whatever arguments
// the window's callback passes. For a tapped field that is the field's QString; the other
// callbacks pass nothing more.
template <class Work>
auto framed(const std::shared_ptr<Page>& p, Work work) {
    return [p, work](auto... args) {
        const auto w = p->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            // The borrow is taken before the form text is copied, because the view written there
            // is shared by all these handlers.
            auto held = p->cell.take();
            // What was typed into the form (the password too: it goes no
            // further than its key).
            p->view->sync_form_text = text(w->get_sync_form_text());
            // By now the view holds the text as typed, so operations read it there and need no
            // access to the window.
            work(*p->state, nav, *p->view, args...);
        }
        // The whole view is published after each handler, even when the operation changed nothing.
        ui::publish(*w, *p->view);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

// The view must stay at its address while the handlers exist, since they keep a pointer to it. The
// returned state is the one they use.
std::shared_ptr<Sync> wire(const ui::MainWindow& window, const fs::path& root, SyncView& view, WallNow wall) {
    auto state = Sync::wire(root, view, std::move(wall));
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, &view});
    using S = Sync&;
    using V = SyncView&;
    window.on_open_sync(framed(p, [](S s, Navigation& nav, V v) { sync_open(s, nav, v); }));
    window.on_sync_field_tapped(framed(p, [](S s, Navigation&, V v, const QString& field) {
        sync_edit(s, v, text(field));
    }));
    // The operation gets only the view: the new text has already been copied into it by framed.
    window.on_sync_form_edited(framed(p, [](S, Navigation&, V v) { sync_form_edited(v); }));
    window.on_sync_form_cancelled(framed(p, [](S s, Navigation&, V v) { sync_form_cancel(s, v); }));
    window.on_sync_form_accepted(framed(p, [](S s, Navigation&, V v) { sync_form_done(s, v); }));
    window.on_sync_log_in_out(framed(p, [](S s, Navigation&, V v) { sync_login(s, v); }));
    window.on_sync_register(framed(p, [](S s, Navigation&, V v) { sync_register(s, v); }));
    window.on_sync_toggled(framed(p, [](S s, Navigation&, V v) { sync_toggle(s, v); }));
    ui::publish(window, view);
    return state;
}

}  // namespace velmar_launcher::modules::sync
