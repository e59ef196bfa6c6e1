// WifiEditNote: the known-networks page's status note, placed at the page's
// origin: while `status` has text, one paragraph at y 1313; with no status
// there is no note.
// The conditional parts reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: holder

    property string status: ""

    x: 0
    y: 0

    Loader {
        active: holder.status !== ""
        sourceComponent: NoteText {
            objectName: "WifiEditNote"
            y: 1313
            paragraphs: [holder.status]
        }
    }
}
