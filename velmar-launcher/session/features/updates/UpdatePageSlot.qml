// UpdatePageSlot: the root's slot 23 of 67 (InnerMainWindow places it),
// "UpdatePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "UpdatePage"
    active: slot.win.current_page === Pages.update
    // Back goes to the page it was opened from.
    // qmllint disable unqualified
    sourceComponent: Component {
        UpdatePage {
            update_busy: slot.win.update_busy
            update_can_install: slot.win.update_can_install
            update_already_installed: slot.win.update_already_installed
            update_detail: slot.win.update_detail
            update_title: slot.win.update_title
            update_actions: slot.win.update_actions
            update_message: slot.win.update_message
            update_progress_text: slot.win.update_progress_text
            update_progress: slot.win.update_progress
            update_progress_label: slot.win.update_progress_label
            stock_updates_script_present: slot.win.stock_updates_script_present
            stock_updates_note: slot.win.stock_updates_note
            stock_updates_state: slot.win.stock_updates_state
            update_current_version: slot.win.update_current_version
            update_version_note: slot.win.update_version_note
            onBack: slot.win.fn_show_page(slot.win.update_return_page)
            onOpen_add_apps: slot.win.raise.open_add_apps()
            onUpdate_check: slot.win.raise.update_check()
            onUpdate_apply: slot.win.raise.update_apply()
            onUpdate_install: slot.win.raise.update_install()
            onStock_updates_toggled: slot.win.raise.stock_updates_toggled()
        }
    }
    // qmllint enable unqualified
}
