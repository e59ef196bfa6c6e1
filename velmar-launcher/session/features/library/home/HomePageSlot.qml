// HomePageSlot: the root's slot 1 of 67 (InnerMainWindow places it),
// "HomePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "HomePage"
    active: slot.win.current_page === Pages.home
    // Home bound straight to the window. The carousel's cards: 1 right of
    // the current book, 2 left of it, 3 the book; the wide carousel's 1
    // and 2 the inner right and left, 3 the book, 4 and 5 the outer right
    // and left. The page's slots: 3 the book, 2 and 1 before and after
    // it, 5 and 4 two before and after it. Five flags say which hold a
    // book: the carousel's three, shared by the wide carousel's centre
    // and inner covers, and wide_card_1_shown and wide_card_2_shown for
    // the outer right and left.
    //
    // A side card's rows are taken by name (HomeSideCard): its key, the
    // figure, the line under the figure, the phrases, the note and the
    // caller's own line. The weather card shows what
    // the weather's feature writes for it instead (HomeWeatherCard).
    // qmllint disable unqualified
    sourceComponent: Component {
        HomePage {
            carousel: slot.win.home_carousel
            wide_carousel: slot.win.home_wide_carousel

            slot1_shown: slot.win.carousel_card_1_shown
            slot2_shown: slot.win.carousel_card_2_shown
            slot3_shown: slot.win.carousel_card_3_shown
            slot4_shown: slot.win.wide_card_1_shown
            slot5_shown: slot.win.wide_card_2_shown
            // The cards are values and the pictures QImages, types the linter cannot
            // see through the window's type information.
            // qmllint disable type
            centre_card: slot.win.carousel_card_3
            prev_card: slot.win.carousel_card_2
            next_card: slot.win.carousel_card_1
            slot1_card: slot.win.wide_card_1
            slot2_card: slot.win.wide_card_2
            slot3_card: slot.win.wide_card_3
            slot4_card: slot.win.wide_card_4
            slot5_card: slot.win.wide_card_5
            // qmllint enable type
            front_x: slot.win.carousel_card_3_x
            front_width: slot.win.carousel_card_3_width
            prev_x: slot.win.carousel_card_2_x
            prev_width: slot.win.carousel_card_2_width
            next_x: slot.win.carousel_card_1_x
            next_width: slot.win.carousel_card_1_width
            centre_x: slot.win.wide_card_3_x
            centre_width: slot.win.wide_card_3_width
            slot1_x: slot.win.wide_card_1_x
            slot1_width: slot.win.wide_card_1_width
            slot2_x: slot.win.wide_card_2_x
            slot2_width: slot.win.wide_card_2_width
            slot4_x: slot.win.wide_card_4_x
            slot4_width: slot.win.wide_card_4_width
            slot5_x: slot.win.wide_card_5_x
            slot5_width: slot.win.wide_card_5_width
            centre_index: slot.win.carousel_index
            empty_text: slot.win.home_books_empty_text

            shelf_books: slot.win.home_shelf_rows
            stack_books: slot.win.home_book_rows
            shelf_subtitle: slot.win.home_lists_caption
            shelf_empty_text: slot.win.home_books_empty_text

            notice: slot.win.home_notice
            // A side card under the key "weather" shows the weather's card.
            left_card: left_side.key === "weather" ? weather_card.card : left_side.card
            right_card: right_side.key === "weather" ? weather_card.card : right_side.card
            HomeSideCard {
                id: left_side
                key: slot.win.left_card_text_1
                figure: slot.win.left_card_text_3
                heading: slot.win.left_card_text_4
                phrases: slot.win.left_card_text_5
                note: slot.win.left_card_text_6
                detail: slot.win.left_card_text_8
                kind: slot.win.left_card_kind
                fraction: slot.win.left_card_fraction
                marks: slot.win.left_card_lines
                picture_size: slot.win.left_card_width
                // qmllint disable type
                picture: slot.win.left_card_picture
                // qmllint enable type
            }
            HomeSideCard {
                id: right_side
                key: slot.win.right_card_text_1
                figure: slot.win.right_card_text_3
                heading: slot.win.right_card_text_4
                phrases: slot.win.right_card_text_5
                note: slot.win.right_card_text_6
                detail: slot.win.right_card_text_8
                kind: slot.win.right_card_kind
                fraction: slot.win.right_card_fraction
                marks: slot.win.right_card_lines
                picture_size: slot.win.right_card_width
                // qmllint disable type
                picture: slot.win.right_card_picture
                // qmllint enable type
            }
            HomeWeatherCard {
                id: weather_card
                temperature: slot.win.home_weather_temperature
                low: slot.win.home_weather_low
                high: slot.win.home_weather_high
                freshness: slot.win.home_weather_freshness
                condition: slot.win.home_weather_condition
                message: slot.win.home_weather_message
                caption: slot.win.home_weather_caption
                icon: slot.win.home_weather_icon
                fraction: slot.win.home_weather_fraction
            }

            menu_open: slot.win.home_overlay_shown
            menu_pointer_shown: slot.win.home_show_first
            menu_pointer_left: slot.win.home_show_second
            menu_entries: slot.win.home_overlay_rows
            menu_x: slot.win.home_overlay_x
            menu_y: slot.win.home_overlay_y

            onCarousel_swiped: (step) => slot.win.raise.carousel_swiped(step)
            onCentre_tapped: (index) => slot.win.raise.home_book_tapped(index)
            onShelf_book_tapped: (index) => slot.win.raise.home_book_tapped(index)
            onLibrary_tapped: slot.win.raise.open_library()
            onCard_action: (key) => slot.win.raise.open_card(key)
            onMenu_entry_chosen: (index) => slot.win.raise.home_overlay_row_chosen(index)
            onMenu_dismissed: slot.win.raise.home_overlay_tapped()
        }
    }
    // qmllint enable unqualified
}
