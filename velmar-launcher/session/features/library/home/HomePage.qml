// HomePage: the session's home screen. On a ground-coloured page with two
// muted rules above the cards it shows exactly one of three layouts of the
// reader's books (the shelf, the carousel, the wide carousel), the two Home
// cards or, while there is a notice, the notice line in their place, and,
// while the popup menu is open, its tap catcher, box and pointer. Every
// part exists only while its condition holds; the page keeps nothing of its
// own: its inputs are bound to the main window, its callbacks forwarded.
//
// Records of books (centre_card, shelf_books rows, ...) carry cover,
// has_cover, line_one, line_two and cover_width. A card group carries one
// value per HomeCardBody input and the card's `action`.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: page

    // The layout
    property bool carousel: false
    property bool wide_carousel: false
    // The carousels
    property bool slot1_shown: false
    property bool slot2_shown: false
    property bool slot3_shown: false
    property bool slot4_shown: false
    property bool slot5_shown: false
    property var centre_card: ({})
    property var prev_card: ({})
    property var next_card: ({})
    property var slot1_card: ({})
    property var slot2_card: ({})
    property var slot3_card: ({})
    property var slot4_card: ({})
    property var slot5_card: ({})
    property real front_x: 375
    property real front_width: 514
    property real prev_x: 164
    property real prev_width: 422
    property real next_x: 678
    property real next_width: 422
    property real centre_x: 436
    property real centre_width: 392
    property real slot1_x: 666
    property real slot1_width: 324
    property real slot2_x: 274
    property real slot2_width: 324
    property real slot4_x: 858
    property real slot4_width: 264
    property real slot5_x: 142
    property real slot5_width: 264
    property int centre_index: 0
    property string empty_text: ""
    // The shelf
    property var shelf_books
    property var stack_books
    property string shelf_subtitle: ""
    property string shelf_empty_text: ""
    // The cards and the notice
    property string notice: ""
    property var left_card: ({})
    property var right_card: ({})
    // The popup menu
    property bool menu_open: false
    property bool menu_pointer_shown: true
    property bool menu_pointer_left: true
    property var menu_entries
    property real menu_x: 0
    property real menu_y: 0

    signal carousel_swiped(int step)
    signal centre_tapped(int index)
    signal library_tapped()
    signal shelf_book_tapped(int index)
    signal card_action(string action)
    signal menu_entry_chosen(int index)
    signal menu_dismissed()

    // Rows of the menu: a list of texts or a model.
    readonly property int entry_count: !menu_entries ? 0
        : (menu_entries.length !== undefined ? menu_entries.length : (menu_entries.count ?? 0))


    width: WindowSize.width
    height: 1680
    color: Style.ground

    // The three layouts: exactly one exists.
    Loader {
        active: !page.carousel
        sourceComponent: HomeShelf {
            objectName: "HomeShelf"
            shelf_books: page.shelf_books
            stack_books: page.stack_books
            shelf_subtitle: page.shelf_subtitle
            shelf_empty_text: page.shelf_empty_text
            onLibrary_tapped: page.library_tapped()
            onShelf_book_tapped: (i) => page.shelf_book_tapped(i)
        }
    }
    Loader {
        active: page.carousel && !page.wide_carousel
        sourceComponent: HomeCarousel {
            objectName: "HomeCarousel"
            slot1_shown: page.slot1_shown
            slot2_shown: page.slot2_shown
            slot3_shown: page.slot3_shown
            centre_card: page.centre_card
            prev_card: page.prev_card
            next_card: page.next_card
            front_x: page.front_x
            front_width: page.front_width
            prev_x: page.prev_x
            prev_width: page.prev_width
            next_x: page.next_x
            next_width: page.next_width
            centre_index: page.centre_index
            empty_text: page.empty_text
            onCarousel_swiped: (step) => page.carousel_swiped(step)
            onCentre_tapped: (i) => page.centre_tapped(i)
        }
    }
    Loader {
        active: page.carousel && page.wide_carousel
        sourceComponent: HomeWideCarousel {
            objectName: "HomeWideCarousel"
            slot1_shown: page.slot1_shown
            slot2_shown: page.slot2_shown
            slot3_shown: page.slot3_shown
            slot4_shown: page.slot4_shown
            slot5_shown: page.slot5_shown
            centre_card: page.centre_card
            slot1_card: page.slot1_card
            slot2_card: page.slot2_card
            slot3_card: page.slot3_card
            slot4_card: page.slot4_card
            slot5_card: page.slot5_card
            centre_x: page.centre_x
            centre_width: page.centre_width
            slot1_x: page.slot1_x
            slot1_width: page.slot1_width
            slot2_x: page.slot2_x
            slot2_width: page.slot2_width
            slot4_x: page.slot4_x
            slot4_width: page.slot4_width
            slot5_x: page.slot5_x
            slot5_width: page.slot5_width
            centre_index: page.centre_index
            empty_text: page.empty_text
            onCarousel_swiped: (step) => page.carousel_swiped(step)
            onCentre_tapped: (i) => page.centre_tapped(i)
        }
    }
    // The rules above the cards stand in every layout.
    Frame {
        objectName: "HomeLeftRule"
        x: 78
        y: 1334
        width: 538
        height: 1
        color: Style.muted
    }
    Frame {
        objectName: "HomeRightRule"
        x: 648
        y: 1334
        width: 538
        height: 1
        color: Style.muted
    }
    // The two cards, or the notice in their place.
    component Card: HomeCardBody {
        property var group: ({})

        y: 1334
        height: 168
        body_width: 538
        mode: group?.mode ?? 0
        title: group?.title ?? ""
        message: group?.message ?? ""
        figure: group?.figure ?? ""
        detail: group?.detail ?? ""
        note: group?.note ?? ""
        progress: group?.progress ?? 0
        progress_text: group?.progress_text ?? ""
        progress_label: group?.progress_label ?? ""
        progress_middle: group?.progress_middle ?? ""
        marks: group?.marks ?? []
        picture: group?.picture
        picture_size: group?.picture_size ?? 0
        onActivated: page.card_action(group?.action ?? "")
    }
    Loader {
        active: page.notice === ""
        sourceComponent: Card {
            objectName: "HomeLeftCard"
            x: 78
            group: page.left_card
        }
    }
    Loader {
        active: page.notice === ""
        sourceComponent: Card {
            objectName: "HomeRightCard"
            x: 648
            group: page.right_card
        }
    }
    Loader {
        active: page.notice !== ""
        sourceComponent: Text {
            objectName: "HomeNotice"
            x: 78
            y: 1364
            width: 1108
            height: 92
            text: page.notice
            textFormat: Text.PlainText
            font.family: "Noto Sans"
            font.pixelSize: 27
            color: Style.ink
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
        }
    }
    // The popup menu: a catcher over the page that closes it, the box, and
    // the box's pointer.
    Loader {
        active: page.menu_open
        sourceComponent: TouchArea {
            objectName: "HomeMenuCatcher"
            width: WindowSize.width
            height: 1680
            onClicked: page.menu_dismissed()
        }
    }
    Loader {
        active: page.menu_open
        sourceComponent: HomeMenuFrame {
            objectName: "HomeMenuFrame"
            x: page.menu_x
            y: page.menu_y
            entries: page.menu_entries
            onEntry_chosen: (i) => page.menu_entry_chosen(i)
        }
    }
    Loader {
        active: page.menu_open && page.menu_pointer_shown
        sourceComponent: HomeMenuPointer {
            objectName: "HomeMenuPointer"
            // Centred on the box's height, 18 + 91 a row.
            readonly property real box_height: 18 + 91 * page.entry_count

            pointer_left: page.menu_pointer_left
            x: page.menu_pointer_left ? page.menu_x - 9 : page.menu_x + 380
            y: page.menu_y + box_height / 2 - 12.5
        }
    }
}
