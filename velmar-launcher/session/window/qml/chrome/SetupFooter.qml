// SetupFooter: the first-run setup's band along the foot of the window
// (full width x 127 at y 1553): a 2-pixel ink rule at its top and two 548 x 96
// buttons 14 below it, the skip button at x 64 (skip_label, skip_tapped)
// and the continue button at x 652 (continue_label, continue_tapped). Each
// tap raises its one signal, also on an empty label; the footer changes
// nothing itself.
//
// Other screens' names for its members: next_label (continue_label).
import QtQuick
import Velmar.Session

Item {
    id: footer

    property string skip_label: ""
    property string continue_label: ""
    property alias next_label: footer.continue_label

    signal skip_tapped()
    signal continue_tapped()

    x: 0
    y: 1553
    width: WindowSize.width
    height: 127

    Rectangle {
        objectName: "FooterGround"
        x: 0; y: 0; width: WindowSize.width; height: 127
        color: Style.ground
    }
    Rectangle {
        objectName: "FooterRule"
        x: 0; y: 0; width: WindowSize.width; height: 2
        color: Style.ink
    }
    PillButton {
        objectName: "FooterSkip"
        x: 64; y: 14; width: 548; height: 96
        text: footer.skip_label
        onClicked: footer.skip_tapped()
    }
    PillButton {
        objectName: "FooterContinue"
        x: 652; y: 14; width: 548; height: 96
        text: footer.continue_label
        onClicked: footer.continue_tapped()
    }
}
