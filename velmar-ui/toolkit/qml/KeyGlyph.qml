// KeyGlyph: the drawing a key shows instead of a label (shift, backspace,
// the four arrows), chosen by the key's glyph number; other numbers show
// nothing. The 52-pixel icon is centred on the face by the face, whatever
// the face's size, and drawn in the face's ink, so it inverts with the key.
import QtQuick
import Velmar.Ui

Item {
    id: slot

    // 0 none, 1 shift, 2 backspace, 4 left, 5 right, 6 up, 7 down.
    property int glyph: 0
    property color ink: "#000000"
    // How the icon's view box meets its 52-pixel box (PathGlyph's fit).
    property int fit: PathGlyph.Inset

    width: 52
    height: 52

    Loader {
        id: icon
        objectName: "KeyGlyphIcon"
        x: 0
        y: 0
        asynchronous: false
        sourceComponent: slot.glyph === 1 ? shift
                       : slot.glyph === 2 ? backspace
                       : slot.glyph === 4 ? left
                       : slot.glyph === 5 ? right
                       : slot.glyph === 6 ? up
                       : slot.glyph === 7 ? down
                       : null
    }

    Component {
        id: shift
        IcShift { objectName: "IcShift"; size: 52; color: slot.ink; fit: slot.fit }
    }
    Component {
        id: backspace
        IcBackspace { objectName: "IcBackspace"; size: 52; color: slot.ink; fit: slot.fit }
    }
    Component {
        id: left
        IcArrowLeft { objectName: "IcArrowLeft"; size: 52; color: slot.ink; fit: slot.fit }
    }
    Component {
        id: right
        IcArrowRight { objectName: "IcArrowRight"; size: 52; color: slot.ink; fit: slot.fit }
    }
    Component {
        id: up
        IcArrowUp { objectName: "IcArrowUp"; size: 52; color: slot.ink; fit: slot.fit }
    }
    Component {
        id: down
        IcArrowDown { objectName: "IcArrowDown"; size: 52; color: slot.ink; fit: slot.fit }
    }
}
