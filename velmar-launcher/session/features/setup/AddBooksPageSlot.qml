// AddBooksPageSlot: the root's slot 14 of 67 (InnerMainWindow places it),
// "AddBooksPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "AddBooksPage"
    active: slot.win.current_page === Pages.add_books
    sourceComponent: Component { AddBooksStep {} }
}
