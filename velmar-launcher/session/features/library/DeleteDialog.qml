// DeleteDialog: asks before a file or folder is removed for good: a panel
// over the window naming the item, the warning that nothing can bring it
// back, and "Delete" and "Keep". It decides nothing: `confirmed` and `kept`
// go to its owner, which closes it. The page stays visible around the
// panel, but every tap lands on the dialog: on a button, on the panel
// (nothing happens) or outside it (the same as "Keep").
//
// The same sheet serves the library, the file manager and the notes: `name`
// (item_name) is the line under the title, `is_folder` picks "Delete this
// folder?" over "Delete this file?"; keep and confirm are the other
// callbacks' names.
//
//   panel     (192, 560), 880 x 520: paper, 3-pixel ink border, radius 12
//   title     (40, 48), 800 wide, as tall as its line: "Noto Sans Bold" 48,
//             one line, elided
//   name      (40, 132), 800 x 108: "Noto Sans" 40, wrapped at word
//             boundaries (anywhere in a name without blanks), two lines of
//             54, elided where a third would begin
//   warning   (40, 260), 800 wide, as tall as its lines: "Noto Sans" 27,
//             the muted grey (110, 145 in dark mode), wrapped
//   Delete    (40, 340), 380 x 120: ink, radius 8, "Delete" in paper
//   Keep      (460, 340), 380 x 120: paper, 3-pixel ink border, radius 8
// The title and the warning grow with their text; nothing else moves.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: dialog

    property bool is_folder: false
    property string name: ""
    property alias item_name: dialog.name
    readonly property string title: dialog.is_folder ? "Delete this folder?" : "Delete this file?"

    signal kept()
    signal confirmed()
    signal keep()
    signal confirm()
    function tap_keep() {
        dialog.kept();
        dialog.keep();
    }
    function tap_confirm() {
        dialog.confirmed();
        dialog.confirm();
    }

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "DeleteOutside"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: dialog.tap_keep()
    }
    Frame {
        objectName: "DeletePanel"
        x: 192; y: 560; width: 880; height: 520
        color: Style.paper
        frame_width: 3
        frame_color: Style.ink
        radius: 12

        // Taps on the panel stop here.
        TouchArea {
            objectName: "DeletePanelArea"
            x: 0; y: 0; width: 880; height: 520
        }
        Text {
            objectName: "DeleteTitle"
            x: 40; y: 48; width: 800; height: implicitHeight
            text: dialog.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "DeleteName"
            x: 40; y: 132; width: 800; height: 108
            // A file name is outside data: never read as markup.
            text: dialog.name
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Style.ink
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            // The face's own line (54.5 at 40) would leave room for one
            // line in the 108; two are meant to fit.
            lineHeightMode: Text.FixedHeight
            lineHeight: 54
            elide: Text.ElideRight
            maximumLineCount: 2
        }
        Text {
            objectName: "DeleteWarning"
            x: 40; y: 260; width: 800; height: implicitHeight
            text: "There is no undo and no trash on this device."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.muted
            wrapMode: Text.WordWrap
        }
        Rectangle {
            objectName: "DeleteButton"
            x: 40; y: 340; width: 380; height: 120
            color: Style.ink
            radius: 8

            Text {
                objectName: "DeleteLabel"
                x: 0; y: 0; width: 380; height: 120
                text: "Delete"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.paper
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "DeleteArea"
                x: 0; y: 0; width: 380; height: 120
                onClicked: dialog.tap_confirm()
            }
        }
        Frame {
            objectName: "KeepButton"
            x: 460; y: 340; width: 380; height: 120
            color: Style.paper
            frame_width: 3
            frame_color: Style.ink
            radius: 8

            Text {
                objectName: "KeepLabel"
                x: 0; y: 0; width: 380; height: 120
                text: "Keep"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TouchArea {
                objectName: "KeepArea"
                x: 0; y: 0; width: 380; height: 120
                onClicked: dialog.tap_keep()
            }
        }
    }
}
