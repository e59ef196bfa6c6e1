// ModeTabs: "Edit" | "Read" while a note is open, right-aligned 64 px from
// the window's edge at y 143: the labels in "Noto Sans" 32 (wE and wR wide,
// 44 apart), a 6 px underline 64 below the strip's top under "Edit" in the
// editor and under "Read" otherwise, and two tap areas reaching 13 px past
// each label and from 20 above to 44 below the labels (18 px apart).
import QtQuick
import Velmar.Ui

Item {
    id: t
    property string view: "read"
    property string edit_text: "Edit"
    property string read_text: "Read"
    property real edit_label_width: 0
    property real read_label_width: 0
    property real window_width: Look.window_width
    readonly property bool editing: t.view === "edit"
    signal edit_tapped()
    signal read_tapped()

    x: (t.window_width - 64) - t.width
    y: 143
    width: t.edit_label_width + 44 + t.read_label_width
    height: 56

    Text {
        objectName: "EditTab"
        x: 0; y: 0; width: t.edit_label_width; height: 56
        text: t.edit_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: Look.ink
        wrapMode: Text.NoWrap
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "ReadTab"
        x: t.edit_label_width + 44; y: 0; width: t.read_label_width; height: 56
        text: t.read_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: Look.ink
        wrapMode: Text.NoWrap
        verticalAlignment: Text.AlignVCenter
    }
    Rectangle {
        objectName: "TabUnderline"
        x: t.editing ? 0 : t.edit_label_width + 44; y: 64
        width: t.editing ? t.edit_label_width : t.read_label_width; height: 6
        color: Look.ink
    }
    TouchArea {
        objectName: "EditTabArea"
        x: -13; y: -20; width: t.edit_label_width + 26; height: 120
        onClicked: t.edit_tapped()
    }
    TouchArea {
        objectName: "ReadTabArea"
        x: t.edit_label_width + 31; y: -20; width: t.read_label_width + 26; height: 120
        onClicked: t.read_tapped()
    }
}
