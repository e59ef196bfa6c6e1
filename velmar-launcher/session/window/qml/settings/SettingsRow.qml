// SettingsRow: the general row of the session's settings pages, laid out for
// a box 1136 x 104: a title at the left (Noto Sans 42 at y 8), a value at
// the right end of the title line (36 at y 14, or 42 at y 8 level with the
// title while `large_value`), its optional parts (SettingsRowParts: a grey
// subtitle under the value, a chevron at the right end, a rule along the
// bottom) and a touch area over the whole row that raises `tapped` once per
// tap. The page places it, sets its texts and switches and answers `tapped`;
// the row changes none of its own members.
//
// The value is as wide as its text, at most 872 (826 while the chevron
// shows), and ends at x 1136 (1090 with the chevron); the title ends 24
// before the value and is cut with an ellipsis. With nothing set the title
// may be 1066 wide; without the chevron and with no value, 1112.
//
// Other names. Some pages were designed with other names for these members:
// `detail` is `subtitle`, `show_chevron` is `chevron` (and `hide_chevron`
// true is `chevron` false), `show_divider` is `rule`, `clicked` is
// `tapped`. Those pages set this row's names.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string title: ""
    property string value: ""
    property string subtitle: ""
    property bool large_value: false
    property bool chevron: true
    property bool rule: true

    signal tapped()

    readonly property real value_limit: chevron ? 826 : 872
    // A width the text cannot report counts as the limit.
    readonly property real value_width: isNaN(value_text.implicitWidth)
                                        ? value_limit : Math.min(value_text.implicitWidth, value_limit)
    readonly property real value_x: 1136 - value_width - (chevron ? 46 : 0)
    readonly property real title_width: {
        const w = value_x - 24;
        return isNaN(w) ? 0 : Math.max(0, w);
    }

    width: 1136
    height: 104

    Text {
        objectName: "RowTitle"
        x: 0
        y: 8
        width: row.title_width
        text: row.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        id: value_text

        objectName: "RowValue"
        x: row.value_x
        y: row.large_value ? 8 : 14
        width: row.value_width
        text: row.value
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", row.large_value ? 42 : 36)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    SettingsRowParts {
        subtitle: row.subtitle
        chevron: row.chevron
        rule: row.rule
        rule_y: 103
    }
    TouchArea {
        objectName: "RowTouch"
        x: 0
        y: 0
        width: 1136
        height: 104
        onClicked: row.tapped()
    }
}
