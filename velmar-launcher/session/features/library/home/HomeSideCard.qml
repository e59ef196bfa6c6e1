// HomeSideCard: one of Home's two side cards as the library's feature writes
// it, the rows it shows taken by name (the window's `left_card_text_1`, 3
// to 6 and 8, and the card's kind, fraction, lines, width and picture), and
// `card`, the record HomePage's `left_card` and `right_card` show. The
// card's title (text 2) and the figure's label (text 7) are not shown.
//
//     HomeSideCard {
//         key: win.left_card_text_1; figure: win.left_card_text_3; heading: win.left_card_text_4
//         ...
//     }
import QtQuick

QtObject {
    id: side

    // The card's key ("stats" or "weather"), also what a tap on it asks for.
    required property string key
    required property string figure
    // The line under the figure.
    required property string heading
    required property string phrases
    required property string note
    // The caller's own line.
    required property string detail
    required property int kind
    // Where the progress bar stands, 0 to 1, and the seven day bars.
    required property real fraction
    required property var marks
    required property real picture_size
    required property var picture

    readonly property var card: ({
        mode: side.kind,
        figure: side.figure,
        title: side.heading,
        note: side.phrases,
        message: side.note,
        detail: side.detail,
        progress: side.fraction,
        marks: side.marks,
        picture: side.picture,
        picture_size: side.picture_size,
        action: side.key
    })
}
