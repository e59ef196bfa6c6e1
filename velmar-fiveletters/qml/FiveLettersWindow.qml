// FiveLettersWindow: the five-letter game's window, drawn from what the app
// publishes: the page frame, the message, the board, the two action caps,
// the keyboard, the outlines over its keys and, while asked for, the light
// sheet, in that order (later over earlier). It decides nothing: taps go
// out through its callbacks.
import QtQuick
import Velmar.Ui as Ui
import Velmar.FiveLetters

Rectangle {
    id: root
    objectName: "FiveLettersWindow"

    required property FiveLettersWindowModel win
    // The shared chrome and these pages draw by Look.
    Binding { target: Ui.Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property real w: root.win.screen_width
    readonly property real h: root.win.screen_height
    width: root.w
    height: root.h
    color: Ui.Look.paper

    GamePage {
        objectName: "GamePage"
        title: "Five letters"
        back_label: root.win.back_label
        action_label: root.win.light_available ? "Light" : ""
        page_width: root.w
        onBack_clicked: root.win.raise.back_clicked()
        onAction_clicked: root.win.raise.light_clicked()
    }
    Text {
        objectName: "Message"
        x: root.win.message_x; y: root.win.message_y
        width: root.win.message_width; height: root.win.message_height
        text: root.win.message
        textFormat: Text.PlainText
        font: Ui.Fonts.font("Noto Serif", 40)
        color: Ui.Look.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        // Where the box is too small for a sentence at 40 px (the legend
        // in the Kobo's 620 px), the type gives way before the words do.
        fontSizeMode: Text.Fit
        minimumPixelSize: 28
        elide: Text.ElideRight
    }
    Repeater {
        objectName: "Tiles"
        model: root.win.tiles
        delegate: TileCell {}
    }
    KeyCaps {
        objectName: "ActionCaps"
        width: root.w; height: root.h
        caps: root.win.action_rows
        rounded: false
        onTapped: (index) => root.win.raise.action_tapped(index)
    }
    Keyboard {
        objectName: "Keyboard"
        width: root.w; height: root.h
        rows: root.win.keyboard_rows
        band_top: root.win.keyboard_top
        rounded: false
        onTapped: (index) => root.win.raise.key_tapped(index)
    }
    Repeater {
        objectName: "Outlines"
        model: root.win.outlines
        delegate: OutlineBox {}
    }
    Loader {
        objectName: "LightSheetSlot"
        active: root.win.light_open && root.win.light_available
        x: 0; y: 0
        sourceComponent: LightSheet {
            objectName: "LightSheet"
            screen_width: root.w
            screen_height: root.h
            has_warmth: root.win.warmth_available
            // Both ways: the app's levels reach the card whenever they
            // change, also after the card took one of its own.
            Binding on brightness { value: root.win.brightness }
            Binding on warmth { value: root.win.warmth }
            onDismissed: root.win.raise.light_dismissed()
            onLight_changed: (b, w) => root.win.raise.light_changed(b, w)
        }
    }
}
