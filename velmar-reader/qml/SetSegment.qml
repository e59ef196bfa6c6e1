// SetSegment: the two-way choice "Default" | "Inverted" of the page buttons'
// direction. It shows `selected` and reports a tap through `chosen`; the
// highlight moves only when its owner publishes a new `selected`.
//
// The design width is 984, split 497 + 487 (not two halves); every
// horizontal measure scales with `width`, the height stays 90.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: seg

    property int selected: 0
    signal chosen(int index)

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property real left_width: seg.width * 497 / 984
    readonly property real right_width: seg.width * 487 / 984

    width: 984
    height: 90

    Rectangle {
        objectName: "SetSegmentFrame"
        x: 0
        y: 0
        width: seg.width
        height: 90
        color: seg.paper
        border.width: 5
        border.color: seg.ink
    }
    // Over the frame, so it covers the border where they meet. Any value
    // but 0 puts it under the right segment.
    Rectangle {
        objectName: "SetSegmentHighlight"
        x: seg.selected === 0 ? 0 : seg.left_width
        y: 0
        width: seg.selected === 0 ? seg.left_width : seg.right_width
        height: 90
        color: seg.ink
    }
    Text {
        objectName: "SetSegmentDefault"
        x: 0
        y: (90 - height) / 2
        width: seg.left_width
        text: "Default"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 34)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: seg.selected === 0 ? seg.paper : seg.ink
    }
    Text {
        objectName: "SetSegmentInverted"
        x: seg.left_width
        y: (90 - height) / 2
        width: seg.right_width
        text: "Inverted"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 34)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: seg.selected === 1 ? seg.paper : seg.ink
    }
    TouchArea {
        x: 0
        y: 0
        width: seg.left_width
        height: 90
        onClicked: seg.chosen(0)
    }
    TouchArea {
        x: seg.left_width
        y: 0
        width: seg.right_width
        height: 90
        onClicked: seg.chosen(1)
    }
}
