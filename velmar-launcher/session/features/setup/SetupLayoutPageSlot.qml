// SetupLayoutPageSlot: the root's slot 13 of 67 (InnerMainWindow places it),
// "SetupLayoutPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "SetupLayoutPage"
    active: slot.win.current_page === Pages.setup_layout
    // A row's label reaches the appearance's home_layout_chosen.
    // qmllint disable unqualified
    sourceComponent: Component {
        HomeLayoutStep {
            choices: slot.win.home_layout_choices
            chosen_index: slot.win.home_layout_index
            onChosen: (label) => slot.win.raise.home_layout_chosen(label)
        }
    }
    // qmllint enable unqualified
}
