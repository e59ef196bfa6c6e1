// The host of "update": UpdatePage bound to the window. Back goes to the
// settings; every control reaches the window's callback of the same name.
import QtQuick
import Velmar.Session

UpdatePage {
    id: host

    required property WindowModel win

    update_add_label: host.win.update_add_label
    update_busy: host.win.update_busy
    update_can_install: host.win.update_can_install
    update_already_installed: host.win.update_already_installed
    update_detail: host.win.update_detail
    update_title: host.win.update_title
    update_actions: host.win.update_actions
    update_message: host.win.update_message
    update_progress_text: host.win.update_progress_text
    update_progress: host.win.update_progress
    update_progress_label: host.win.update_progress_label
    stock_updates_script_present: host.win.stock_updates_script_present
    stock_updates_note: host.win.stock_updates_note
    stock_updates_state: host.win.stock_updates_state
    update_current_version: host.win.update_current_version
    update_version_note: host.win.update_version_note

    onBack: host.win.current_page = "settings"
    onOpen_add_apps: host.win.raise.open_add_apps()
    onUpdate_check: host.win.raise.update_check()
    onUpdate_apply: host.win.raise.update_apply()
    onUpdate_install: host.win.raise.update_install()
    onStock_updates_toggled: host.win.raise.stock_updates_toggled()
}
