// CalculatorWindow: the calculator's one window, a thin view. The loop
// writes the surface, where the pad begins, the 24 key rows and the engine's
// three texts; the window draws them with fixed styles and reports taps
// through its five callbacks.
//
// W is the surface width:
//   header band   (0, 0, W, 223): "Calculator", the back control, "Light"
//                 at the right while the device has a front light
//   memory line   (W / 2, 139, W / 2 - 64, 52), "Noto Sans" 27, right;
//                 only while there is a memory
//   expression    (64, pad_top - 232, W - 128, 56), "Noto Serif" 40, right
//   display       (64, pad_top - 170, W - 128, 130), "Noto Serif" 100 for a
//                 number, 48 for an error text, right
//   key pad       the band from pad_top down (Keyboard)
//   light sheet   over everything while light_open and has_frontlight
// Every text is one line, cut short with "…" when it does not fit.
import QtQuick
import Velmar.Ui
import Velmar.Calculator

Rectangle {
    id: root
    objectName: "CalculatorWindow"

    required property CalculatorWindowModel win

    readonly property real w: root.win.surface_width
    readonly property real pad_top: root.win.pad_top

    width: root.w
    height: root.win.surface_height
    color: Look.paper
    // The shared chrome draws by Look.
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    HeaderBar {
        objectName: "Header"
        x: 0; y: 0; width: root.w
        title: root.win.title
        back_label: root.win.back_label
        right_label: root.win.has_frontlight ? "Light" : ""
        onBack_tapped: root.win.raise.back_pressed()
        onRight_tapped: root.win.raise.light_toggled()
    }

    Loader {
        objectName: "MemorySlot"
        active: root.win.memory_text !== ""
        x: root.w / 2; y: 139
        sourceComponent: Text {
            objectName: "MemoryLine"
            width: root.w / 2 - 64; height: 52
            text: root.win.memory_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Look.ink
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Text {
        objectName: "ExpressionLine"
        x: 64; y: root.pad_top - 232; width: root.w - 128; height: 56
        text: root.win.expression_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 40)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // A number at 100, an error sentence at 48, in the same box.
    Text {
        objectName: root.win.error_shown ? "DisplayError" : "Display"
        x: 64; y: root.pad_top - 170; width: root.w - 128; height: 130
        text: root.win.display_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", root.win.error_shown ? 48 : 100)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Keyboard {
        objectName: "Keyboard"
        keys: root.win.keys
        framed: false
        surface_width: root.w
        surface_height: root.win.surface_height
        pad_top: root.pad_top
        onKey_tapped: (index) => root.win.raise.key_pressed(index)
    }

    // The sheet hangs under the header's "Light" control (its centre is
    // 114 from the right edge), its card's right edge 64 from the window's.
    Loader {
        objectName: "LightSlot"
        active: root.win.light_open && root.win.has_frontlight
        x: 0; y: 0
        sourceComponent: LightPopup {
            id: sheet
            objectName: "LightSheet"
            width: root.w
            height: root.win.surface_height
            anchor_x: root.w - 114
            card_y: 120
            has_warmth: root.win.light_has_warmth
            // The panel stores a chosen level on its own, which would cut a
            // plain binding: Binding elements keep the window's levels on it.
            Binding { target: sheet; property: "brightness"; value: root.win.light_brightness }
            Binding { target: sheet; property: "warmth"; value: root.win.light_warmth }
            onDismissed: root.win.raise.light_dismissed()
            onChanged: root.win.raise.light_changed(sheet.brightness, sheet.warmth)
        }
    }
}
