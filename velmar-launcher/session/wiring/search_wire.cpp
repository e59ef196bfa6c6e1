// The search page's 4 callbacks on the main window: opening the page (the
// entries built again, so that books and apps added since are found),
// submitting, typing, and choosing a result.
#include <variant>

#include "wiring/wire.h"
#include "wiring/wire_support.h"
#include "window/window_model.h"

namespace velmar_launcher::modules::search {

namespace {

using wiring::Exclusive;
using wiring::text;

struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<SearchPage> state;
    std::shared_ptr<books::Books> library;
    std::shared_ptr<applications::Applications> apps;
    SearchView* view;
    BookRequestCell open_request;
    RequestCell app_open_request;
    Exclusive cell{"search"};
};

}  // namespace

std::shared_ptr<SearchPage> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                 std::shared_ptr<books::Books> library,
                                 std::shared_ptr<applications::Applications> apps, SearchView& view,
                                 BookRequestCell open_request, RequestCell app_open_request) {
    auto state = search::wire(root);
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, std::move(library), std::move(apps), &view,
                                         std::move(open_request), std::move(app_open_request)});

    window.on_open_search([p] {
        const auto w = p->window.upgrade();
        if (!w) return;
        const QString page = w->get_current_page();
        if (page == QStringLiteral("search")) return;  // the typed query stays
        {
            auto held = p->cell.take();
            refresh(*p->state, *p->library, *p->apps, *p->view, "");
        }
        auto batch = w->batch();
        // The first-run setup and the weather place entry are left behind
        // (the entry as its Cancel closes it).
        w->set_setup_step(-1);
        if (w->get_place_entry_open()) w->invoke_place_entry_cancelled();
        ui::publish(*w, *p->view);
        w->set_search_query({});
        w->set_search_return_page(page);
        ui::publish(*w, Navigation{"search", ""});
    });
    window.on_search_submitted([p] {
        const auto w = p->window.upgrade();
        if (!w) return;
        {
            auto held = p->cell.take();
            refresh(*p->state, *p->library, *p->apps, *p->view, text(w->get_search_query()));
        }
        ui::publish(*w, *p->view);
    });
    window.on_search_query_edited([p] {
        const auto w = p->window.upgrade();
        if (!w) return;
        {
            auto held = p->cell.take();
            p->state->search.set_query(text(w->get_search_query()));
            p->state->search.show(*p->view);
        }
        ui::publish(*w, *p->view);
    });
    window.on_search_result_chosen([p](int row) {
        const auto w = p->window.upgrade();
        if (!w || row < 0) return;
        Chosen chosen;
        {
            auto held = p->cell.take();
            p->view->search_status.clear();
            chosen = choose(*p->state, *p->library, *p->apps, *p->view, static_cast<std::size_t>(row));
            if (p->view->search_status == kGone) {
                // Said until the next query: the results are shown again under it.
                p->state->search.error = std::string(kGone);
            }
            p->state->search.show(*p->view);
        }
        if (const auto* book = std::get_if<OpenBook>(&chosen)) {
            *p->open_request = book->path;
        } else if (const auto* app = std::get_if<StartApp>(&chosen)) {
            *p->app_open_request = static_cast<std::int64_t>(app->app_index);
        } else if (const auto* page = std::get_if<OpenPage>(&chosen)) {
            // The window's own entry into a page, anchor and all.
            w->model()->fn_page_opened(QString::fromStdString(page->page), page->anchor);
            return;
        }
        ui::publish(*w, *p->view);
    });

    return state;
}

}  // namespace velmar_launcher::modules::search
