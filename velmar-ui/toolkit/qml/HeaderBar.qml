// HeaderBar: the band across the top of an app's window: a back control at
// the top left (a back chevron and the label of the place the user returns
// to), an optional action text at the top right, the screen's title in large
// bold type below them and a thin rule under the title. It draws no
// background and keeps no state; both taps are passed straight on.
//
// W is the bar's width (the owner binds it to the window's width):
//   back chevron  IcChevronBack 40 at (64, 49), fitted as `glyph_fit` says
//   back label    (116, 29, 520, 84), "Noto Sans" 30, left, centred, elided
//   back zone     (0, 0, 650, 120): back_pressed
//   action label  (W - 450, 29, 386, 84), "Noto Sans" 30, right-aligned
//   action zone   (W - 440, 0, 440, 120), only while `action_text` is not
//                 empty: action_pressed
//   title         (64, 121, W - 128 - title_reserve, 90), "Noto Sans Bold" 60
//   rule          (64, 221, W - 128, 2), #CDCDCD (#323232 in dark mode)
// The bar is 223 high.
//
// Other screens' names for the same members: back_label (back_text);
// right_label and status (action_text). back_tapped follows back_pressed,
// right_tapped and status_pressed follow action_pressed: a screen listens
// under one of the names.
import QtQuick
import Velmar.Ui

Item {
    id: bar

    property string back_text: "My Apps"
    property string title: ""
    property string action_text: ""
    property real title_reserve: 0
    property int glyph_fit: PathGlyph.Whole
    property alias back_label: bar.back_text
    property alias right_label: bar.action_text
    property alias status: bar.action_text

    signal back_pressed()
    signal action_pressed()
    signal back_tapped()
    signal right_tapped()
    signal status_pressed()
    // Each tap under every name, the table's first.
    function tap_back() {
        bar.back_pressed();
        bar.back_tapped();
    }
    function tap_action() {
        bar.action_pressed();
        bar.right_tapped();
        bar.status_pressed();
    }

    height: 223

    IcChevronBack {
        objectName: "HeaderBackChevron"
        x: 64; y: 49; size: 40
        fit: bar.glyph_fit
    }
    Text {
        objectName: "HeaderBackLabel"
        x: 116; y: 29; width: 520; height: 84
        text: bar.back_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Look.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TouchArea {
        objectName: "HeaderBackArea"
        x: 0; y: 0; width: 650; height: 120
        onClicked: bar.tap_back()
    }
    Text {
        objectName: "HeaderActionLabel"
        x: bar.width - 450; y: 29; width: 386; height: 84
        text: bar.action_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Look.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Loader {
        active: bar.action_text !== ""
        x: bar.width - 440; y: 0
        sourceComponent: TouchArea {
            objectName: "HeaderActionArea"
            width: 440; height: 120
            onClicked: bar.tap_action()
        }
    }
    Text {
        objectName: "HeaderTitle"
        x: 64; y: 121; width: bar.width - 128 - bar.title_reserve; height: 90
        text: bar.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 60)
        color: Look.ink
        verticalAlignment: Text.AlignTop
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        objectName: "HeaderRule"
        x: 64; y: 221; width: bar.width - 128; height: 2
        color: Look.rule
    }
}
