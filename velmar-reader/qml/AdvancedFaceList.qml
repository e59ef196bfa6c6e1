// AdvancedFaceList: the advanced sheet's drop-down list of faces, laid over
// its face box inside the sheet's frame, with an invisible backdrop over the
// frame that closes the list. A face row raises advanced_face_chosen with
// its place on the shown page, the chevron row face_list_paged.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: list

    required property WindowModel win

    x: 0
    y: 0
    width: list.win.surface_width - 50
    height: list.win.surface_height - 50

    Rectangle {
        x: 0; y: 0; width: list.width; height: list.height
        color: "transparent"
    }
    TouchArea {
        objectName: "AdvFaceListBackdropArea"
        x: 0; y: 0; width: list.width; height: list.height
        onClicked: list.win.raise.advanced_face_list_toggled()
    }
    FaceListCard {
        objectName: "AdvFaceListCard"
        x: 297; y: 388; width: list.win.surface_width - 422
        win: list.win
        onPicked: (index) => list.win.raise.advanced_face_chosen(index)
        onPaged: list.win.raise.face_list_paged()
    }
}
