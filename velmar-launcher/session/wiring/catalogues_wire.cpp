// Get books' 10 callbacks on the main window, in the order they are
// connected. None waits for the network: fetches and downloads are jobs of
// the catalogue helper that the loop polls.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::catalogues {

namespace {

using wiring::Exclusive;
using wiring::text;

struct GetBooks {
    ui::WeakMainWindow window;
    std::shared_ptr<Catalogues> state;
    CataloguesView* view;
    Exclusive cell{"Get books"};
};

// Wraps a handler in the steps all the callbacks share, so each lambda in wire() holds only its
// own work. The closure shares ownership of GetBooks, which keeps the state and the cell alive
// after wire() returns. The view is a bare pointer, so whoever owns it must keep it in place for
// as long as the callbacks can run.
template <class Work>
auto framed(const std::shared_ptr<GetBooks>& g, Work work) {
    return [g, work](auto... args) {
        const auto w = g->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        // The handler changes only this copy; publish_navigation then receives both the page the
        // event started from and the one the handler chose.
        Navigation nav = before;
        {
            // Held to the end of this block only, so the cell is free again before the window is
            // written to.
            auto held = g->cell.take();
            // What the user typed into the form.
            g->view->catalogue_form_text = text(w->get_catalogue_form_text());
            work(*g->state, nav, *g->view, args...);
        }
        ui::publish(*w, *g->view);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

std::shared_ptr<Catalogues> wire(const ui::MainWindow& window, const fs::path& root,
                                 std::shared_ptr<HomePreferences> prefs, CataloguesView& view) {
    auto state = Catalogues::wire(root, std::move(prefs));
    auto g = std::make_shared<GetBooks>(GetBooks{window.as_weak(), state, &view});
    using C = Catalogues&;
    using V = CataloguesView&;

    window.on_open_get_books(framed(g, [](C c, Navigation& nav, V v) { open_get_books(c, nav, v); }));
    // Both back controls get a copy of this one closure, and the copies share the same GetBooks
    // and so the same cell.
    const auto back = framed(g, [](C c, Navigation& nav, V v) { get_books_back(c, nav, v); });
    window.on_get_books_back(back);
    // The page's own back control.
    window.on_leave_get_books(back);
    window.on_get_books_paged(framed(g, [](C c, Navigation&, V v, int page) { get_books_page_chosen(c, v, page); }));
    window.on_get_books_row_chosen(framed(g, [](C c, Navigation&, V v, int row) { get_books_row_chosen(c, v, row); }));
    window.on_catalogue_row_selected(framed(g, [](C c, Navigation&, V v, int row) { get_books_row_menu(c, v, row); }));
    window.on_catalogue_selection_cleared(framed(g, [](C c, Navigation&, V v) { get_books_menu_dismissed(c, v); }));
    window.on_catalogue_menu_chosen(framed(g, [](C c, Navigation&, V v, int choice) {
        get_books_menu_chosen(c, v, choice);
    }));
    window.on_open_catalogue_search(framed(g, [](C c, Navigation&, V v) { get_books_search(c, v); }));
    window.on_catalogue_form_cancelled(framed(g, [](C c, Navigation&, V v) { catalogue_form_cancel(c, v); }));
    window.on_catalogue_form_accepted(framed(g, [](C c, Navigation&, V v) { catalogue_form_submit(c, v); }));

    // The first publish needs no callback: the state is shown into the view, then the view goes to
    // the window.
    state->show(view);
    ui::publish(window, view);
    return state;
}

}  // namespace velmar_launcher::modules::catalogues
