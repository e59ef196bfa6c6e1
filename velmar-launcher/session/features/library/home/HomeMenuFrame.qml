// HomeMenuFrame: the Home page's popup menu box: a ground-coloured box with
// an ink border, one row per entry, 9 of margin above the first row and
// below the last. The box takes no taps itself: its rows do.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Frame {
    id: frame

    // The entries: a list of texts or a model whose rows have a `text` role.
    property var entries
    readonly property int entry_count: rows.count

    signal entry_chosen(int index)

    width: 380
    height: 18 + 91 * rows.count
    color: Style.ground
    frame_width: 3
    frame_color: Style.ink
    radius: 0

    Repeater {
        id: rows

        model: frame.entries

        HomeMenuRow {
            required property var modelData

            objectName: "HomeMenuRow" + index
            text: typeof modelData === "string" ? modelData : (modelData?.text ?? "")
            entry_count: frame.entry_count
            onChosen: (i) => frame.entry_chosen(i)
        }
    }
}
