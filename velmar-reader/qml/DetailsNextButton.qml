// DetailsNextButton: the details page's next-page control, level with the
// page label, in the card's coordinates. A tap asks for one page on; on the
// last page the reader changes nothing.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: next

    required property WindowModel win

    x: 1089
    y: next.win.details_bottom_y - 65
    width: 100
    height: 100

    IcChevronRight {
        x: 30
        y: 30
        size: 40
    }
    TouchArea {
        x: 0
        y: 0
        width: 100
        height: 100
        onClicked: next.win.raise.details_paged(1)
    }
}
