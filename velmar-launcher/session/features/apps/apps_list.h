// The apps page's list: five rows a page, filtered by category, in a stable
// order, with a note when no app is installed at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velmar_ui/services/apps.h"

namespace velmar_launcher::library {

inline constexpr std::size_t kAppsPageSize = 5;

// One row of the apps list.
struct AppRow {
    std::string name;
    std::string blurb;
    velmar_ui::apps::Glyph glyph = velmar_ui::apps::Glyph::Generic;
    velmar_ui::apps::Category category = velmar_ui::apps::Category::Tools;
    std::string version;

    bool operator==(const AppRow&) const = default;
};

// The main window's apps page properties this list writes.
struct AppsListView {
    std::vector<std::string> apps_filter_labels;
    std::int32_t apps_filter_index = 0;
    std::string apps_sort_label;
    std::vector<AppRow> apps_rows;
    std::int32_t apps_page_count = 1;
    std::int32_t apps_page = 0;
    std::string apps_empty_title;
    std::string apps_empty_hint;
};

// Writes the page (the requested page clamped to the last; a negative one
// counts as 0) and answers the entry indexes of its rows, in display order.
// The first `pinned` entries keep their places ahead of the others, in
// their own order (the session's terminal stays first whatever its name);
// the rest follow by name.
std::vector<std::size_t> show_apps_list(AppsListView& window, const std::vector<velmar_ui::apps::App>& entries,
                                        std::uint8_t filter, std::int32_t page, std::size_t pinned = 0);

}  // namespace velmar_launcher::library
