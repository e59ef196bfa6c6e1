// The library's 21 callbacks on the main window, in the order they are
// connected: the collection name entry and the book chooser, the library
// page and Home's books, the library's menus and the removal confirmation;
// and the details sheet's feature over the same state.
#include "features/book_details/book_details.h"
#include "modules/library_callbacks.h"
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::books {

namespace {

using wiring::Exclusive;
using wiring::text;

struct Library {
    ui::WeakMainWindow window;
    std::shared_ptr<Books> state;
    Views views;
    BookRequestCell open_request;
    Exclusive cell{"library"};
};

// What the user changed in the window since the library last wrote it: the
// typed collection name and the header's measured buttons, which place the
// header menus.
void pull(const ui::MainWindow& w, LibraryView& v) {
    v.collection_entry_text = text(w.get_collection_entry_text());
    v.library_filter_button_width = w.get_library_filter_button_width();
    v.library_sort_button_x = w.get_library_sort_button_x();
    v.library_sort_button_width = w.get_library_sort_button_width();
}

void push(const ui::MainWindow& w, const Views& views) {
    ui::publish(w, views.library);
    ui::publish(w, views.home);
}

// The frame of the handlers that take the library state: the window made
// strong (nothing without it), the record brought up to date, the state
// taken for the work, the records published after.
template <class Work>
auto framed(const std::shared_ptr<Library>& lib, Work work) {
    return [lib, work](auto... args) {
        const auto w = lib->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            auto held = lib->cell.take();
            pull(*w, lib->views.library);
            work(*w, held, nav, args...);
        }
        push(*w, lib->views);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

std::shared_ptr<Books> wire(const ui::MainWindow& window, std::filesystem::path root, Views views,
                            BookRequestCell open_request, Options options) {
    auto state = Books::wire(views, std::move(root), std::move(options));
    auto lib = std::make_shared<Library>(Library{window.as_weak(), state, views, std::move(open_request)});
    Books& b = *state;
    auto* library = &views.library;
    const Views v = views;
    using Held = Exclusive::Held;
    using W = const ui::MainWindow&;

    window.on_collection_entry_cancelled(framed(lib, [&b, library](W, Held&, Navigation&) {
        collection_entry_cancelled(b, *library);
    }));
    window.on_collection_entry_accepted(framed(lib, [&b, v](W, Held&, Navigation&) { collection_entry_accepted(b, v); }));
    window.on_edit_collection_books(framed(lib, [&b, library](W, Held&, Navigation&) {
        collection_edit_opened(b, *library);
    }));
    window.on_chooser_book_toggled(framed(lib, [&b, library](W, Held&, Navigation&, int row) {
        chooser_row_toggled(b, *library, row);
    }));
    window.on_chooser_paged(framed(lib, [&b, library](W, Held&, Navigation&, int page) {
        chooser_paged(b, *library, page);
    }));
    window.on_close_collection_editor(framed(lib, [&b, library](W, Held&, Navigation&) { chooser_cancelled(b, *library); }));
    window.on_chooser_done(framed(lib, [&b, v](W, Held&, Navigation&) { chooser_accepted(b, v); }));
    // Holds the window only.
    window.on_open_library([weak = window.as_weak()] {
        const auto w = weak.upgrade();
        if (!w) return;
        Navigation nav = wiring::navigation(*w);
        const Navigation before = nav;
        books::open_library(nav);
        wiring::publish_navigation(*w, before, nav);
    });
    window.on_library_group_chosen(framed(lib, [&b, v](W, Held&, Navigation&, int group) {
        library_group_chosen(b, v, group);
    }));
    window.on_book_chosen(framed(lib, [&b, v, lib](W, Held&, Navigation&, int row) {
        library_row_tapped(b, v, row, *lib->open_request);
    }));
    // Reads the library only and holds no window: the loop opens the book.
    window.on_home_book_tapped([lib](int index) {
        auto held = lib->cell.take();
        home_book_tapped(*lib->state, index, *lib->open_request);
    });
    window.on_library_row_chosen(framed(lib, [&b, library](W, Held&, Navigation&, int row) {
        library_row_menu_opened(b, *library, row);
    }));
    // A collection row's own menu control opens the same menu.
    window.on_open_collection_menu(framed(lib, [&b, library](W, Held&, Navigation&, int row) {
        library_row_menu_opened(b, *library, row);
    }));
    window.on_library_paged(framed(lib, [&b, v](W, Held&, Navigation&, int page) { library_paged(b, v, page); }));
    window.on_carousel_swiped(framed(lib, [&b, v](W, Held&, Navigation&, int step) { carousel_swiped(b, v, step); }));
    window.on_library_menu_toggled(framed(lib, [&b, library](W, Held&, Navigation&, const QString& key) {
        library_menu_toggled(b, *library, text(key));
    }));
    window.on_open_library_menu(framed(lib, [&b, library](W, Held&, Navigation&) {
        library_overflow_toggled(b, *library);
    }));
    window.on_library_menu_closed(framed(lib, [&b, library](W, Held&, Navigation&) { library_menu_closed(b, *library); }));
    window.on_library_menu_entry_chosen([lib, v](int index) {
        const auto w = lib->window.upgrade();
        if (!w) return;
        AfterMenu after = AfterMenu::Nothing;
        {
            auto held = lib->cell.take();
            pull(*w, lib->views.library);
            // The view entry raises the preferences' handler while the
            // library is held: that handler takes only the preferences.
            after = library_menu_chosen(*lib->state, v, index, *lib->open_request,
                                        [&](std::int32_t view) { w->invoke_library_view_toggled(view); });
        }
        push(*w, lib->views);
        // Given back first: Get books' handler may touch the library.
        if (after == AfterMenu::OpenGetBooks) w->invoke_open_get_books();
    });
    window.on_keep_book(framed(lib, [&b, library](W, Held&, Navigation&) { remove_cancelled(b, *library); }));
    window.on_delete_book(framed(lib, [&b, v](W, Held&, Navigation&) { remove_confirmed(b, v); }));
    window.on_leave_library(framed(lib, [&b, v](W, Held&, Navigation& nav) { library_back(b, v, nav); }));

    features::book_details::Feature::wire(window, state, views, lib->open_request, [weak = window.as_weak(), views] {
        if (const auto w = weak.upgrade()) push(*w, views);
    });

    push(window, views);
    return state;
}

}  // namespace velmar_launcher::modules::books
