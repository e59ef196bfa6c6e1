// The apps page's 11 callbacks on the main window, in the order they are
// connected, and where its popup menus open. An app to start is only left
// in the app request cell for the loop.
#include <array>
#include <cmath>

#include "wiring/wire.h"
#include "wiring/wire_support.h"
#include "modules/popup_menu.h"
#include "velmar_ui/apps.h"

namespace velmar_launcher::modules::applications {

namespace {

using wiring::Exclusive;
using wiring::text;
using slate_session::MenuView;

// Indexed by the row chosen in the style menu, so the order here must match the rows
// tile_style_rows builds; the text itself is what tile_style_chosen receives.
constexpr std::array<const char*, 4> kStyleLabels = {"Ink plate", "Ink plate, bold glyph", "Bold glyph", "Line glyph"};
constexpr std::array<const char*, 4> kCategoryNames = {"Reading", "Tools", "Games", "System"};

// Shared by the handlers through one shared_ptr. The window is held weakly because the window
// stores these handlers, and a strong handle would keep it alive for good. `view` is a plain
// pointer, so the caller's view must outlive the handlers. `menu_app` indexes the full app list,
// not the tiles of a page.
struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<Applications> state;
    library::AppsListView* view;
    RequestCell app_request;
    // The app whose menu or details sheet was opened last.
    std::optional<std::size_t> menu_app;
    Exclusive cell{"apps"};
};

std::vector<library::MenuRow> rows_of(const std::vector<std::string>& labels) {
    std::vector<library::MenuRow> out;
    for (const auto& l : labels) out.push_back(library::menu_row(l));
    return out;
}

// The batch announces every property together, so the menu is not seen with the rows or place of
// the one before. The key decides which branch of menu_chosen answers; an empty key means closed.
void publish_menu(const ui::MainWindow& w, const MenuView& m) {
    std::vector<ui::MenuEntry> entries;
    for (const auto& r : m.menu_rows)
        entries.push_back(ui::MenuEntry{QString::fromStdString(r.label), QString::fromStdString(r.detail), r.marked});
    auto batch = w.batch();
    w.set_menu_rows(std::move(entries));
    w.set_menu_from_header(m.menu_from_header);
    w.set_menu_x(m.menu_x);
    w.set_menu_y(m.menu_y);
    w.set_menu_width(m.menu_width);
    w.set_menu_pointer_side(m.menu_pointer_side);
    w.set_menu_pointer_x(m.menu_pointer_x);
    w.set_menu_key(QString::fromStdString(m.menu_key));
}

void open_menu(const ui::MainWindow& w, std::string key, std::vector<library::MenuRow> rows, bool from_header,
               const MenuPlacement& at) {
    MenuView m;
    slate_session::open_popup_menu(m, std::move(key), std::move(rows), from_header, at);
    publish_menu(w, m);
}

void open_style_menu(const ui::MainWindow& w) {
    open_menu(w, "style", tile_style_rows(w.get_app_tile_index()), true,
              library::place_header_menu(true, 0, 1157, 425));
}

// The app at a tile of the page shown, if there is one.
std::optional<std::size_t> tile_app(const Applications& apps, int tile) {
    // `shown` maps tiles to indexes in the full list: if it holds 12, 13, 14, tile 1 gives app 13
    // and tile 3 gives none.
    if (tile < 0 || static_cast<std::size_t>(tile) >= apps.shown.size()) return std::nullopt;
    return apps.shown[static_cast<std::size_t>(tile)];
}

void fill_details(const ui::MainWindow& w, const AppRecord& app) {
    // A category code past the table falls back to its last name: code 7 becomes index 3,
    // "System".
    const std::size_t category = std::min<std::size_t>(app.category, kCategoryNames.size() - 1);
    auto batch = w.batch();
    w.set_app_details_title(QString::fromStdString(app.blurb));
    w.set_app_details_name(QString::fromStdString(app.blurb));
    w.set_app_details_number(static_cast<int>(app.icon));
    w.set_app_details_tab(QStringLiteral("synopsis"));
    // Facts and the values in the next call pair up by position: the category name goes with the
    // first, the third line with the second.
    w.set_app_details_facts({QStringLiteral("Category"), QStringLiteral("Installation")});
    w.set_app_details_more({QString::fromLatin1(kCategoryNames[category]).toUpper(), QString::fromStdString(app.third_line)});
    // Last: the sheet opens once the rest is in place.
    w.set_app_details_id(QString::fromStdString(app.name));
}

// A choice in the open menu: the menu closes whatever was chosen.
void menu_chosen(Page& p, const ui::MainWindow& w, int index) {
    // The key is read before it is cleared, and cleared before the branches run: clearing it
    // afterwards would close the style menu that "over" has just opened. A key with no branch,
    // such as "sort", only closes its menu.
    const std::string key = text(w.get_menu_key());
    w.set_menu_key({});
    if (key == "over") {
        if (index == 0) w.invoke_open_add_apps();
        else if (index == 1) open_style_menu(w);
    } else if (key == "style") {
        if (index >= 0 && index < static_cast<int>(kStyleLabels.size()))
            w.invoke_tile_style_chosen(QString::fromLatin1(kStyleLabels[static_cast<std::size_t>(index)]));
    } else if (key == "row") {
        // The record is copied out so that the state is released before the window is written.
        std::optional<AppRecord> app;
        {
            auto held = p.cell.take();
            // The index was stored when the menu opened, so it is checked against the list as it
            // is now.
            if (!p.menu_app || *p.menu_app >= p.state->apps.size()) return;
            app = p.state->apps[*p.menu_app];
        }
        if (index == 0) *p.app_request = static_cast<std::int64_t>(*p.menu_app);
        else if (index == 1) fill_details(w, *app);
    }
}

}  // namespace

