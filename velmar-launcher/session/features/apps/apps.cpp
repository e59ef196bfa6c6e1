/*
 * Connects the apps page's callbacks to the list in Applications and to the page's menus and
 * details sheet. A change of page or category updates state_, has it refill list_, and copies
 * list_ into view_, the record the window is given. Nothing is started here: choosing an app only
 * leaves its position in app_request_. One menu is open at a time, named by menu_key, and
 * menu_entry_chosen() decides by that key what a row means, so the keys given to open_menu() and
 * tested there have to agree.
 */
#include "features/apps/apps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "modules/popup_menu.h"
#include "velmar_ui/services/apps.h"

namespace velmar_launcher::features::apps {

namespace {

// The categories as the details sheet heads them.
constexpr std::array<const char*, 4> kCategoryHeads = {"READING", "TOOLS", "GAMES", "SYSTEM"};

std::vector<velmar_launcher::library::MenuRow> rows_of(const std::vector<std::string>& labels) {
    std::vector<velmar_launcher::library::MenuRow> out;
    for (const auto& l : labels) out.push_back(velmar_launcher::library::menu_row(l));
    return out;
}

// A popup menu opened over the page: its key, rows and place.
void open_menu(View& view, std::string key, std::vector<velmar_launcher::library::MenuRow> rows, bool from_header,
               const MenuPlacement& at) {
    // The menu is built in a record of its own and then moved over field by field, because
    // open_popup_menu() fills a MenuView and not this page's View.
    slate_session::MenuView m;
    slate_session::open_popup_menu(m, std::move(key), std::move(rows), from_header, at);
    view.menu_key = std::move(m.menu_key);
    view.menu_rows = std::move(m.menu_rows);
    view.menu_from_header = m.menu_from_header;
    view.menu_x = m.menu_x;
    view.menu_y = m.menu_y;
    view.menu_width = m.menu_width;
    view.menu_pointer_side = m.menu_pointer_side;
    view.menu_pointer_x = m.menu_pointer_x;
}

// The app at a tile of the page shown, if there is one.
std::optional<std::size_t> tile_app(const Applications& apps, int tile) {
    // The negative test comes first, as the cast would turn -1 into a huge number. What is
    // returned is a position in apps, not in the page: with shown holding 4, 9 and 12, tile 1
    // gives 9.
    if (tile < 0 || static_cast<std::size_t>(tile) >= apps.shown.size()) return std::nullopt;
    return apps.shown[static_cast<std::size_t>(tile)];
}

// The details sheet over an app (its name opens it).
void fill_details(View& view, const AppRecord& app) {
    // A category past the table is held to the last heading, so the lookup stays inside the four
    // entries.
    const std::size_t category = std::min<std::size_t>(app.category, kCategoryHeads.size() - 1);
    view.app_details_title = app.blurb;
    view.app_details_name = app.blurb;
    view.app_details_number = static_cast<int>(app.icon);
    view.app_details_tab = "synopsis";
    // Facts and values are paired by position, so an entry added to one list needs its partner in
    // the other.
    view.app_details_facts = {"Category", "Installation"};
    view.app_details_more = {kCategoryHeads[category], app.third_line};
    view.app_details_id = app.name;
}

}  // namespace

void show(const velmar_launcher::library::AppsListView& list, View& view) {
    view.app_rows.clear();
    view.app_rows.reserve(list.apps_rows.size());
    for (const auto& r : list.apps_rows) {
        view.app_rows.push_back(AppEntry{r.blurb, std::string(velmar_ui::apps::name(r.category)), r.version, r.name,
                                         static_cast<int>(r.glyph)});
    }
    view.apps_page = list.apps_page;
    view.apps_page_count = list.apps_page_count;
    view.apps_sort_label = list.apps_sort_label;
    view.apps_category_choices = list.apps_filter_labels;
    view.apps_category_index = list.apps_filter_index;
    view.apps_empty_title = list.apps_empty_title;
    view.apps_empty_text = list.apps_empty_hint;
}

// Applications::wire() already fills list_ while the members are being initialised, so list_ has
// to be declared ahead of state_. The body then only copies the finished list into the view.
Feature::Feature(const ui::MainWindow& window, const std::filesystem::path& root, RequestCell app_request,
                 const orvell_platform::DeviceProfile* device)
    : hold_(window, "apps"),
      root_(root),
      state_(Applications::wire(list_, root, device)),
      app_request_(std::move(app_request)) {
    show(list_, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                       RequestCell app_request, const orvell_platform::DeviceProfile* device) {
    auto feature = std::make_shared<Feature>(window, root, std::move(app_request), device);
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

// Both steps are needed in this order: the first works out the rows for the current category and
// page, the second copies them to the view. Callers run it inside hold_.run().
void Feature::show_page() {
    state_->show(list_);
    show(list_, view_);
}

void Feature::rebuild(const std::filesystem::path& root, const orvell_platform::DeviceProfile* device) {
    hold_.run(view_, [&](Navigation&) {
        reload(*state_, list_, root, device);
        show(list_, view_);
    });
}

void Feature::turn_page(int step) {
    hold_.run(view_, [&](Navigation&) {
        // The sum is made in 64 bits so that a large step cannot overflow before the clamp. Page 0
        // with step -1 stays at 0, and the upper end is settled when show_page() reads the page
        // back from the list.
        const std::int64_t next = static_cast<std::int64_t>(state_->page) + step;
        state_->page = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, INT32_MAX));
        show_page();
    });
}

void Feature::close_menu_and_details() {
    hold_.run_on_view(view_, [&] {
        view_.menu_key.clear();
        view_.app_details_id.clear();
    });
}

// A tile without an app leaves the request as it was. The callbacks here that return a bool give
// false where the view was not changed and true where it was.
void Feature::app_chosen(int index) {
    hold_.run(view_, [&](Navigation&) {
        if (const auto app = tile_app(*state_, index)) *app_request_ = static_cast<std::int64_t>(*app);
        return false;
    });
}

void Feature::apps_paged(int page) {
    hold_.run(view_, [&](Navigation&) {
        state_->page = std::max(page, 0);
        show_page();
    });
}

void Feature::apps_category_chosen(int choice) {
    hold_.run(view_, [&](Navigation&) {
        if (choice < 0 || choice > 4) return false;
        // Choice 0 is all apps and the others are one above their category number, so choice 3
        // gives category 2, Games. The page goes back to 0 because the old number belonged to a
        // differently filtered list.
        state_->filter = choice == 0 ? velmar_ui::apps::kAll : static_cast<std::uint8_t>(choice - 1);
        state_->page = 0;
        show_page();
        return true;
    });
}

void Feature::open_apps_sort_menu() {
    // The Sort button's width is the window's measure of its label.
    float width = 0;
    hold_.with_window([&](const ui::MainWindow& w) { width = w.get_sort_button_width(); });
    hold_.run_on_view(view_, [&] {
        // The pointer sits at the middle of the button, which starts at 67: a width of 90 gives 67
        // + 45 = 112.
        const float pointer = 67.0f + width / 2.0f;
        open_menu(view_, "sort", {velmar_launcher::library::menu_row("Name", true)}, true,
                  velmar_launcher::library::place_header_menu(false, 67, pointer, 380));
    });
}

void Feature::open_apps_menu() {
    hold_.run_on_view(view_, [&] {
        open_menu(view_, "over", rows_of(velmar_ui::apps::tile_menu()), false,
                  velmar_launcher::library::place_header_menu(true, 0, 1157, 415));
    });
}

void Feature::open_app_tile_menu(int row) {
    hold_.run(view_, [&](Navigation&) {
        const auto app = tile_app(*state_, row);
        if (!app) return false;
        // The app is remembered by its position in apps, since the later callbacks get only a menu
        // row or nothing at all. Both menu_entry_chosen() and open_app_from_details() rely on it.
        menu_app_ = app;
        open_menu(view_, "row", rows_of(velmar_ui::apps::entry_menu(false)), false, tile_menu_placement(row));
        return true;
    });
}

// Works in three steps: read the tile style from the window, change the view under the hold, then
// call the window's other callbacks. The middle step only notes in then and style what is to be
// called.
void Feature::menu_entry_chosen(int index) {
    // The tile style shown now is the appearance's: the style menu marks it.
    int tile_style = -1;
    hold_.with_window([&](const ui::MainWindow& w) { tile_style = w.get_app_tile_index(); });
    enum class Then { Nothing, AddApps, TileStyle } then = Then::Nothing;
    std::string style;
    hold_.run(view_, [&](Navigation&) {
        // Taking the key also closes the menu, whatever row was chosen. It has to happen before
        // the branches, because row 1 of "over" opens the "style" menu and sets the key anew.
        const std::string key = std::exchange(view_.menu_key, {});
        if (key == "over") {
            if (index == 0)
                then = Then::AddApps;
            else if (index == 1)
                open_menu(view_, "style", tile_style_rows(tile_style), true,
                          velmar_launcher::library::place_header_menu(true, 0, 1157, 425));
        } else if (key == "style") {
            // The rows are rebuilt only to turn the index into its label, which is what the tile
            // style callback takes. An index outside them changes nothing.
            const auto styles = tile_style_rows(-1);
            if (index >= 0 && static_cast<std::size_t>(index) < styles.size()) {
                then = Then::TileStyle;
                style = styles[static_cast<std::size_t>(index)].label;
            }
        } else if (key == "row") {
            // The list may have been rebuilt since the menu opened, so the remembered position is
            // checked against its present size. Returning here still leaves the menu closed.
            if (!menu_app_ || *menu_app_ >= state_->apps.size()) return;
            if (index == 0)
                *app_request_ = static_cast<std::int64_t>(*menu_app_);
            else if (index == 1)
                fill_details(view_, state_->apps[*menu_app_]);
        }
    });
    // The other pages' callbacks, once the menu has closed and the list is
    // given back.
    hold_.with_window([&](const ui::MainWindow& w) {
        if (then == Then::AddApps)
            w.invoke_open_add_apps();
        else if (then == Then::TileStyle)
            w.invoke_tile_style_chosen(QString::fromStdString(style));
    });
}

void Feature::close_menu() {
    // An empty key is what makes the menu closed; its rows and place stay behind until the next
    // open_menu() writes over them.
    hold_.run_on_view(view_, [&] { view_.menu_key.clear(); });
}

void Feature::close_app_details() {
    hold_.run_on_view(view_, [&] { view_.app_details_id.clear(); });
}

void Feature::open_app_from_details() {
    hold_.run_on_view(view_, [&] {
        if (!menu_app_) return;
        view_.app_details_id.clear();
        *app_request_ = static_cast<std::int64_t>(*menu_app_);
    });
}

// The tab is kept as given, and fill_details() sets it back to "synopsis" whenever the sheet is
// opened for an app.
void Feature::app_details_tab_chosen(const std::string& tab) {
    hold_.run_on_view(view_, [&] { view_.app_details_tab = tab; });
}

}  // namespace velmar_launcher::features::apps
