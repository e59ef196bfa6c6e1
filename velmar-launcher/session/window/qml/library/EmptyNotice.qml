// EmptyNotice: the head of the Get books and manage-books pages: a back
// chevron, the page's title in large type, a grey subtitle and a grey
// detail line, and a divider under it all. The subtitle follows the title
// on its line, after " · ", when the two fit in the 1020 the title may
// take (equality fits); otherwise it drops to the second line, ahead of
// the detail.
//
//   chevron   IcChevronBack 46 at (64, 198)
//   back area (0, 178), 180 x 104: x 0 to 180, the title stays outside it
//   title     (180, 190), title_width x 60, "Noto Sans" 44
//   inline    (180 + title_width, 190), the rest of 1020 x 60, 26, grey
//   second    (180, 262), 1020 x 34, "Noto Sans" 26, grey
//   divider   (0, 324), full width x 1, the rule grey
//
// The second line reads the detail beside an inline subtitle, the
// subtitle alone without a detail, and subtitle, " · ", detail otherwise
// (an empty subtitle keeps its separator: " · " and the detail).
// The conditional parts reach the component's properties by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: notice

    property string title: ""
    property string subtitle: ""
    property string detail: ""

    readonly property real title_width_wanted: title_measure.implicitWidth
    readonly property real subtitle_width_wanted: subtitle_measure.implicitWidth
    readonly property bool inline_subtitle: notice.subtitle !== ""
        && notice.title_width_wanted + notice.subtitle_width_wanted <= 1020
    readonly property real title_width: notice.inline_subtitle
        ? (isNaN(notice.title_width_wanted) ? 1020 : Math.min(notice.title_width_wanted, 1020))
        : 1020
    readonly property string second_line: notice.inline_subtitle ? notice.detail
        : (notice.detail === "" ? notice.subtitle : notice.subtitle + " \u00B7 " + notice.detail)

    signal back()

    width: WindowSize.width
    height: 336

    IcChevronBack {
        objectName: "EmptyNoticeBack"
        x: 64
        y: 198
        size: 46
        color: Style.ink
    }
    TouchArea {
        objectName: "EmptyNoticeBackArea"
        x: 0; y: 178; width: 180; height: 104
        onClicked: notice.back()
    }
    // The two measures: never drawn, never hit.
    Item {
        width: 0; height: 0
        clip: true

        Text {
            id: title_measure
            visible: false
            text: notice.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 44)
        }
        Text {
            id: subtitle_measure
            visible: false
            text: " \u00B7 " + notice.subtitle
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 26)
        }
    }
    Text {
        objectName: "EmptyNoticeTitle"
        x: 180; y: 190; width: notice.title_width; height: 60
        text: notice.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 44)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        active: notice.inline_subtitle
        x: 180 + notice.title_width; y: 190
        sourceComponent: Text {
            objectName: "EmptyNoticeInlineSubtitle"
            width: 1020 - notice.title_width; height: 60
            text: " \u00B7 " + notice.subtitle
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 26)
            color: Style.muted
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: !notice.inline_subtitle || notice.detail !== ""
        x: 180; y: 262
        sourceComponent: Text {
            objectName: "EmptyNoticeSecondLine"
            width: 1020; height: 34
            text: notice.second_line
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 26)
            color: Style.muted
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Frame {
        objectName: "EmptyNoticeDivider"
        x: 0; y: 324; width: WindowSize.width; height: 1
        color: Style.rule
    }
}
