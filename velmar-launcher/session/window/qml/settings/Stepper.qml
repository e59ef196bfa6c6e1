// Stepper: a settings row that offers a choice from a short list: the label
// at the left, the current choice at the right in a box that ends with a
// chevron, a rule under the row. A tap anywhere raises `clicked`; the page
// shows its choices and binds `open` while they show, which fills the box
// with ink and turns the chevron up. The row never changes `open` itself.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string label: ""
    property string value: ""
    property bool open: false
    property bool divider: true

    signal clicked()

    // The value's own width in the value font, at most 824; the box is the
    // value and a 48-wide end that holds the chevron, flush right.
    readonly property real value_space: isNaN(value_text.implicitWidth) ? 824 : Math.min(value_text.implicitWidth, 824)
    readonly property real box_width: value_space + 48
    readonly property real box_x: 1136 - box_width

    width: 1136
    height: 104

    Text {
        objectName: "StepperLabel"
        x: 0
        y: 8
        width: Math.max(0, row.box_x - 24)
        text: row.label
        textFormat: Text.PlainText
        font.family: "Noto Sans"
        font.pixelSize: 42
        color: Style.ink
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    Frame {
        objectName: "StepperBox"
        x: row.box_x
        y: 6
        width: row.box_width
        height: 62
        frame_width: 0
        color: row.open ? Style.ink : "transparent"
    }
    Text {
        id: value_text

        objectName: "StepperValue"
        x: row.box_x + 10
        y: 14
        width: row.value_space
        text: row.value
        textFormat: Text.PlainText
        font.family: "Noto Sans"
        font.pixelSize: 36
        color: row.open ? Style.ground : Style.ink
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    Loader {
        active: !row.open
        sourceComponent: IcChevronDown {
            objectName: "StepperChevronDown"
            x: 1108
            y: 22
            size: 28
            color: Style.ink
        }
    }
    Loader {
        active: row.open
        sourceComponent: IcChevronUp {
            objectName: "StepperChevronUp"
            x: 1108
            y: 22
            size: 28
            color: Style.ground
        }
    }
    Loader {
        active: row.divider
        sourceComponent: Frame {
            objectName: "StepperRule"
            x: 0
            y: 103
            width: 1136
            height: 1
            color: Style.rule
        }
    }
    TouchArea {
        objectName: "StepperTouch"
        x: 0
        y: 0
        width: 1136
        height: 104
        onClicked: row.clicked()
    }
}
