// SettingsRowParts: the three optional parts of a settings row, drawn over
// the row's title and value and under its touch area. Every settings row
// holds one of these: the rows of the settings pages (SettingsRow) switch
// the parts from their own members, the entries of the settings index
// (SettingsIndexRow) fix them to "rule only".
//
//   subtitle  a grey second line under the value, Noto Sans 27, ending where
//             the value ends (x 1136, or 1090 beside the chevron), at most
//             872 wide (826 beside the chevron), cut with an ellipsis; it
//             exists while the text is not empty
//   chevron   the 46-unit right chevron at (1098, 21), grey; its box runs
//             8 past the row's right edge, which clips nothing
//   rule      the 1-pixel rule along the row's last pixel line, 1136 wide,
//             at `rule_y` (103 in a row 104 high)
//
// The parts take no touches and keep nothing: each is made when its switch
// turns on and dropped when it turns off. Colours follow the theme without
// making anything again.
// The conditional parts reach the component's members by id across their
// own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: parts

    property string subtitle: ""
    property bool chevron: true
    property bool rule: true
    property real rule_y: 103

    // Beside the chevron the second line keeps 46 clear of the right edge.
    readonly property real subtitle_limit: chevron ? 826 : 872
    readonly property real subtitle_end: chevron ? 1090 : 1136

    x: 0
    y: 0

    Loader {
        active: parts.subtitle !== ""
        sourceComponent: Text {
            objectName: "RowSubtitle"
            readonly property real natural: isNaN(implicitWidth) ? parts.subtitle_limit : implicitWidth
            width: Math.min(natural, parts.subtitle_limit)
            x: parts.subtitle_end - width
            y: 56
            text: parts.subtitle
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.secondary
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignTop
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Loader {
        active: parts.chevron
        sourceComponent: IcChevronRight {
            objectName: "RowChevron"
            x: 1098
            y: 21
            size: 46
            color: Style.secondary
        }
    }
    Loader {
        active: parts.rule
        sourceComponent: Frame {
            objectName: "RowRule"
            x: 0
            y: parts.rule_y
            width: 1136
            height: 1
            color: Style.rule
        }
    }
}
