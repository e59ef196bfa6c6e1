// CloudFolderPage: "Cloud folder" ("cloud"): the rclone account and folder
// the books sync with, the automatic-sync switch, the sync, import and
// notes-upload actions and three blocks of notes. The page keeps nothing:
// its values are its owner's, every tap is one word through `action`
// ("account", "folder", "on" or "off", "sync" or "stop", "import", "notes").
//
// The switch row follows `auto_sync`, its owner's: a tap sends the state the
// user wants ("on" or "off"), and the row shows the owner's answer (a
// switch the session would not turn on stays off).
//
// Every block has a fixed place: a long status grows its block down over
// the notes under it (from y 1340); the page does not scroll.
//
//   "Account"              (64, 310), 1136 x 104, SettingsRow
//   "Cloud folder"         (64, 414), 1136 x 104, SettingsRow
//   "Sync when on Wi-Fi"   (64, 540), 1136 x 104, OptionRow
//   the mirror notes       (64, 680), three paragraphs
//   "Sync now"/"Stop sync" (64, 925), 480 x 96, PillButton
//   "Import accounts"      (686, 925), 500 x 96, PillButton
//   "Upload exported notes" (64, 1040), 1136 x 104, SettingsRow
//   the status             (64, 1170), one paragraph
//   the account notes      (64, 1340), three paragraphs, `hint` the middle
import QtQuick
import Velmar.Session

PageFrame {
    id: page

    title: "Cloud folder"

    property string account: ""
    property bool syncing: false
    property string folder: ""
    property string hint: ""
    property string status: ""
    property bool auto_sync: false

    signal action(string key)

    SettingsRow {
        objectName: "CloudAccountRow"
        x: 64; y: 310; width: 1136; height: 104
        title: "Account"
        value: page.account
        onTapped: page.action("account")
    }
    SettingsRow {
        objectName: "CloudFolderRow"
        x: 64; y: 414; width: 1136; height: 104
        title: "Cloud folder"
        value: page.folder
        onTapped: page.action("folder")
    }
    OptionRow {
        id: auto_row

        objectName: "CloudAutoSyncRow"
        x: 64; y: 540; width: 1136; height: 104
        label: "Sync when on Wi-Fi"
        follows: true
        checked: page.auto_sync
        onAsked: (on) => page.action(on ? "on" : "off")
    }
    NoteText {
        objectName: "CloudMirrorNote"
        x: 64; y: 680; width: 1136
        paragraphs: ["Books are mirrored into their own Cloud folder in My Library.",
                     "Removing a cloud book also removes its downloaded copy.",
                     "Other library books stay untouched."]
    }
    PillButton {
        objectName: "CloudSyncButton"
        x: 64; y: 925; width: 480; height: 96
        text: page.syncing ? "Stop sync" : "Sync now"
        // The word is read at the tap, so it always matches the label shown.
        onClicked: page.action(page.syncing ? "stop" : "sync")
    }
    PillButton {
        objectName: "CloudImportButton"
        x: 686; y: 925; width: 500; height: 96
        text: "Import accounts"
        onClicked: page.action("import")
    }
    SettingsRow {
        objectName: "CloudNotesRow"
        x: 64; y: 1040; width: 1136; height: 104
        title: "Upload exported notes"
        onTapped: page.action("notes")
    }
    NoteText {
        objectName: "CloudStatusNote"
        x: 64; y: 1170; width: 1136
        paragraphs: [page.status]
    }
    NoteText {
        objectName: "CloudHintNote"
        x: 64; y: 1340; width: 1136
        paragraphs: ["On your computer, connect an account with rclone config.",
                     page.hint,
                     "Tap Account to switch between imported accounts."]
    }
}
