// The host of the navigation bar: an entry opens its page (closing any
// quick panel). The current entry follows the page: Home for "home" and
// "weather"; My Library for "library", "manage", and "get-books" reached
// from the library; My Apps for "apps", "terminal", and "device-notice"
// reached from the apps; Settings for every other page.
import QtQuick
import Velmar.Session

NavBar {
    id: host

    required property WindowModel win

    selected_key: {
        const page = host.win.current_page;
        if (page === "home" || page === "weather") return "home";
        if (page === "library" || page === "manage"
            || (page === "get-books" && host.win.get_books_return_page === "library"))
            return "library";
        if (page === "apps" || page === "terminal"
            || (page === "device-notice" && host.win.device_notice_return_page === "apps"))
            return "apps";
        return "settings";
    }

    onEntry_chosen: (key) => host.win.fn_open_page(key)
}
