// HomeCarousel: the Home page's "Carousel" layout: the current book's cover
// large in front with its two caption lines, the previous and the next
// book's covers smaller behind it at the left and the right. A tap on a side
// cover asks to turn one step towards it; a tap on the front cover or its
// captions opens the current book. Without a current book an empty frame
// and a message take the front cover's place.
//
// Everything comes from the Home page: the records (cover, has_cover,
// line_one, line_two), the left edges and widths the session computes, and
// the shown flags (slot 3 the current book, slot 2 the one before, slot 1
// the one after). Each child exists only while its flag holds; the later
// ones lie over the earlier ones, for drawing and for taps.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: carousel

    property bool slot1_shown: false
    property bool slot2_shown: false
    property bool slot3_shown: false
    property var centre_card: ({})
    property var prev_card: ({})
    property var next_card: ({})
    property real front_x: 375
    property real front_width: 514
    property real prev_x: 164
    property real prev_width: 422
    property real next_x: 678
    property real next_width: 422
    property int centre_index: 0
    property string empty_text: ""

    signal carousel_swiped(int step)
    signal centre_tapped(int index)

    width: WindowSize.width
    height: 1680

    // The previous book at the left
    Loader {
        active: carousel.slot2_shown
        sourceComponent: CardFrame {
            objectName: "CarouselLeftCover"
            x: carousel.prev_x
            y: 439
            width: carousel.prev_width
            height: 560
            cover: carousel.prev_card?.cover
            has_cover: !!carousel.prev_card?.has_cover
        }
    }
    Loader {
        active: carousel.slot2_shown
        sourceComponent: TouchArea {
            objectName: "CarouselLeftStep"
            x: carousel.prev_x
            y: 439
            width: carousel.prev_width
            height: 560
            onClicked: carousel.carousel_swiped(-1)
        }
    }
    // The next book at the right
    Loader {
        active: carousel.slot1_shown
        sourceComponent: CardFrame {
            objectName: "CarouselRightCover"
            x: carousel.next_x
            y: 439
            width: carousel.next_width
            height: 560
            cover: carousel.next_card?.cover
            has_cover: !!carousel.next_card?.has_cover
        }
    }
    Loader {
        active: carousel.slot1_shown
        sourceComponent: TouchArea {
            objectName: "CarouselRightStep"
            x: carousel.next_x
            y: 439
            width: carousel.next_width
            height: 560
            onClicked: carousel.carousel_swiped(1)
        }
    }
    // The current book in front, its captions, its touch area
    Loader {
        active: carousel.slot3_shown
        sourceComponent: CoverOnBackdrop {
            objectName: "CarouselCentreCover"
            card_x: carousel.front_x
            card_y: 379
            card_width: carousel.front_width
            card_height: 680
            cover: carousel.centre_card?.cover
            has_cover: !!carousel.centre_card?.has_cover
        }
    }
    Loader {
        active: carousel.slot3_shown
        sourceComponent: CarouselCaption {
            objectName: "CarouselLineOne"
            x: carousel.front_x
            y: 1076
            width: carousel.front_width
            text: carousel.centre_card?.line_one ?? ""
        }
    }
    Loader {
        active: carousel.slot3_shown
        sourceComponent: CarouselCaption {
            objectName: "CarouselLineTwo"
            x: carousel.front_x
            y: 1140
            width: carousel.front_width
            text: carousel.centre_card?.line_two ?? ""
        }
    }
    Loader {
        active: carousel.slot3_shown
        sourceComponent: TouchArea {
            objectName: "CarouselCentreOpen"
            x: carousel.front_x
            y: 379
            width: carousel.front_width
            height: 817
            onClicked: carousel.centre_tapped(carousel.centre_index)
        }
    }
    // No current book
    Loader {
        active: !carousel.slot3_shown
        sourceComponent: CarouselEmptyFrame {
            objectName: "CarouselEmptyFrame"
            x: carousel.front_x
            y: 379
            width: carousel.front_width
            height: 680
        }
    }
    Loader {
        active: !carousel.slot3_shown
        sourceComponent: CarouselEmptyMessage {
            objectName: "CarouselEmptyMessage"
            y: 1076
            text: carousel.empty_text
        }
    }
}
