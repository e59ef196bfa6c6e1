// DropdownButton: the caption button of a list page's ordering or filter
// ("Sort: Name"): `label`, ": " and `value` in serif italic, then a chevron;
// drawn pressed in (ink filled, ground caption, chevron up) while `open`,
// which the page binds to whether this button's menu shows. The button only
// reports a tap (`clicked`); it opens nothing and never changes its inputs.
//
// Its width follows the caption's natural width w: 25 + w + 27 + 19 + 26,
// that is w + 97; it is 124 high. The caption stands at (25, 39), the
// chevron (40) at (w + 43, 43).
//
// Where a page names the caption's word the button's `text`, it is `label`
// here.
// The repeated and conditional parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: button

    property string label: ""
    property string value: ""
    property bool open: false

    // The caption's natural width, measured on its own face.
    readonly property real caption_width: caption.implicitWidth

    signal clicked()

    width: caption_width + 97
    height: 124
    color: open ? Style.ink : "transparent"

    Text {
        id: caption

        objectName: "DropdownCaption"
        x: 25
        y: 39
        width: button.caption_width
        height: 52
        text: button.label + ": " + button.value
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
        color: button.open ? Style.ground : Style.ink
        wrapMode: Text.NoWrap
    }
    Loader {
        active: !button.open
        sourceComponent: IcChevronDown {
            objectName: "DropdownChevronDown"
            x: button.caption_width + 43
            y: 43
            size: 40
            color: Style.ink
        }
    }
    Loader {
        active: button.open
        sourceComponent: IcChevronUp {
            objectName: "DropdownChevronUp"
            x: button.caption_width + 43
            y: 43
            size: 40
            color: Style.ground
        }
    }
    TouchArea {
        objectName: "DropdownTap"
        width: button.width
        height: 124
        onClicked: button.clicked()
    }
}
