// MessageDialog: a message and "OK" over everything, while
// `message_dialog_open` holds. "OK" closes it (and tells the session);
// every other tap lands on the dialog and does nothing, so nothing under it
// is reached by accident.
//
//   panel  (192, 560), 880 x 440: paper, 3-pixel ink border, radius 12
//   text   (40, 48), 800 x 220: "Noto Sans" 36, ink, wrapped, cut with an
//          ellipsis after its last whole line
//   OK     (460, 288), 380 x 120: ink, radius 8, "OK" in paper
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: dialog

    required property WindowModel win

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "MessageDialogOutside"
        x: 0; y: 0; width: WindowSize.width; height: 1680
    }
    Frame {
        objectName: "MessageDialogPanel"
        x: 192; y: 560; width: 880; height: 440
        color: Style.paper
        frame_width: 3
        frame_color: Style.ink
        radius: 12

        Text {
            objectName: "MessageDialogText"
            x: 40; y: 48; width: 800; height: 220
            text: dialog.win.message_dialog_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            color: Style.ink
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "MessageDialogOk"
            x: 460; y: 288; width: 380; height: 120
            color: Style.ink
            radius: 8

            Text {
                x: 0; y: 0; width: 380; height: 120
                text: "OK"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.paper
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            TouchArea {
                x: 0; y: 0; width: 380; height: 120
                onClicked: {
                    dialog.win.message_dialog_open = false;
                    dialog.win.raise.message_dialog_accepted();
                }
            }
        }
    }
}
