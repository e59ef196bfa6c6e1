// SetupFooter: the first-run setup's two buttons along the foot of the
// window (1264 x 127 at y 1553), each 548 wide and 14 below the band's top:
// the skip button at x 64 (skip_label, skip_tapped) and the continue button
// at x 652 (continue_label, continue_tapped).
//
// Its interface, with the labels and the buttons' frames drawn so far.
pragma ComponentBehavior: Bound
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: footer

    property string skip_label: ""
    property string continue_label: ""

    signal skip_tapped()
    signal continue_tapped()

    x: 0
    y: 1553
    width: 1264
    height: 127

    Rectangle {
        x: 0; y: 0; width: 1264; height: 127
        color: Style.ground
    }
    Repeater {
        model: 2
        delegate: Rectangle {
            id: button
            required property int index
            readonly property bool skip: button.index === 0
            objectName: button.skip ? "FooterSkip" : "FooterContinue"
            x: button.skip ? 64 : 652
            y: 14
            width: 548
            height: 100
            radius: 50
            color: button.skip ? Style.ground : Style.ink
            border.width: 3
            border.color: Style.ink

            Text {
                x: 0; y: 0; width: 548; height: 100
                text: button.skip ? footer.skip_label : footer.continue_label
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: button.skip ? Style.ink : Style.ground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                x: 0; y: 0; width: 548; height: 100
                onClicked: button.skip ? footer.skip_tapped() : footer.continue_tapped()
            }
        }
    }
}
