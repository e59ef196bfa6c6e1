// UpdatePage: "Software update" (key "update"). Its interface: the offered
// build, the progress of a package job and the stock-updates switch; its
// main button raises `update_install` while the build is the installed one,
// else `update_apply` while it can be installed, else `update_check`.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Software update"

    property string update_add_label: "Add"
    property bool update_busy: false
    property bool update_can_install: false
    property bool update_already_installed: false
    property string update_detail: ""
    property string update_title: ""
    property var update_actions: []
    property string update_message: ""
    property string update_progress_text: ""
    property real update_progress: 0
    property string update_progress_label: ""
    property bool stock_updates_script_present: false
    property string stock_updates_note: ""
    property string stock_updates_state: ""
    property string update_current_version: ""
    property string update_version_note: ""

    signal open_add_apps()
    signal update_check()
    signal update_apply()
    signal update_install()
    signal stock_updates_toggled()
}
