// DozuvUrezWindow: the shared header band (back control, title, rule), the hint line and
// either the status page or the list page. The app owns all state: it
// writes the properties and hears every tap through action(code).
import QtQuick
import Velmar.Ui
import Velmar.DozuvUrez

Rectangle {
    id: root
    objectName: "DozuvUrezWindow"

    required property DozuvUrezWindowModel win
    // The shared chrome and these pages draw by Look.
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property real w: root.win.panel_width
    readonly property real h: root.win.panel_height
    width: w
    height: h
    color: Look.paper

    HeaderBar {
        x: 0; y: 0; width: root.w
        back_text: root.win.back_label
        title: root.win.page_title
        glyph_fit: PathGlyph.Inset
        onBack_pressed: root.win.raise.action(1)
    }
    BodyText {
        objectName: "PageHint"
        x: 64; y: 250; width: root.w - 128; height: 64
        text: root.win.page_hint
    }
    Loader {
        active: root.win.screen === 0 || root.win.request_pending || root.win.transferring
        x: 64; y: 360; width: root.w - 128; height: root.h - 400
        sourceComponent: StatusPage { win: root.win }
    }
    Loader {
        active: !(root.win.screen === 0 || root.win.request_pending || root.win.transferring)
        x: 64; y: 340; width: root.w - 128; height: root.h - 380
        sourceComponent: ListPage { win: root.win }
    }

    // Font priming: the glyphs the pages will need are laid out once at
    // start-up, in boxes that clip them away, so the first real page
    // does not pay for loading them.
    Rectangle {
        x: 0; y: 0; width: 0; height: 0; clip: true; color: "transparent"
        Text {
            width: 1; height: 1
            font: Fonts.font("Noto Sans", 30)
            text: "\u00a1\u00a3\u00a9\u00ae\u00b0\u00b1\u00b2\u00b3\u00b5\u00b7\u00bc\u00bd\u00be\u00bf\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5\u00d6\u00d8\u00d9\u00da\u00db\u00dc\u00dd\u00de\u00df\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f0\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f8\u00f9\u00fa\u00fb\u00fc\u00fd\u00fe\u00ff\u0152\u0153\u2018\u2019\u201c\u201d\u2013\u2014\u2026"
        }
    }
    Repeater {
        model: [["Noto Sans", 27], ["Noto Serif", 42], ["Noto Serif", 60]]
        delegate: Rectangle {
            required property var modelData
            x: 0; y: 0; width: 0; height: 0; clip: true; color: "transparent"
            Text {
                x: (root.w - width) / 2; y: (root.h - height) / 2
                font: Fonts.font(parent.modelData[0], parent.modelData[1])
                text: "DozuvUrez"
            }
        }
    }
}