// Takes the position on the page, not the app's index. Tile 0 gives 320 + 154.5 = 474.5; tile 1
// gives 562 + 154.5 = 716.5.
MenuPlacement tile_menu_placement(int tile) {
    const float r = std::round(319.5f + 242.5f * static_cast<float>(tile));
    return place_side_menu(2, 1110.0f, r + 154.5f, 380.0f);
}

std::shared_ptr<Applications> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                   library::AppsListView& view, RequestCell app_request,
                                   const orvell_platform::DeviceProfile* device) {
    auto state = Applications::wire(view, root, device);
    auto p = std::make_shared<Page>(Page{window.as_weak(), state, &view, std::move(app_request), std::nullopt});
    const auto weak = window.as_weak();
    // Shows the page after the state changed.
    const auto paged = [p](auto work) {
        // `work` changes the state and returns whether anything needs showing; on false, nothing
        // is published. The inner scope ends before the publish, so the state is not held while
        // the window is written.
        return [p, work](int value) {
            const auto w = p->window.upgrade();
            if (!w) return;
            {
                auto held = p->cell.take();
                if (!work(*p->state, value)) return;
                p->view->apps_page = p->state->page;
                p->state->show(*p->view);
            }
            ui::publish(*w, *p->view);
            // The page is read back from the window after the publish, with a negative value taken
            // as 0.
            p->state->page = std::max(w->get_apps_page(), 0);
        };
    };

    // Needs no window: the tile is resolved while the state is held, and an empty tile leaves the
    // request cell untouched.
    window.on_app_chosen([p](int tile) {
        std::optional<std::size_t> app;
        {
            auto held = p->cell.take();
            app = tile_app(*p->state, tile);
        }
        if (app) *p->app_request = static_cast<std::int64_t>(*app);
    });
    window.on_apps_paged(paged([](Applications& a, int page) {
        a.page = std::max(page, 0);
        return true;
    }));
    window.on_apps_category_chosen(paged([](Applications& a, int choice) {
        if (choice < 0 || choice > 4) return false;
        // Choice 0 shows all apps and 1 to 4 become filters 0 to 3, so choice 3 gives filter 2.
        // The page returns to 0 because the filtered list may not reach the old one.
        a.filter = choice == 0 ? velmar_ui::apps::kAll : static_cast<std::uint8_t>(choice - 1);
        a.page = 0;
        return true;
    }));
    window.on_open_apps_sort_menu([weak] {
        const auto w = weak.upgrade();
        if (!w) return;
        // The pointer aims at the middle of the sort button, whose left edge is taken as 67: a
        // width of 120 gives 127.
        const float pointer = 67.0f + static_cast<float>(w->get_sort_button_width()) / 2.0f;
        open_menu(*w, "sort", {library::menu_row("Name", true)}, true, library::place_header_menu(false, 67, pointer, 380));
    });
    window.on_open_apps_menu([weak] {
        const auto w = weak.upgrade();
        if (!w) return;
        open_menu(*w, "over", rows_of(velmar_ui::apps::tile_menu()), false,
                  library::place_header_menu(true, 0, 1157, 415));
    });
    window.on_open_app_tile_menu([p](int tile) {
        const auto w = p->window.upgrade();
        if (!w) return;
        {
            auto held = p->cell.take();
            const auto app = tile_app(*p->state, tile);
            if (!app) return;
            // Stored as an app index, so it still names the same entry after the page or filter
            // changes. The details sheet's open control relies on it too, which is why closing the
            // menu does not reset it.
            p->menu_app = app;
        }
        open_menu(*w, "row", rows_of(velmar_ui::apps::entry_menu(false)), false, tile_menu_placement(tile));
    });
    window.on_close_menu([weak] {
        if (const auto w = weak.upgrade()) w->set_menu_key({});
    });
    window.on_menu_entry_chosen([p](int index) {
        if (const auto w = p->window.upgrade()) menu_chosen(*p, *w, index);
    });
    // An empty id closes the sheet, just as fill_details opens it by setting the id last.
    window.on_close_app_details([weak] {
        if (const auto w = weak.upgrade()) w->set_app_details_id({});
    });
    window.on_app_details_tab_chosen([weak](const QString& tab) {
        if (const auto w = weak.upgrade()) w->set_app_details_tab(tab);
    });
    window.on_open_app_from_details([p] {
        const auto w = p->window.upgrade();
        if (!w || !p->menu_app) return;
        w->set_app_details_id({});
        *p->app_request = static_cast<std::int64_t>(*p->menu_app);
    });
    // The first publish comes once every handler is connected; later ones come from the paging and
    // category handlers.
    ui::publish(window, view);
    return state;
}

}  // namespace velmar_launcher::modules::applications
