// The host of "home": HomePage bound to the window.
//
// The carousel's cards: 1 right of the current book, 2 left of it, 3 the
// book; the wide carousel's 1 and 2 the inner right and left, 3 the book, 4
// and 5 the outer right and left. The page's slots: 3 the book, 2 and 1
// before and after it, 5 and 4 two before and after it. Five flags say
// which hold a book: the carousel's three, shared by the wide carousel's
// centre and inner covers, and wide_card_1_shown and wide_card_2_shown for
// the outer right and left.
//
// A side card's nine texts, as the publish writes them: its key, title,
// figure, the line under the figure, the phrases, the note, the figure's
// label, the caller's own line, none. The weather card shows what the
// publish of Home's weather card left for it instead (publish.h): the
// temperature, the low, the high, how fresh it is ("NOW" or "EARLIER"), the
// condition, a message and a caption, with its glyph code and where the
// temperature stands between the low and the high.
import QtQuick
import Velmar.Session

HomePage {
    id: host

    required property WindowModel win

    function card(kind, fraction, lines, width, picture, texts) {
        if (texts[0] === "weather") {
            return {
                mode: host.win.home_weather_icon,
                figure: host.win.home_weather_text_1,
                progress_text: host.win.home_weather_text_2,
                progress_label: host.win.home_weather_text_3,
                progress_middle: host.win.home_weather_text_4,
                title: host.win.home_weather_text_5,
                message: host.win.home_weather_text_6,
                note: host.win.home_weather_text_7,
                progress: host.win.home_weather_fraction,
                action: "weather"
            };
        }
        return {
            mode: kind,
            figure: texts[2],
            title: texts[3],
            note: texts[4],
            message: texts[5],
            detail: texts[7],
            progress: fraction,
            marks: lines,
            picture: picture,
            picture_size: width,
            action: texts[0]
        };
    }

    carousel: host.win.home_carousel
    wide_carousel: host.win.home_wide_carousel

    slot1_shown: host.win.carousel_card_1_shown
    slot2_shown: host.win.carousel_card_2_shown
    slot3_shown: host.win.carousel_card_3_shown
    slot4_shown: host.win.wide_card_1_shown
    slot5_shown: host.win.wide_card_2_shown
    // The cards are values and the pictures QImages, types the linter cannot
    // see through the window's type information.
    // qmllint disable type
    centre_card: host.win.carousel_card_3
    prev_card: host.win.carousel_card_2
    next_card: host.win.carousel_card_1
    slot1_card: host.win.wide_card_1
    slot2_card: host.win.wide_card_2
    slot3_card: host.win.wide_card_3
    slot4_card: host.win.wide_card_4
    slot5_card: host.win.wide_card_5
    // qmllint enable type
    front_x: host.win.carousel_card_3_x
    front_width: host.win.carousel_card_3_width
    prev_x: host.win.carousel_card_2_x
    prev_width: host.win.carousel_card_2_width
    next_x: host.win.carousel_card_1_x
    next_width: host.win.carousel_card_1_width
    centre_x: host.win.wide_card_3_x
    centre_width: host.win.wide_card_3_width
    slot1_x: host.win.wide_card_1_x
    slot1_width: host.win.wide_card_1_width
    slot2_x: host.win.wide_card_2_x
    slot2_width: host.win.wide_card_2_width
    slot4_x: host.win.wide_card_4_x
    slot4_width: host.win.wide_card_4_width
    slot5_x: host.win.wide_card_5_x
    slot5_width: host.win.wide_card_5_width
    centre_index: host.win.carousel_index
    empty_text: host.win.home_books_empty_text

    shelf_books: host.win.home_shelf_rows
    stack_books: host.win.home_book_rows
    shelf_subtitle: host.win.home_lists_caption
    shelf_empty_text: host.win.home_books_empty_text

    notice: host.win.home_notice
    // qmllint disable type
    left_card: host.card(host.win.left_card_kind, host.win.left_card_fraction, host.win.left_card_lines,
                         host.win.left_card_width, host.win.left_card_picture,
                         [host.win.left_card_text_1, host.win.left_card_text_2, host.win.left_card_text_3,
                          host.win.left_card_text_4, host.win.left_card_text_5, host.win.left_card_text_6,
                          host.win.left_card_text_7, host.win.left_card_text_8, host.win.left_card_text_9])
    right_card: host.card(host.win.right_card_kind, host.win.right_card_fraction, host.win.right_card_lines,
                          host.win.right_card_width, host.win.right_card_picture,
                          [host.win.right_card_text_1, host.win.right_card_text_2, host.win.right_card_text_3,
                           host.win.right_card_text_4, host.win.right_card_text_5, host.win.right_card_text_6,
                           host.win.right_card_text_7, host.win.right_card_text_8, host.win.right_card_text_9])
    // qmllint enable type

    menu_open: host.win.home_overlay_shown
    menu_pointer_shown: host.win.home_show_first
    menu_pointer_left: host.win.home_show_second
    menu_entries: host.win.home_overlay_rows
    menu_x: host.win.home_overlay_length_1
    menu_y: host.win.home_overlay_length_2

    onCarousel_swiped: (step) => host.win.raise.carousel_swiped(step)
    onCentre_tapped: (index) => host.win.raise.home_book_tapped(index)
    onShelf_book_tapped: (index) => host.win.raise.home_book_tapped(index)
    onLibrary_tapped: host.win.raise.open_library()
    onCard_action: (key) => host.win.raise.open_card(key)
    onMenu_entry_chosen: (index) => host.win.raise.home_overlay_row_chosen(index)
    onMenu_dismissed: host.win.raise.home_overlay_tapped()
}
