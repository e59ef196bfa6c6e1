// ChoiceDisc: the mark of the rotation sheet's row in force: an 80-wide ink
// disc with the rotate glyph in paper, laid over the row's icon.
import QtQuick
import Velmar.Reader

Rectangle {
    id: disc

    width: 80
    height: 80
    radius: 40
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    IcRotate {
        objectName: "ChoiceGlyph"
        x: 11.5; y: 11.5; size: 57
        color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    }
}
