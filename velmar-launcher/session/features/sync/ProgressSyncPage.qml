// ProgressSyncPage: "Reading progress sync" (key "sync"): the sync account
// (server, user name, password), register and log in or out, the sharing
// switch and two optional lines. Every text is the session's; every tap
// goes back to it, the field rows with their word ("server", "username",
// "password"). The password row shows the session's substitute text: the
// password itself never reaches the page.
//
// The switch follows `sync_enabled`, its owner's: a tap raises
// sync_toggled (the user wants the other state) and the switch shows the
// owner's answer (a refusal leaves it as it was).
//
//   "Account"               (64, 318)   heading
//   "Server:"               (64, 390)   row
//   "User name:"            (64, 494)   row
//   "Password:"             (64, 598)   row, no rule
//   "This Server"           (64, 726)   heading
//   register row            (64, 798)   large value
//   log-in row              (64, 902)   large value, no rule
//   "Sharing"               (64, 1030)  heading
//   "Share reading progress:" (64, 1102) switch, no rule
//   the last sync           (64, 1236)  one line, while not empty
//   the status              (64, 1310)  wrapped, while not empty
// The conditional and repeated parts reach the page's members by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Reading progress sync"

    property bool sync_enabled: false
    property string sync_last_text: ""
    property string sync_login_caption: ""
    property string sync_login_label: ""
    property string sync_status: ""
    property string sync_password_mask: ""
    property string sync_register_caption: ""
    property string sync_register_label: ""
    property string sync_server: ""
    property string sync_user: ""

    signal sync_field_tapped(string field)
    signal sync_log_in_out()
    signal sync_register()
    signal sync_toggled()

    SectionHeading {
        objectName: "SyncAccountHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Account"
    }
    SettingsRow {
        objectName: "SyncServerRow"
        x: 64; y: 390; width: 1136; height: 104
        title: "Server:"
        value: page.sync_server
        chevron: false
        onTapped: page.sync_field_tapped("server")
    }
    SettingsRow {
        objectName: "SyncUserRow"
        x: 64; y: 494; width: 1136; height: 104
        title: "User name:"
        value: page.sync_user
        chevron: false
        onTapped: page.sync_field_tapped("username")
    }
    SettingsRow {
        objectName: "SyncPasswordRow"
        x: 64; y: 598; width: 1136; height: 104
        title: "Password:"
        value: page.sync_password_mask
        chevron: false
        rule: false
        onTapped: page.sync_field_tapped("password")
    }
    SectionHeading {
        objectName: "SyncServerHeading"
        x: 64; y: 726; width: 1136; height: 50
        text: "This Server"
    }
    SettingsRow {
        objectName: "SyncRegisterRow"
        x: 64; y: 798; width: 1136; height: 104
        title: page.sync_register_caption
        value: page.sync_register_label
        large_value: true
        chevron: false
        onTapped: page.sync_register()
    }
    SettingsRow {
        objectName: "SyncLoginRow"
        x: 64; y: 902; width: 1136; height: 104
        title: page.sync_login_caption
        value: page.sync_login_label
        large_value: true
        chevron: false
        rule: false
        onTapped: page.sync_log_in_out()
    }
    SectionHeading {
        objectName: "SyncSharingHeading"
        x: 64; y: 1030; width: 1136; height: 50
        text: "Sharing"
    }
    OptionRow {
        id: share_row

        objectName: "SyncShareRow"
        x: 64; y: 1102; width: 1136; height: 104
        label: "Share reading progress:"
        rule: false
        follows: true
        checked: page.sync_enabled
        onAsked: page.sync_toggled()
    }
    Loader {
        active: page.sync_last_text !== ""
        sourceComponent: Text {
            objectName: "SyncLastLine"
            x: 64; y: 1236; width: 1136
            height: implicitHeight
            text: page.sync_last_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Loader {
        active: page.sync_status !== ""
        sourceComponent: Text {
            objectName: "SyncStatusLine"
            x: 64; y: 1310; width: 1136
            height: implicitHeight
            text: page.sync_status
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            // The server's message, however long its words, stays in the
            // eight lines above the page's foot.
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
        }
    }
}
