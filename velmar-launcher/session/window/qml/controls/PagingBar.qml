// PagingBar: the page control at the right edge of a paged list: an up
// and a down chevron, a vertical track and a thumb that shows where the
// shown page lies among all pages. A tap on a chevron asks for the page
// before or after; a press on the track drags the thumb (a press off the
// thumb first jumps it to the page under the finger) and the release asks
// for the page it shows. The bar never changes `page` itself: it asks
// through `paged` and its owner answers by setting `page`.
//
// The bar is laid out in its owner's coordinates (its root has no size and
// stands at the owner's origin): x is fixed (the chevrons 1167 to 1219, the
// track 1193 to 1195, the thumb 1187 to 1200, the touch areas 1128 to
// 1258); y follows the list's geometry. `list_bottom`, `up_y`, `down_y`,
// `track_top` and `track_length` are bindings an owner may replace with
// its own values.
//
// Where an owner names the request `page_picked`, it is `paged` here.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: bar

    // The list
    property int page: 0
    property int page_count: 1
    property real list_top: 319.5
    property real row_height: 242.5
    property int rows: 5
    property real top_limit: 330
    property real bottom_limit: 1553

    // Where the parts stand: the chevrons above and below the list when
    // there is room within the limits, inside its ends otherwise.
    property real list_bottom: list_top + rows * row_height
    property real up_y: list_top - 68 >= top_limit ? list_top - 68 : list_top + 51.5
    property real down_y: list_bottom + 54 + 15 <= bottom_limit ? list_bottom + 54 : list_bottom - 60
    property real track_top: up_y + 68
    property real track_length: down_y - 54 - track_top

    // A count of 0 or less is one page (the thumb fills the track).
    readonly property real pages: Math.max(page_count, 1)
    readonly property real thumb_length: track_length / pages
    readonly property real thumb_y: track_top + track_length * shown_page / pages

    // The drag: the thumb shows `drag.page` while a press lasts.
    readonly property bool dragging: drag.active
    readonly property int shown_page: drag.active ? drag.page : page

    signal paged(int page)

    QtObject {
        id: drag

        property bool active: false
        property int start_page: 0
        property real start_y: 0
        property int page: 0

        // Rounds halves away from zero.
        function round_away(v) { return v < 0 ? -Math.floor(-v + 0.5) : Math.floor(v + 0.5); }
        function limited(p) {
            let q = Math.min(p, bar.page_count - 1);
            return Math.max(q, 0);
        }

        // y from the top of the track.
        function press(y) {
            const top = bar.page * bar.track_length / bar.pages;
            const bottom = (bar.page + 1) * bar.track_length / bar.pages;
            if (top <= y && y <= bottom) {
                drag.start_page = bar.page;
            } else {
                const under = bar.thumb_length > 0 ? Math.floor(y / bar.thumb_length) : 0;
                drag.start_page = drag.limited(under);
            }
            drag.start_y = y;
            drag.page = drag.start_page;
            drag.active = true;
        }
        function move(y) {
            if (!drag.active)
                return;
            const steps = bar.thumb_length > 0 ? drag.round_away((y - drag.start_y) / bar.thumb_length) : 0;
            drag.page = drag.limited(steps + drag.start_page);
        }
        function release() {
            if (!drag.active)
                return;
            drag.active = false;
            if (drag.page !== bar.page)
                bar.paged(drag.page);
        }
        function cancel() { drag.active = false; }
    }

    IcChevronUp {
        objectName: "PagingUp"
        x: 1167
        y: bar.up_y - 16
        size: 52
        color: Style.ink
    }
    Rectangle {
        objectName: "PagingTrack"
        x: 1193
        y: bar.track_top
        width: 2
        height: bar.track_length
        color: Style.ink
    }
    Frame {
        objectName: "PagingThumb"
        x: 1187
        y: bar.thumb_y
        width: 13
        height: bar.thumb_length
        color: "transparent"
        frame_width: 2
        frame_color: Style.ink
        radius: 6.5
    }
    IcChevronDown {
        objectName: "PagingDown"
        x: 1167
        y: bar.down_y - 20
        size: 52
        color: Style.ink
    }
    TouchArea {
        objectName: "PagingDrag"
        x: 1128
        y: bar.track_top
        width: 130
        height: Math.max(bar.track_length, 0)
        onPointer_event: (kind) => {
            if (kind === TouchArea.Down)
                drag.press(mouse_y);
            else if (kind === TouchArea.Move)
                drag.move(mouse_y);
            else if (kind === TouchArea.Up)
                drag.release();
            else
                drag.cancel();
        }
    }
    TouchArea {
        objectName: "PagingUpTap"
        x: 1128
        y: bar.up_y - 65
        width: 130
        height: 130
        onClicked: {
            if (bar.page > 0)
                bar.paged(bar.page - 1);
        }
    }
    TouchArea {
        objectName: "PagingDownTap"
        x: 1128
        y: bar.down_y - 65
        width: 130
        height: 130
        onClicked: {
            if (bar.page_count - 1 > bar.page)
                bar.paged(bar.page + 1);
        }
    }
}
