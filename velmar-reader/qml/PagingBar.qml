// PagingBar: the shared page-position control of paged lists and cards: a
// track line near the owner's right edge, a capsule thumb whose length and
// place show the page, optional chevrons with a previous and a next area,
// and a drag area over the track to jump to a page or scrub through them.
//
// The bar never changes `page` itself: it raises `page_requested` with the
// page it wants and the owner's binding of `page` brings the answer back.
// While a drag is in progress the thumb follows the finger in whole pages.
//
// Its box starts at the owner's origin, so its coordinates are the owner's;
// the defaults fit a window of the layout width. `track_x` and `thumb_x` do not
// follow `center_x`: an owner that moves the bar sets all three.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: bar

    property int page: 0
    property int pages: 1
    property bool arrows: true
    property real center_x: 1193
    property real top_y: 371
    property real bottom_y: 1472
    property real arrow_size: 52
    property real arrow_up_gap: 16
    property real arrow_down_gap: 20
    property real track_x: 1193
    property real track_y: bar.top_y + 68
    property real track_width: 2
    property real track_height: bar.bottom_y - 54 - bar.track_y
    property real thumb_x: 1187
    property real thumb_width: 13
    property real touch_width: 130
    property real touch_height: 130

    signal page_requested(int page)

    // Drag state.
    property bool dragging: false
    property int drag_start_page: 0
    property real drag_start_y: 0
    property int drag_page: 0

    // No pages or a negative count draws as one page.
    readonly property real page_count: Math.max(bar.pages, 1)
    readonly property int shown_page: bar.dragging ? bar.drag_page : bar.page
    readonly property real thumb_height: bar.track_height / bar.page_count
    readonly property real thumb_y: bar.track_y + bar.track_height * bar.shown_page / bar.page_count
    readonly property real touch_x: bar.center_x - bar.touch_width / 2
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    width: Look.window_width
    height: 1680

    // Limits a page to the last one, then to the first (so no pages gives 0).
    function limited(p) {
        return Math.max(Math.min(p, bar.pages - 1), 0);
    }
    // The nearest integer, halves away from zero (JavaScript's Math.round
    // takes -0.5 to 0).
    function nearest(v) {
        return v < 0 ? -Math.round(-v) : Math.round(v);
    }

    Loader {
        active: bar.arrows
        sourceComponent: IcChevronUp {
            objectName: "PagingBarUp"
            x: bar.center_x - bar.arrow_size / 2
            y: bar.top_y - bar.arrow_up_gap
            size: bar.arrow_size
            color: bar.ink
        }
    }
    Rectangle {
        objectName: "PagingBarTrack"
        x: bar.track_x
        y: bar.track_y
        width: bar.track_width
        height: bar.track_height
        color: bar.ink
    }
    Rectangle {
        objectName: "PagingBarThumb"
        x: bar.thumb_x
        y: bar.thumb_y
        width: bar.thumb_width
        height: bar.thumb_height
        radius: bar.thumb_width / 2
        color: "transparent"
        border.width: 2
        border.color: bar.ink
    }
    Loader {
        active: bar.arrows
        sourceComponent: IcChevronDown {
            objectName: "PagingBarDown"
            x: bar.center_x - bar.arrow_size / 2
            y: bar.bottom_y - bar.arrow_down_gap
            size: bar.arrow_size
            color: bar.ink
        }
    }
    TouchArea {
        id: drag_area
        objectName: "PagingBarDragArea"
        x: bar.touch_x
        y: bar.track_y
        width: bar.touch_width
        height: bar.track_height

        onPointer_event: (kind) => {
            if (kind === TouchArea.Down) {
                const y = drag_area.mouse_y;
                const n = bar.page_count;
                let start;
                // On the thumb, both edges included: the drag starts from
                // the shown page.
                if (bar.track_height * bar.page / n <= y && y <= bar.track_height * (bar.page + 1) / n)
                    start = bar.page;
                else
                    start = bar.limited(Math.floor(y / bar.thumb_height));
                bar.drag_start_page = start;
                bar.drag_start_y = y;
                bar.drag_page = start;
                bar.dragging = true;
            } else if (kind === TouchArea.Up) {
                bar.dragging = false;
                if (Math.abs(bar.drag_page - bar.page) >= 1e-6)
                    bar.page_requested(bar.drag_page);
            } else if (kind === TouchArea.Cancel) {
                bar.dragging = false;
            }
        }
        onMoved: {
            if (!bar.dragging)
                return;
            const step = bar.nearest((drag_area.mouse_y - bar.drag_start_y) / bar.thumb_height);
            bar.drag_page = bar.limited(bar.drag_start_page + step);
        }
    }
    // The arrows' areas lie above the drag area and take the touches where
    // they overlap it.
    Loader {
        active: bar.arrows
        sourceComponent: TouchArea {
            objectName: "PagingBarPrevious"
            x: bar.center_x - bar.touch_width / 2
            y: bar.top_y - bar.touch_height / 2
            width: bar.touch_width
            height: bar.touch_height
            onClicked: {
                if (bar.page > 0)
                    bar.page_requested(bar.page - 1);
            }
        }
    }
    Loader {
        active: bar.arrows
        sourceComponent: TouchArea {
            objectName: "PagingBarNext"
            x: bar.center_x - bar.touch_width / 2
            y: bar.bottom_y - bar.touch_height / 2
            width: bar.touch_width
            height: bar.touch_height
            onClicked: {
                if (bar.page < bar.pages - 1)
                    bar.page_requested(bar.page + 1);
            }
        }
    }
}
