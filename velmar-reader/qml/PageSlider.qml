// PageSlider: the band across the window in the bottom bar that shows where
// the page lies in the book (a track, its fill and a ring-shaped thumb), a
// dot at the page the back-to-page label returns to, and an icon at each
// end. It only reports touches: the finger's x while it drags and where it
// lifts, and presses and releases on the two end zones. The reader turns x
// into a page and publishes the thumb and the fill back; during a drag the
// slider itself moves nothing.
//
// A touch belongs to the area under its first contact until it lifts: one
// that starts in an end zone never reaches the drag area, one that starts
// between them stays with the drag area wherever the finger goes.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: band

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: Math.fround(band.win.surface_height - 168 - 34)
    width: band.win.surface_width
    height: 68
    color: "transparent"

    Rectangle {
        objectName: "SliderTrack"
        x: 130
        y: 34
        width: band.width - 260
        height: 1
        color: band.ink
    }
    Rectangle {
        objectName: "SliderFill"
        x: 130
        y: 32
        width: band.win.slider_fill
        height: 5
        color: band.ink
    }
    Loader {
        active: band.win.show_page_back
        sourceComponent: Rectangle {
            objectName: "BackToPageMark"
            x: band.win.page_back_x - 6
            y: 28
            width: 12
            height: 12
            radius: 6
            color: band.ink
        }
    }
    Rectangle {
        objectName: "SliderThumb"
        x: band.win.thumb_x - 24
        y: 10
        width: 48
        height: 48
        radius: 24
        color: band.paper
        border.width: 2
        border.color: band.ink
    }
    Rectangle {
        objectName: "SliderThumbInner"
        x: band.win.thumb_x - 15
        y: 19
        width: 30
        height: 30
        radius: 15
        color: "transparent"
        border.width: 2
        border.color: band.ink
    }
    IcStartEnd {
        objectName: "SliderStartIcon"
        x: 73
        y: 20
        width: 22
        height: 28
        color: band.ink
    }
    IcEndEnd {
        objectName: "SliderEndIcon"
        x: band.width - 95
        y: 20
        width: 22
        height: 28
        color: band.ink
    }
    TouchArea {
        id: drag_area
        objectName: "SliderDragArea"
        x: 0
        y: 0
        width: band.width
        height: 68
        // The area starts at the window's left edge: its x is the window's.
        onMoved: {
            if (drag_area.pressed)
                band.win.raise.slider_dragged(drag_area.mouse_x);
        }
        onPointer_event: (kind) => {
            if (kind === TouchArea.Up)
                band.win.raise.slider_released(drag_area.mouse_x);
        }
    }
    TouchArea {
        objectName: "SliderStartZone"
        x: 0
        y: 0
        width: band.win.slider_left
        height: 68
        onPointer_event: (kind) => {
            if (kind === TouchArea.Down)
                band.win.raise.slider_end(true, -1);
            else if (kind === TouchArea.Up || kind === TouchArea.Cancel)
                band.win.raise.slider_end(false, -1);
        }
    }
    TouchArea {
        objectName: "SliderEndZone"
        x: band.width - band.win.slider_left
        y: 0
        width: band.win.slider_left
        height: 68
        onPointer_event: (kind) => {
            if (kind === TouchArea.Down)
                band.win.raise.slider_end(true, 1);
            else if (kind === TouchArea.Up || kind === TouchArea.Cancel)
                band.win.raise.slider_end(false, 1);
        }
    }
}
