// ListPager: the page control at the right edge of a paged list: an up
// chevron, a thin track with a knob one page long, a down chevron. A tap on
// a chevron's 130-pixel zone steps one page; a finger on the track jumps to
// the page under it (or grabs the knob), previews whole pages as it moves
// and reports the page at the lift. It never sets `page` itself.
import QtQuick
import Velmar.Ui

Item {
    id: pager

    property int page: 0
    property int pages: 1
    property real list_top: 319.5
    property int rows_per_page: 5
    property real row_height: 242.5
    property real top_limit: 330
    // The zones take touches only from this y down: an owner whose rows
    // have touch areas under the pager's column keeps those for the rows.
    property real touch_top: 0
    signal page_chosen(int page)

    property bool dragging: false
    property int drag_start_page: 0
    property real drag_start_y: 0
    property int drag_page: 0

    readonly property real list_bottom: list_top + rows_per_page * row_height
    readonly property real up_y: list_top - 68 >= top_limit ? list_top - 68 : list_top + 51.5
    readonly property real down_y: list_bottom + 54 + 15 <= 1553 ? list_bottom + 54 : list_bottom - 60
    readonly property real track_top: up_y + 68
    readonly property real track_length: down_y - 54 - track_top
    readonly property int shown_page: dragging ? drag_page : page
    readonly property real segment: track_length / Math.max(pages, 1)
    readonly property real knob_y: track_top + track_length * shown_page / Math.max(pages, 1)

    function capped(p) { return Math.max(Math.min(p, pages - 1), 0); }
    // Halves away from zero, as the knob's travel is counted.
    function nearest(v) { return v < 0 ? -Math.round(-v) : Math.round(v); }

    IcChevronUp {
        objectName: "PagerUp"
        x: 1167; y: pager.up_y - 16; size: 52
        fit: PathGlyph.Whole
    }
    Rectangle {
        objectName: "PagerTrack"
        x: 1193; y: pager.track_top; width: 2; height: pager.track_length
        color: Look.ink
    }
    Frame {
        objectName: "PagerKnob"
        x: 1187; y: pager.knob_y; width: 13; height: pager.segment
        color: "transparent"
        frame_width: 2
        radius: 6.5
        frame_color: Look.ink
    }
    IcChevronDown {
        objectName: "PagerDown"
        x: 1167; y: pager.down_y - 20; size: 52
        fit: PathGlyph.Whole
        color: Look.ink
    }
    // The zone's part from touch_top down; its arithmetic stays the
    // track's, from track_top.
    function from_top(top) { return Math.max(top, pager.touch_top); }
    function left_of(top, height) { return Math.max(0, top + height - pager.from_top(top)); }

    TouchArea {
        id: drag_zone
        objectName: "PagerDrag"
        x: 1128; y: pager.from_top(pager.track_top)
        width: 130; height: pager.left_of(pager.track_top, pager.track_length)
        onPointer_event: function (kind) {
            const y = mouse_y + drag_zone.y - pager.track_top;
            if (kind === TouchArea.Down) {
                const n = Math.max(pager.pages, 1);
                let start;
                if (pager.track_length * pager.page / n <= y && y <= pager.track_length * (pager.page + 1) / n)
                    start = pager.page;
                else
                    start = Math.max(Math.min(Math.floor(y / pager.segment), pager.pages - 1), 0);
                pager.drag_start_page = start;
                pager.drag_start_y = y;
                pager.drag_page = start;
                pager.dragging = true;
            } else if (kind === TouchArea.Move) {
                pager.drag_page = pager.capped(pager.drag_start_page + pager.nearest((y - pager.drag_start_y) / pager.segment));
            } else if (kind === TouchArea.Up) {
                pager.dragging = false;
                if (pager.drag_page !== pager.page) pager.page_chosen(pager.drag_page);
            } else {
                pager.dragging = false;
            }
        }
    }
    TouchArea {
        objectName: "PagerPrevious"
        x: 1128; y: pager.from_top(pager.up_y - 65); width: 130; height: pager.left_of(pager.up_y - 65, 130)
        onClicked: if (pager.page > 0) pager.page_chosen(pager.page - 1)
    }
    TouchArea {
        objectName: "PagerNext"
        x: 1128; y: pager.from_top(pager.down_y - 65); width: 130; height: pager.left_of(pager.down_y - 65, 130)
        onClicked: if (pager.page < pager.pages - 1) pager.page_chosen(pager.page + 1)
    }
}
