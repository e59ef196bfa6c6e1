// DeviceNoticePage: why something the device was asked to do did not
// happen ("Wi-Fi power saving", "Power off", "Set up SSH"): the page header
// with `title` and its back control, and `detail` under it, wrapped at word
// boundaries within 1136 and growing downwards from y 340; nothing scrolls
// or clips it. It keeps nothing: `back` goes to its owner.
//
//   header  (0, 0), full width x 264 (the title at 124, 164)
//   detail  (64, 340), 1136 wide, as tall as its lines: "Noto Sans" 34, ink
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    property string detail: ""

    Text {
        objectName: "DeviceNoticeDetail"
        x: 64
        y: 340
        width: 1136
        height: implicitHeight
        // The session's own sentences, shown as they are, never as markup.
        text: page.detail
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 34)
        color: Style.ink
        wrapMode: Text.WordWrap
    }
}
