// LibraryGroupHeader: the head of the library while a group (an author, a
// series, a collection) is open: a back chevron and the group's name. A tap
// in the 180 x 110 area around the chevron asks to go back (`back`).
//
//   chevron  IcChevronBack 42 at (80, 147)
//   area     (0, 102), 180 x 110
//   title    (180, 132), 1016 x 70, "Noto Sans" 32, centred up and down
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: header

    property string title: ""

    signal back()

    width: WindowSize.width
    height: 240

    IcChevronBack {
        objectName: "GroupHeaderBack"
        x: 80
        y: 147
        size: 42
        color: Style.ink
    }
    TouchArea {
        objectName: "GroupHeaderBackArea"
        x: 0; y: 102; width: 180; height: 110
        onClicked: header.back()
    }
    Text {
        objectName: "GroupHeaderTitle"
        x: 180; y: 132; width: 1016; height: 70
        // A group's name comes from the books' metadata or the user.
        text: header.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 32)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
