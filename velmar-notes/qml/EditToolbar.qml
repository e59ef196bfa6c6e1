// EditToolbar: the editor's band of six buttons (Undo, Redo, Copy, Paste,
// Select all, Hide keys or Show keys), 88 high at x 64 and W - 128 wide,
// its bottom on the keyboard's top (the window's bottom while the keys are
// hidden). A tap reports the button's position.
import QtQuick
import Velmar.Ui

Rectangle {
    id: band

    property real window_width: Look.window_width
    property real keyboard_top: 920
    property bool keys_shown: true
    signal command(int position)

    readonly property real cell: (band.window_width - 128) / 6

    x: 64
    y: band.keyboard_top - 88
    width: band.window_width - 128
    height: 88
    color: Look.paper

    Repeater {
        model: ["Undo", "Redo", "Copy", "Paste", "Select all", band.keys_shown ? "Hide keys" : "Show keys"]
        delegate: ToolbarButton {
            required property int index
            required property string modelData
            objectName: "ToolbarButton" + index
            position: index
            text: modelData
            cell: band.cell
            keys_shown: band.keys_shown
            onTapped: position => band.command(position)
        }
    }
}
