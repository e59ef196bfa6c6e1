// UpdatePage: "Software update" (key "update"): the installed build, the
// offered one, the running package job's progress, the Add apps row and,
// where the stock system's update script exists, the switch that blocks
// its updates. Everything it shows is its owner's; every control raises a
// callback. Places (y while the stock-update section is offered / not):
//
//   header       not busy, or busy with anything but an installation
//   version      (64, 340), 1136 x 52: "Orvell " and the installed build,
//                grey, centred, not busy
//   heading      (64, 480), 1136 x 72: `update_progress_label`, "Noto Sans
//                Bold" 44, centred, cut without an ellipsis
//   status       (64, 620), 1136 x 56: `update_title`, or while busy the
//                last of `update_actions` (the title while there is none)
//   progress     (120, 750), 1024 x 120, busy or with a progress text: a
//                3-wide frame 40 high, its fill (1024 - 12) x progress
//                (full for a value that is no number), the text under it
//                ("Checking…" while it is empty)
//   message      (120, 840 / 950), 1024 x 170: `update_message`, or
//                `update_version_note` while it is empty, wrapped and cut
//   button       (432, 1040 / 1160), 400 x 96, not busy: "Install and
//                restart" (update_install) while a verified package waits,
//                else "Download update" (update_apply) while an offer is
//                known, else "Check for updates" (update_check)
//   detail       (64, 1168 / 1288), 1136 x 48, grey, centred, not busy
//   Add apps     (64, 1230 / 1400), not busy
//   stock row    (64, 1330) and its note (64, 1440), 1136 x 100, left
//                aligned, not busy and offered
//
// `update_already_installed` is true while a verified package is ready and
// is not the installed build; `update_can_install` while an online offer
// is known and nothing runs.
//
// Leaving the page stops a verification, a check or a download, so the
// header's back stays while they run; an installation cannot be stopped
// half way, so the header goes while it runs.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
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

    readonly property bool installing: page.update_busy && page.update_progress_label === "INSTALLING ORVELL"
    readonly property bool offered: page.stock_updates_script_present
    readonly property real fill_width: {
        const p = page.update_progress;
        if (isNaN(p) || p >= 1)
            return 1012;
        return p <= 0 ? 0 : 1012 * p;
    }
    readonly property string button_label: page.update_already_installed ? "Install and restart"
                                           : page.update_can_install ? "Download update" : "Check for updates"

    function press_button() {
        if (page.update_already_installed)
            page.update_install();
        else if (page.update_can_install)
            page.update_apply();
        else
            page.update_check();
    }

    header_shown: !page.installing

    Loader {
        active: !page.update_busy
        sourceComponent: Text {
            objectName: "UpdateVersion"
            x: 64; y: 340; width: 1136; height: 52
            text: "Orvell " + page.update_current_version
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.muted
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Text {
        objectName: "UpdateHeading"
        x: 64; y: 480; width: 1136; height: 72
        text: page.update_progress_label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 44)
        color: Style.ink
        horizontalAlignment: Text.AlignHCenter
        clip: true
        maximumLineCount: 1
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
    Loader {
        active: page.update_busy || page.update_progress_text !== ""
        sourceComponent: Item {
            objectName: "UpdateProgress"
            x: 120; y: 750; width: 1024; height: 120

            Frame {
                objectName: "UpdateBar"
                x: 0; y: 0; width: 1024; height: 40
                color: Style.ground
                frame_width: 3
                frame_color: Style.ink
            }
            Rectangle {
                objectName: "UpdateFill"
                x: 6; y: 6; width: page.fill_width; height: 28
                color: Style.ink
            }
            Text {
                objectName: "UpdateProgressText"
                x: 0; y: 54; width: 1024; height: 48
                text: page.update_progress_text !== "" ? page.update_progress_text : "Checking…"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                clip: true
                maximumLineCount: 1
            }
        }
    }
    Loader {
        active: !page.update_busy
        sourceComponent: Item {
            PillButton {
                objectName: "UpdateButton"
                x: 432; y: page.offered ? 1040 : 1160; width: 400; height: 96
                text: page.button_label
                onClicked: page.press_button()
            }
            Text {
                objectName: "UpdateDetail"
                x: 64; y: page.offered ? 1168 : 1288; width: 1136; height: 48
                text: page.update_detail
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 26)
                color: Style.muted
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            SettingsRow {
                objectName: "UpdateAddAppsRow"
                x: 64; y: page.offered ? 1230 : 1400
                title: "Add apps"
                large_value: true
                chevron: false
                onTapped: page.open_add_apps()
            }
        }
    }
    Loader {
        active: !page.update_busy && page.offered
        sourceComponent: Item {
            SettingsRow {
                objectName: "UpdateStockRow"
                x: 64; y: 1330
                title: "Block reMarkable OS updates"
                value: page.stock_updates_state
                large_value: true
                chevron: false
                onTapped: page.stock_updates_toggled()
            }
            Text {
                objectName: "UpdateStockNote"
                x: 64; y: 1440; width: 1136; height: 100
                text: page.stock_updates_note
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 26)
                color: Style.ink
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }
    }
}
