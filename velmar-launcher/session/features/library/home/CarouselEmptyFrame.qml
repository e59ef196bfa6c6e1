// CarouselEmptyFrame: the empty frame in the centre cover's place while
// there is no current book.
import QtQuick
import Velmar.Ui
import Velmar.Session

Frame {
    color: Style.ground
    frame_width: 1
    frame_color: Style.rule
    radius: 0
}
