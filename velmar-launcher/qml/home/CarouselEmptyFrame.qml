// CarouselEmptyFrame: the empty frame in the centre cover's place while
// there is no current book.
import QtQuick
import Velmar.Session

Rectangle {
    color: Style.ground
    border.width: 1
    border.color: Style.rule
    radius: 0
}
