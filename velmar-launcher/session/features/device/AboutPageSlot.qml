// AboutPageSlot: the root's slot 38 of 67 (InnerMainWindow places it),
// "AboutPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "AboutPage"
    active: slot.win.current_page === Pages.about
    // qmllint disable unqualified
    sourceComponent: Component {
        AboutPage {
            product_name: slot.win.product_name
            onBack: slot.win.fn_show_page(Pages.settings)
        }
    }
    // qmllint enable unqualified
}
