// One book of the current page: its cover (or the book glyph), title,
// author, progress, hours, what is left and its sittings.
import QtQuick
import Velmar.Ui

Rectangle {
    id: item
    required property int index
    required property var cover
    required property bool has_cover
    required property string title
    required property string author
    required property string read_text
    required property string hours_text
    required property string left_text
    required property string sittings_text
    required property real progress
    property real row_top: 279.5
    readonly property real fill: isNaN(progress) ? 1 : Math.max(0, Math.min(1, progress))
    x: 0; y: row_top + 242.5 * index; width: Look.window_width; height: 242.5
    color: "transparent"

    Rectangle {
        objectName: "CoverFrame"
        x: 88; y: 43.5; width: 124; height: 164
        color: Look.paper
        border.width: 1; border.color: Theme.frame
        clip: true
        Picture {
            objectName: "Cover"
            visible: item.has_cover
            x: 0; y: 0; width: 124; height: 164
            image: item.has_cover ? item.cover : null
            fill: Picture.Contain
            smooth: false
        }
        IcBook {
            visible: !item.has_cover
            x: 21; y: 41; size: 82
        }
    }
    Text {
        x: 232; y: 46; width: 587; height: 56
        text: item.title
        font.family: "Noto Serif"; font.pixelSize: 40
        color: Look.ink
        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight; maximumLineCount: 1
    }
    Text {
        visible: item.author !== ""
        x: 232; y: 108; width: 587; height: 40
        text: item.author
        font.family: "Noto Sans"; font.pixelSize: 27
        color: Look.ink
        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight; maximumLineCount: 1
    }
    Text {
        x: 883; y: 184; width: 260; height: 36
        text: item.sittings_text
        font.family: "Noto Sans"; font.pixelSize: 26
        color: Look.ink
        horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
    Rectangle { x: 232; y: 166; width: 560; height: 6; color: Look.rule }
    Rectangle { x: 232; y: 166; width: item.fill * 560; height: 6; color: Look.ink }
    Text {
        x: 232; y: 184; width: 587; height: 36
        text: item.read_text
        font.family: "Noto Sans"; font.pixelSize: 26
        color: Look.muted
        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight; maximumLineCount: 1
    }
    Text {
        x: 883; y: 46; width: 260; height: 56
        text: item.hours_text
        font.family: "Noto Serif"; font.pixelSize: 40
        color: Look.ink
        horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
    Text {
        x: 883; y: 110; width: 260; height: 36
        text: item.left_text
        font.family: "Noto Sans"; font.pixelSize: 26
        color: Look.muted
        horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight; maximumLineCount: 1
    }
    Rectangle { x: 67; y: 241.5; width: 1129; height: 1; color: Look.rule }
}
