// LightPopup: the apps' light sheet: a card hanging under the window's
// "Light" control with a small pointer up at it, over an invisible layer
// that closes it on a tap anywhere outside the card. The card holds a
// LightPanel; the popup passes the two levels through and raises the
// panel's reports as its own.
//
//   card      width W = max(width - 64 - anchor_x + 23 + 12, 880) (not a
//             number: 880), x = width - 64 - W (its right edge 64 from the
//             window's), y = card_y, 440 high; paper, 3-pixel ink border
//   pointer   a 46 x 16 box at (anchor_x - 23, card_y - 12): a paper
//             triangle over the card's border and an ink chevron, both in
//             a 28 x 16 view box fitted inside half their stroke
//   layer     the whole popup: a tap outside the card raises dismissed()
//
// Other screens' names for the same members: anchor_y (card_y), caret_x
// (anchor_x), natural_light_shown (auto_available). closed follows
// dismissed: a screen listens under one of the names.
import QtQuick
import Velmar.Ui

Item {
    id: popup

    property real anchor_x: popup.width - 579
    property real card_y: 180
    property alias anchor_y: popup.card_y
    property alias caret_x: popup.anchor_x
    property bool has_warmth: false
    property bool auto_available: true
    property alias show_auto: popup.auto_available
    property alias natural_light_shown: popup.auto_available
    property alias brightness: panel.brightness
    property alias warmth: panel.warmth
    property alias glyph_fit: panel.glyph_fit

    signal dismissed()
    signal closed()
    signal preview(real brightness, real warmth)
    signal changed()

    readonly property real card_width: {
        const w = popup.width - 64 - popup.anchor_x + 23 + 12;
        return isNaN(w) ? 880 : Math.max(w, 880);
    }
    readonly property real card_x: popup.width - 64 - popup.card_width

    width: Look.window_width
    height: 1680

    TouchArea {
        objectName: "LightDismissArea"
        x: 0; y: 0; width: popup.width; height: popup.height
        onClicked: { popup.dismissed(); popup.closed() }
    }
    Frame {
        objectName: "LightCard"
        x: popup.card_x; y: popup.card_y
        width: popup.card_width; height: 440
        color: Look.paper
        frame_width: 3
        frame_color: Look.ink

        // Taps on the card never reach the layer beneath.
        TouchArea {
            x: 0; y: 0; width: parent.width; height: 440
        }
        LightPanel {
            id: panel
            objectName: "LightPanel"
            x: 0; y: 0
            has_warmth: popup.has_warmth
            auto_available: popup.auto_available
            onPreview: (b, w) => popup.preview(b, w)
            onChanged: popup.changed()
        }
    }
    PathGlyph {
        objectName: "LightPointerFill"
        x: popup.anchor_x - 23; y: popup.card_y - 12; width: 46; height: 16
        view_width: 28; view_height: 16
        fill_color: Look.paper
        stroke_width: 0
        path: "M 0,16 L 14,1 L 28,16 Z"
    }
    PathGlyph {
        objectName: "LightPointerLine"
        x: popup.anchor_x - 23; y: popup.card_y - 12; width: 46; height: 16
        view_width: 28; view_height: 16
        stroke_color: Look.ink
        stroke_width: 3
        path: "M 1.5,16 L 14,1.5 L 26.5,16"
    }
}
