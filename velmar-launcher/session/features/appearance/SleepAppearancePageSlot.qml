// SleepAppearancePageSlot: the root's slot 27 of 67 (InnerMainWindow places it),
// "SleepAppearancePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "SleepAppearancePage"
    active: slot.win.current_page === Pages.sleep_appearance
    // The switches are the page's from a tap until the preferences
    // write them again.
    // qmllint disable unqualified
    sourceComponent: Component {
        SleepAppearancePage {
            id: sleep_page

            sleep_folder: slot.win.sleep_folder
            Binding { target: sleep_page; property: "covers_full_screen"; value: slot.win.covers_full_screen }
            Binding { target: sleep_page; property: "sleep_without_text"; value: slot.win.sleep_without_text }
            Binding { target: sleep_page; property: "sleep_images"; value: slot.win.sleep_images }
            onBack: slot.win.fn_show_page(Pages.appearance)
            onCovers_full_screen_toggled: (on) => slot.win.raise.covers_full_screen_toggled(on)
            onSleep_without_text_toggled: (on) => slot.win.raise.sleep_without_text_toggled(on)
            onSleep_screen_chosen: (images) => slot.win.raise.sleep_images_toggled(images)
        }
    }
    // qmllint enable unqualified
}
