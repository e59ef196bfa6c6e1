// WifiJoinNote: the Wi-Fi networks page's status note, placed at the page's
// origin. While `status` has text it shows it as one paragraph (wrapped by
// the block, never split), at y 300 while the list is empty and at 1387
// under the list once it holds any network; the place follows rows added
// and removed. With no status there is no note.
// The conditional parts reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: holder

    property string status: ""
    // A list model (its count) or an array (its length); none is empty.
    property var networks: null
    readonly property int network_count: {
        const n = holder.networks;
        if (!n)
            return 0;
        const c = n.count !== undefined ? n.count : n.length;
        return c > 0 ? c : 0;
    }

    x: 0
    y: 0

    Loader {
        active: holder.status !== ""
        sourceComponent: NoteText {
            objectName: "WifiJoinNote"
            y: holder.network_count > 0 ? 1387 : 300
            paragraphs: [holder.status]
        }
    }
}
