// LanguagePageSlot: the root's slot 39 of 67 (InnerMainWindow places it),
// "LanguagePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "LanguagePage"
    active: slot.win.current_page === Pages.language
    // qmllint disable unqualified
    sourceComponent: Component {
        // Back selects "settings", which during the first-run setup
        // steps the setup back instead.
        LanguagePage {
            onBack: slot.win.fn_select_page(Pages.settings)
        }
    }
    // qmllint enable unqualified
}
