// AppPackageRow: one app package on the Add apps page, 1079 x 190: its
// name, and at the right of the same line its action word ("Verify",
// "Install", "Installed", "Working"), at most 539.5 wide so the name keeps
// the rest less a gap of 24; the version and build line; the description;
// a rule along the foot. A tap anywhere raises `tapped`.
//
// Other names: `summary` (the second line) is `version_line`, `detail`
// (the third) is `description`.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    required property string action
    required property string name
    required property string version_line
    required property string description

    signal tapped()

    readonly property real action_width: isNaN(action_text.implicitWidth) ? 539.5
                                                                          : Math.min(action_text.implicitWidth, 539.5)

    width: 1079
    height: 190

    Text {
        objectName: "PackageName"
        x: 0; y: 8; width: 1079 - row.action_width - 24; height: 52
        text: row.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        id: action_text

        objectName: "PackageAction"
        x: 1079 - row.action_width; y: 8; width: row.action_width; height: 52
        text: row.action
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "PackageVersion"
        x: 0; y: 66; width: 1079; height: 40
        text: row.version_line
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.secondary
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "PackageDescription"
        x: 0; y: 110; width: 1079; height: 68
        text: row.description
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Style.muted
        wrapMode: Text.WordWrap
        clip: true
    }
    Frame {
        objectName: "PackageRule"
        x: 0; y: 189; width: 1079; height: 1
        color: Style.rule
    }
    TouchArea {
        objectName: "PackageTouch"
        x: 0; y: 0; width: 1079; height: 190
        onClicked: row.tapped()
    }
}
