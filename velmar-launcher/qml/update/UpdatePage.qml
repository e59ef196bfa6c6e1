// UpdatePage: "Software update" (key "update"). Its interface: the offered
// build, the progress of a package job and the stock-updates switch; its
// main button raises `update_install` while the build is the installed one,
// else `update_apply` while it can be installed, else `update_check`.
//
// Its frame is drawn so far, the rest comes with the update page:
//   heading   (64, 480), 1136 x 72: `update_progress_label`, "Noto Sans
//             Bold" 44, centred
//   status    (64, 620), 1136 x 56: `update_title`, or while busy the last
//             of `update_actions` (the title while there is none), "Noto
//             Sans" 30, centred, one line cut with an ellipsis
//   message   (120, 840 while the stock-updates switch is offered, else
//             950), 1024 x 170: `update_message`, or `update_version_note`
//             while it is empty, "Noto Sans" 30, centred, wrapped and cut
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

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
    property string update_progress_label: "UPDATE ORVELL"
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

    Text {
        objectName: "UpdateHeading"
        x: 64; y: 480; width: 1136; height: 72
        text: page.update_progress_label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 44)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "UpdateStatus"
        x: 64; y: 620; width: 1136; height: 56
        text: page.update_busy && page.update_actions.length > 0
              ? page.update_actions[page.update_actions.length - 1] : page.update_title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "UpdateMessage"
        x: 120; y: page.stock_updates_script_present ? 840 : 950; width: 1024; height: 170
        text: page.update_message !== "" ? page.update_message : page.update_version_note
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
    }
}
