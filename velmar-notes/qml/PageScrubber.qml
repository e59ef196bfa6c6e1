// PageScrubber: the list's pages on the right edge. A 2 px track line at
// line_x from track_top, L = track_length long; a hollow thumb (13 wide, 2 px
// border, radius 6.5) at thumb_x, L / n long, at track_top + L x shown / n
// (n = max(page_count, 1)); a 130 px strip over the track for presses and drags;
// up and down chevrons 52 px at the ends with 130 x 130 tap areas centred on
// (touch_x, top_y) and (touch_x, bottom_y) stepping one page.
//
// A press on the thumb (both its edges count) drags from the page shown; a
// press elsewhere jumps to the page under the finger. A move sets the page
// to the start page plus the travel in thumb lengths, rounded half away from
// zero and kept to 0 .. page_count - 1 (not a number: 0). The release reports a
// page that differs from `page` through page_chosen; a cancel reports
// nothing.
import QtQuick
import Velmar.Ui

Item {
    id: s
    property real touch_x: 1193
    property real line_x: 1193
    property real thumb_x: 1187
    property real top_y: 371
    property real bottom_y: 1472
    property real track_top: s.top_y + 68
    property real track_length: s.bottom_y - 54 - s.track_top
    property int page: 0
    property int page_count: 1
    signal page_chosen(int page)

    property bool dragging: false
    property int start_page: 0
    property real start_y: 0
    property int pending_page: 0

    readonly property int n: Math.max(s.page_count, 1)
    readonly property int shown_page: s.dragging ? s.pending_page : s.page
    readonly property real thumb_length: s.track_length / s.n

    function rnd(v) { return v < 0 ? -Math.round(-v) : Math.round(v) }
    function pressed_at(y) {
        let start
        if (s.track_length * s.page / s.n <= y && y <= s.track_length * (s.page + 1) / s.n)
            start = s.page
        else
            start = Math.max(0, Math.min(Math.floor(y / s.thumb_length), s.page_count - 1))
        s.start_page = start
        s.start_y = y
        s.pending_page = start
        s.dragging = true
    }
    function moved_to(y) {
        const p = Math.max(Math.min(s.start_page + s.rnd((y - s.start_y) / s.thumb_length), s.page_count - 1), 0)
        s.pending_page = isNaN(p) ? 0 : p
    }
    function released() {
        s.dragging = false
        if (s.pending_page !== s.page) s.page_chosen(s.pending_page)
    }

    x: 0; y: 0; width: Look.window_width; height: 1680

    IcChevronUp { objectName: "ScrubberUp"; x: s.touch_x - 26; y: s.top_y - 16; size: 52 }
    Rectangle {
        objectName: "ScrubberTrack"
        x: s.line_x; y: s.track_top; width: 2; height: s.track_length
        color: Look.ink
    }
    Rectangle {
        objectName: "ScrubberThumb"
        x: s.thumb_x; y: s.track_top + s.track_length * s.shown_page / s.n; width: 13; height: s.thumb_length
        color: "transparent"
        border.width: 2
        border.color: Look.ink
        radius: 6.5
    }
    IcChevronDown { objectName: "ScrubberDown"; x: s.touch_x - 26; y: s.bottom_y - 20; size: 52; color: Look.ink }
    TouchArea {
        id: strip
        objectName: "ScrubberStrip"
        x: s.touch_x - 65; y: s.track_top; width: 130; height: s.track_length
        onPointer_event: kind => {
            if (kind === TouchArea.Down) s.pressed_at(strip.mouse_y)
            else if (kind === TouchArea.Move && s.dragging) s.moved_to(strip.mouse_y)
            else if (kind === TouchArea.Up && s.dragging) s.released()
            else if (kind === TouchArea.Cancel) s.dragging = false
        }
    }
    TouchArea {
        objectName: "ScrubberPrevious"
        x: s.touch_x - 65; y: s.top_y - 65; width: 130; height: 130
        onClicked: if (s.page > 0) s.page_chosen(s.page - 1)
    }
    TouchArea {
        objectName: "ScrubberNext"
        x: s.touch_x - 65; y: s.bottom_y - 65; width: 130; height: 130
        onClicked: if (s.page < s.page_count - 1) s.page_chosen(s.page + 1)
    }
}
