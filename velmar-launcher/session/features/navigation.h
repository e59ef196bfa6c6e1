// The page keys as the features read and move them: by the window's Page
// and Panel (window/pages.h, made from the tables' VELMAR_PAGE and
// VELMAR_PANEL rows), so a feature names no page by a bare text and a
// misspelt page does not build.
//
//     if (page_is(nav, ui::Page::Sync)) ...;
//     go_to(nav, ui::Page::Update);
//
// The keys themselves stay texts in Navigation: the window shows a key no
// row has as no page, and a feature that hands a key on (a way back) keeps
// it whole.
#pragma once

#include <string>

#include "modules/view.h"
#include "window/pages.h"

namespace velmar_launcher::features {

using modules::Navigation;

inline ui::Page page_of(const Navigation& nav) { return ui::page_named(nav.current_page); }
inline bool page_is(const Navigation& nav, ui::Page page) { return page_of(nav) == page; }
inline bool panel_is(const Navigation& nav, ui::Panel panel) { return ui::panel_named(nav.open_panel) == panel; }
inline void go_to(Navigation& nav, ui::Page page) { nav.current_page = std::string(ui::key(page)); }
// A page's key as a record keeps it (a way back, a notice's page).
inline std::string key_of(ui::Page page) { return std::string(ui::key(page)); }

// The Wi-Fi pages, which keep the network's checks quick while one shows.
inline bool on_wifi_page(const Navigation& nav) {
    const ui::Page p = page_of(nav);
    return p == ui::Page::Wifi || p == ui::Page::WifiJoin || p == ui::Page::WifiEdit || p == ui::Page::WifiLogin;
}

}  // namespace velmar_launcher::features
