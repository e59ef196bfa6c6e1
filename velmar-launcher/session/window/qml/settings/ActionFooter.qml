// ActionFooter: the page turn of a settings page split into panes. The
// page lays it over itself at its origin; it draws nothing of its own but
// "Page n of m" at the right of the title line (its right edge at 1200, at
// most 460 wide) and a chevron at the foot for the pane before and the pane
// after, each in a tap area larger than the glyph. A tap asks the page to
// turn by one (`paged` with -1 or +1); the footer never changes `page`.
//
// Other names: `turn` (some pages' name for the request) is `paged`.
// The conditional parts reach the footer's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: footer

    property int page: 0
    property int page_count: 1

    signal paged(int step)

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    Loader {
        active: footer.page_count > 1
        sourceComponent: Text {
            objectName: "FooterLabel"
            readonly property real natural: implicitWidth
            x: 1200 - width
            y: 186
            width: isNaN(natural) ? 460 : Math.min(natural, 460)
            text: "Page " + (footer.page + 1) + " of " + footer.page_count
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            color: Style.ink
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Loader {
        active: footer.page > 0
        sourceComponent: Item {
            IcChevronBack {
                objectName: "FooterBack"
                x: 64
                y: 1345
                size: 56
                color: Style.ink
            }
            TouchArea {
                objectName: "FooterBackTap"
                x: 44
                y: 1305
                width: 180
                height: 128
                onClicked: footer.paged(-1)
            }
        }
    }
    Loader {
        active: footer.page < footer.page_count - 1
        sourceComponent: Item {
            IcChevronRight {
                objectName: "FooterNext"
                x: 1144
                y: 1345
                size: 56
                color: Style.ink
            }
            TouchArea {
                objectName: "FooterNextTap"
                x: 1040
                y: 1305
                width: 180
                height: 128
                onClicked: footer.paged(1)
            }
        }
    }
}
