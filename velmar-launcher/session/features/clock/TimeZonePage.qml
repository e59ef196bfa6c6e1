// TimeZonePage: the time-zone list ("time-zone"): areas, then the zones of
// an open area, nine a page; `title` is the open area's name or "Time
// zone". The owner publishes only the rows of the page shown, so row i
// stands at (64, 280 + 136 i) whatever the page; the paging bar shows
// from two pages on and asks for a page through `paged`.
//
// A row, 1079 x 136: the name at the left ("Noto Sans" 42, cut at 759),
// the detail (a zone's offset, "Noto Sans" 30, grey, at most 460 wide)
// ending 80 before the row's end, the check mark at (1023, 44) on the
// chosen one, a rule on its last line. Names and details are plain text.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: zones

    property RowList rows: null
    property int page: 0
    property int page_count: 1

    title: "Time zone"

    signal row_chosen(int row)
    signal paged(int page)

    Repeater {
        model: zones.rows

        Item {
            id: row

            required property int index
            required property string title
            required property string detail
            required property bool selected

            objectName: "ZoneRow" + row.index
            x: 64; y: 280 + 136 * row.index; width: 1079; height: 136

            Text {
                objectName: "ZoneName"
                x: 0; y: 0; width: 759; height: 136
                text: row.title
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 42)
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: detail_text

                readonly property real natural: isNaN(implicitWidth) ? 460 : Math.min(implicitWidth, 460)

                objectName: "ZoneDetail"
                x: 1079 - natural - 80; y: 0; width: natural; height: 136
                text: row.detail
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 30)
                color: Style.secondary
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Loader {
                active: row.selected
                sourceComponent: IcCheck {
                    objectName: "ZoneCheck"
                    x: 1023; y: 44
                    size: 48
                    color: Style.ink
                }
            }
            Frame {
                objectName: "ZoneRule"
                x: 0; y: 135; width: 1079; height: 1
                color: Style.rule
            }
            TouchArea {
                x: 0; y: 0; width: 1079; height: 136
                onClicked: zones.row_chosen(row.index)
            }
        }
    }
    Loader {
        active: zones.page_count > 1
        sourceComponent: PagingBar {
            objectName: "ZonePaging"
            page: zones.page
            page_count: zones.page_count
            list_top: 280
            row_height: 136
            rows: 9
            top_limit: 264
            onPaged: (n) => zones.paged(n)
        }
    }
}
