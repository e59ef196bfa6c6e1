// CarouselEmptyFrame: the empty frame in the centre cover's place while
// there is no current book.
import QtQuick

Rectangle {
    color: Theme.dark_mode ? "#000000" : "#FFFFFF"
    border.width: 1
    border.color: Theme.dark_mode ? "#323232" : "#CDCDCD"
    radius: 0
}
