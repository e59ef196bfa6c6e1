// DeveloperAccessPage: "Developer access (SSH)" (key "developer"): whether
// the SSH service listens, where to reach the device, the key imported
// through this page, and the rows that import, remove, refresh and explain.
// Every action is one word through `developer_action`; the session does
// the work on the key files and answers through the page's inputs.
//
// Both ways of changing who may log in take two taps. Removal is armed on
// the page (`confirming_removal`, false on every visit): the first tap only
// changes three texts, the second sends "remove". Import is armed by the
// session: "import" only reads the card's key and shows its fingerprint
// (`ssh_import_fingerprint`), and the import row then sends
// "confirm-import", so a key planted on the card never gets in on one tap.
//
//   "Connection"            (64, 318)   heading
//   "SSH service"           (64, 390)   row, information only
//   the address lines       (64, 510)   wrapped, grows down
//   "Your Public Key"       (64, 650)   heading
//   the key line            (64, 735)   one line, as wide as its text
//   "Import public key"     (64, 806)   row
//   the removal row         (64, 910)   while a key is imported
//   "Refresh status"        (64, 1014)  row ("Cancel removal" / "Cancel import")
//   "Set up SSH on ..."     (64, 1118)  row, opens the notice page
//   the message             (64, 1260)  wrapped
// The conditional and repeated parts reach the page's members by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Developer access (SSH)"

    property string ssh_address: ""
    property bool ssh_key_present: false
    property string ssh_key_text: ""
    property string ssh_message: ""
    property string ssh_status: ""
    // The fingerprint of the card's key the session waits to have
    // confirmed; empty while no import waits.
    property string ssh_import_fingerprint: ""

    property bool confirming_removal: false
    readonly property bool import_waiting: page.ssh_import_fingerprint !== ""

    signal developer_help()
    signal developer_action(string action)

    SectionHeading {
        objectName: "DeveloperConnectionHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Connection"
    }
    SettingsRow {
        objectName: "DeveloperServiceRow"
        x: 64; y: 390; width: 1136; height: 104
        title: "SSH service"
        value: page.ssh_status
        chevron: false
    }
    Text {
        objectName: "DeveloperAddress"
        x: 64; y: 510; width: 1136
        height: Math.max(implicitHeight, 0)
        text: page.ssh_address
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        wrapMode: Text.WordWrap
    }
    SectionHeading {
        objectName: "DeveloperKeyHeading"
        x: 64; y: 650; width: 1136; height: 50
        text: "Your Public Key"
    }
    Text {
        objectName: "DeveloperKeyLine"
        x: 64; y: 735
        width: implicitWidth
        height: implicitHeight
        text: page.ssh_key_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        wrapMode: Text.NoWrap
    }
    SettingsRow {
        objectName: "DeveloperImportRow"
        x: 64; y: 806; width: 1136; height: 104
        title: page.import_waiting ? "Confirm import of this key" : "Import public key"
        value: "ssh-key.pub"
        chevron: false
        onTapped: {
            // The word is read before the flag clears: a waiting import is
            // confirmed only from the row that says so.
            const word = page.import_waiting ? "confirm-import" : "import";
            page.confirming_removal = false;
            page.developer_action(word);
        }
    }
    Loader {
        active: page.ssh_key_present
        sourceComponent: SettingsRow {
            objectName: "KeyRemovalRow"
            x: 64; y: 910; width: 1136; height: 104
            title: page.confirming_removal ? "Confirm removal of imported key" : "Remove imported key"
            onTapped: {
                if (page.confirming_removal) {
                    page.developer_action("remove");
                    page.confirming_removal = false;
                } else {
                    page.confirming_removal = true;
                }
            }
        }
    }
    SettingsRow {
        objectName: "DeveloperRefreshRow"
        x: 64; y: 1014; width: 1136; height: 104
        title: page.confirming_removal ? "Cancel removal"
                                       : page.import_waiting ? "Cancel import" : "Refresh status"
        chevron: false
        onTapped: {
            page.confirming_removal = false;
            page.developer_action("refresh");
        }
    }
    SettingsRow {
        objectName: "DeveloperSetupRow"
        x: 64; y: 1118; width: 1136; height: 104
        title: "Set up SSH on your computer"
        onTapped: page.developer_help()
    }
    Text {
        objectName: "DeveloperMessage"
        x: 64; y: 1260; width: 1136
        height: Math.max(implicitHeight, 0)
        text: page.confirming_removal
              ? "This revokes new logins with the imported key. Existing SSH sessions may remain open. Tap Confirm removal or Cancel removal."
              : page.ssh_message
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        wrapMode: Text.WordWrap
    }
}
