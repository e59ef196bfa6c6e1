/*
 * Fills the apps page's view from the entries and answers which entry each shown row stands for.
 * The tabs come from the categories of the whole list; then the pinned entries and the ordered
 * rest pass the filter and are cut to one page. The answered indexes point into `entries`, so they
 * hold only while that vector keeps its order.
 */
#include "features/apps/apps_list.h"

#include <algorithm>

namespace velmar_launcher::library {

std::vector<std::size_t> show_apps_list(AppsListView& window, const std::vector<velmar_ui::apps::App>& entries,
                                        std::uint8_t filter, std::int32_t page, std::size_t pinned) {
    std::vector<velmar_ui::apps::Category> present;
    for (const auto& e : entries) {
        if (std::find(present.begin(), present.end(), e.category) == present.end()) present.push_back(e.category);
    }
    const auto tabs = velmar_ui::apps::category_tabs(present);
    window.apps_filter_labels.assign(tabs.begin(), tabs.end());
    window.apps_filter_index = velmar_ui::apps::category_tab(filter);
    window.apps_sort_label = "Name";

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pinned && i < entries.size(); ++i) {
        if (filter == velmar_ui::apps::kAll || static_cast<std::uint8_t>(entries[i].category) == filter)
            order.push_back(i);
    }
    // The whole list is ordered here, pinned entries included; the check keeps them from being
    // listed twice.
    for (const std::size_t i : velmar_ui::apps::ordered(entries, filter))
        if (i >= pinned) order.push_back(i);
    // Rounded up, and at least 1 so that pages - 1 cannot wrap on an empty order: 11 entries make
    // 15 / 5 = 3 pages, and page 7 becomes 2.
    const std::size_t pages = std::max<std::size_t>(1, (order.size() + kAppsPageSize - 1) / kAppsPageSize);
    const std::size_t shown = std::min<std::size_t>(page < 0 ? 0 : static_cast<std::size_t>(page), pages - 1);
    std::vector<std::size_t> result;
    for (std::size_t i = shown * kAppsPageSize; i < order.size() && i < (shown + 1) * kAppsPageSize; ++i) {
        result.push_back(order[i]);
    }
    window.apps_rows.clear();
    for (const std::size_t i : result) {
        const auto& e = entries[i];
        window.apps_rows.push_back({e.name, e.blurb, e.glyph, e.category, e.version});
    }
    window.apps_page_count = static_cast<std::int32_t>(pages);
    window.apps_page = static_cast<std::int32_t>(shown);
    if (entries.empty()) {
        window.apps_empty_title = "No apps yet";
        window.apps_empty_hint = "Add apps is on the menu at the right of the row above.";
    } else {
        // A view filled earlier may still hold the note.
        window.apps_empty_title.clear();
        window.apps_empty_hint.clear();
    }
    return result;
}

}  // namespace velmar_launcher::library
