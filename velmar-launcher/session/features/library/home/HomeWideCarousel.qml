// HomeWideCarousel: the Home page's "Wide carousel" layout: up to five
// covers in a row, the current book largest in the centre and in front, the
// books one step away beside it, the books two steps away at the outer
// ends. A tap on a side cover asks to turn by its distance from the centre
// (the inner cover wins where it overlaps an outer one, the centre over
// both); a tap on the centre cover or its captions opens the current book.
//
// Slots: 3 the centre, 2 and 1 one step before and after it (left and
// right), 5 and 4 two steps before and after it (outer left and right).
// The centre's picture comes from slot 3's record, its captions from
// `centre_card`.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: wide

    property bool slot1_shown: false
    property bool slot2_shown: false
    property bool slot3_shown: false
    property bool slot4_shown: false
    property bool slot5_shown: false
    property var centre_card: ({})
    property var slot1_card: ({})
    property var slot2_card: ({})
    property var slot3_card: ({})
    property var slot4_card: ({})
    property var slot5_card: ({})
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

    signal carousel_swiped(int step)
    signal centre_tapped(int index)

    width: WindowSize.width
    height: 1680

    // The outer covers, bare, two steps away
    Loader {
        active: wide.slot5_shown
        sourceComponent: CardFrame {
            objectName: "WideFarLeftCover"
            x: wide.slot5_x
            y: 544
            width: wide.slot5_width
            height: 350
            cover: wide.slot5_card?.cover
            has_cover: !!wide.slot5_card?.has_cover
        }
    }
    Loader {
        active: wide.slot5_shown
        sourceComponent: TouchArea {
            objectName: "WideFarLeftStep"
            x: wide.slot5_x
            y: 544
            width: wide.slot5_width
            height: 350
            onClicked: wide.carousel_swiped(-2)
        }
    }
    Loader {
        active: wide.slot4_shown
        sourceComponent: CardFrame {
            objectName: "WideFarRightCover"
            x: wide.slot4_x
            y: 544
            width: wide.slot4_width
            height: 350
            cover: wide.slot4_card?.cover
            has_cover: !!wide.slot4_card?.has_cover
        }
    }
    Loader {
        active: wide.slot4_shown
        sourceComponent: TouchArea {
            objectName: "WideFarRightStep"
            x: wide.slot4_x
            y: 544
            width: wide.slot4_width
            height: 350
            onClicked: wide.carousel_swiped(2)
        }
    }
    // The inner covers on their backdrops, one step away
    Loader {
        active: wide.slot2_shown
        sourceComponent: CoverOnBackdrop {
            objectName: "WideLeftCover"
            card_x: wide.slot2_x
            card_y: 505
            card_width: wide.slot2_width
            card_height: 428
            cover: wide.slot2_card?.cover
            has_cover: !!wide.slot2_card?.has_cover
        }
    }
    Loader {
        active: wide.slot2_shown
        sourceComponent: TouchArea {
            objectName: "WideLeftStep"
            x: wide.slot2_x
            y: 505
            width: wide.slot2_width
            height: 428
            onClicked: wide.carousel_swiped(-1)
        }
    }
    Loader {
        active: wide.slot1_shown
        sourceComponent: CoverOnBackdrop {
            objectName: "WideRightCover"
            card_x: wide.slot1_x
            card_y: 505
            card_width: wide.slot1_width
            card_height: 428
            cover: wide.slot1_card?.cover
            has_cover: !!wide.slot1_card?.has_cover
        }
    }
    Loader {
        active: wide.slot1_shown
        sourceComponent: TouchArea {
            objectName: "WideRightStep"
            x: wide.slot1_x
            y: 505
            width: wide.slot1_width
            height: 428
            onClicked: wide.carousel_swiped(1)
        }
    }
    // The centre cover, its two captions, its touch area
    Loader {
        active: wide.slot3_shown
        sourceComponent: CoverOnBackdrop {
            objectName: "WideCentreCover"
            card_x: wide.centre_x
            card_y: 460
            card_width: wide.centre_width
            card_height: 518
            cover: wide.slot3_card?.cover
            has_cover: !!wide.slot3_card?.has_cover
        }
    }
    Loader {
        active: wide.slot3_shown
        sourceComponent: CarouselCaption {
            objectName: "WideLineOne"
            x: wide.centre_x
            y: 995
            width: wide.centre_width
            text: wide.centre_card?.line_one ?? ""
        }
    }
    Loader {
        active: wide.slot3_shown
        sourceComponent: CarouselCaption {
            objectName: "WideLineTwo"
            x: wide.centre_x
            y: 1059
            width: wide.centre_width
            text: wide.centre_card?.line_two ?? ""
        }
    }
    Loader {
        active: wide.slot3_shown
        sourceComponent: TouchArea {
            objectName: "WideCentreOpen"
            x: wide.centre_x
            y: 460
            width: wide.centre_width
            height: 655
            onClicked: wide.centre_tapped(wide.centre_index)
        }
    }
    // No current book
    Loader {
        active: !wide.slot3_shown
        sourceComponent: CarouselEmptyFrame {
            objectName: "WideEmptyFrame"
            x: wide.centre_x
            y: 460
            width: wide.centre_width
            height: 518
        }
    }
    Loader {
        active: !wide.slot3_shown
        sourceComponent: CarouselEmptyMessage {
            objectName: "WideEmptyMessage"
            y: 995
            text: wide.empty_text
        }
    }
}
