#include "view/publish.h"

#include <algorithm>

namespace velmar_files {

std::vector<FileRowView> file_rows(const Browser& b, const std::vector<velmar_ui::apps::App>& apps) {
    std::vector<FileRowView> rows;
    const std::size_t first = std::min(b.page * kRowsPerPage, b.entries.size());
    const std::size_t end = std::min(first + kRowsPerPage, b.entries.size());
    rows.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        const Entry& e = b.entries[i];
        const bool opens = !e.is_folder && velmar_ui::apps::find_opener(apps, extension_of(e.name)) != nullptr;
        rows.push_back({detail_text(e), e.name, opens, e.is_folder});
    }
    return rows;
}

std::string menu_name(const Browser& b) {
    switch (b.menu.kind) {
        case Menu::Kind::Row:
            return "row";
        case Menu::Kind::More:
            return "over";
        case Menu::Kind::None:
            break;
    }
    return {};
}

std::vector<MenuItemView> menu_items(const Browser& b) {
    std::vector<MenuItemView> items;
    const auto add = [&](const char* label) { items.push_back({"", label, false}); };
    switch (b.menu.kind) {
        case Menu::Kind::Row:
            for (const char* l : {"Rename", "Move", "Delete", "Details"}) add(l);
            break;
        case Menu::Kind::More:
            add("New folder");
            add(b.show_hidden ? "Hide hidden" : "Show hidden");
            break;
        case Menu::Kind::None:
            break;
    }
    return items;
}

MenuPlace menu_place(const Browser& b) {
    if (b.menu.kind == Menu::Kind::More) return {824, 231, 380, 1, 360};
    const std::size_t first = b.page * kRowsPerPage;
    const double k = b.menu.entry >= first ? static_cast<double>(b.menu.entry - first) : 0.0;
    const double centre = 295 + (k + 0.5) * 136;
    const double y = std::clamp(centre - 191, 160.0, 1234.0);
    return {713, static_cast<float>(y), 380, 3, static_cast<float>(std::clamp(centre - y, 20.0, 362.0))};
}

std::string path_title(const Browser& b) { return location_text(b, b.folder); }

std::string parent_title(const Browser& b) {
    const auto parent = usable_parent(b);
    return parent ? location_text(b, *parent) : std::string();
}

std::vector<KeyCapView> key_caps(const velmar_ui::keyboard::Keyboard& k, std::optional<std::size_t> flash) {
    std::vector<KeyCapView> out;
    const auto caps = k.caps();
    out.reserve(caps.size());
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const auto& c = caps[i];
        const auto f = [](std::uint32_t v) { return static_cast<float>(v); };
        out.push_back({static_cast<int>(c.icon), c.text, f(c.drawn.x), f(c.drawn.y), f(c.drawn.width),
                       f(c.drawn.height), f(c.touch.x), f(c.touch.y), f(c.touch.width), f(c.touch.height), c.lit,
                       c.locked, flash && *flash == i});
    }
    return out;
}

float keyboard_top(const velmar_ui::keyboard::Keyboard& k) {
    const std::uint32_t rows = k.terminal_row ? 5 : 4;
    return static_cast<float>(k.height) - static_cast<float>(k.row_height * rows) - 40;
}

std::vector<MoveFolderView> move_folders(const Browser& b) {
    std::vector<MoveFolderView> out;
    if (b.sheet.kind != Sheet::Kind::Move) return out;
    for (const auto& target : b.sheet.tree) out.push_back({target.label, target.here});
    return out;
}

int stem_end(std::string_view name) {
    const auto dot = name.rfind('.');
    return static_cast<int>(dot == std::string_view::npos || dot == 0 ? name.size() : dot);
}

std::string sheet_name(const Browser& b) {
    switch (b.sheet.kind) {
        case Sheet::Kind::Delete:
            return "confirm";
        case Sheet::Kind::Move:
            return "move";
        case Sheet::Kind::Details:
            return "details";
        case Sheet::Kind::Rename:
        case Sheet::Kind::NewFolder:
            return "name";
        case Sheet::Kind::None:
            break;
    }
    return {};
}

}  // namespace velmar_files
