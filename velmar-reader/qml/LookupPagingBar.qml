// LookupPagingBar: the look-up card's page indicator while it has more than
// one page, without arrows; a page picked or dragged to is asked for
// through the card's own step request (a relative step for Wikipedia, the
// page itself for the dictionary).
import QtQuick
import Velmar.Ui
import Velmar.Reader

PagingBar {
    id: bar

    required property WindowModel win

    x: 0
    y: 0
    width: bar.win.lookup_width
    height: bar.win.lookup_height
    arrows: false
    page: bar.win.lookup_page
    pages: bar.win.lookup_pages
    track_x: bar.win.lookup_width - 48
    track_width: 2
    track_y: bar.win.lookup_text_y - bar.win.lookup_y
    track_height: bar.win.lookup_body_height
    thumb_x: bar.win.lookup_width - 53.5
    thumb_width: 13
    center_x: bar.win.lookup_width - 47
    touch_width: 100
    onPage_requested: (page) => bar.win.raise.step_lookup(page)
}
