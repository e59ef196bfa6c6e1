// SheetPagingBar: the page indicator at the window's right edge shared by
// the contents, annotations and search sheets: the shared paging bar, set
// to the sheets' published place and their page. It shows whichever sheet is
// open (the reader publishes that sheet's page into the same properties) and
// only reports the page asked for; the reader turns it.
import QtQuick
import Velmar.Ui
import Velmar.Reader

PagingBar {
    id: pager

    required property WindowModel win

    // The keyboard covers the sheet's foot; the reader drops the bar while
    // it is up, and the bar stays out of its way even before it does.
    visible: !pager.win.show_keyboard

    center_x: pager.win.scroll_bar_x
    top_y: 264
    bottom_y: pager.win.scroll_chevron_y
    arrow_size: 48
    arrow_up_gap: 16
    arrow_down_gap: 19
    page: pager.win.sheet_page
    pages: pager.win.sheet_pages
    thumb_width: 13
    thumb_x: pager.win.scroll_bar_x - 6.5
    touch_width: 100
    touch_height: 88
    track_x: pager.win.scroll_bar_x - 1
    track_y: pager.win.scroll_track_y
    track_width: 2
    track_height: pager.win.scroll_track_height

    onPage_requested: (page) => pager.win.raise.sheet_paged(page)
}
