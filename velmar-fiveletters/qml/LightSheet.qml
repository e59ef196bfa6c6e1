// LightSheet: the shared front-light popup over the whole window: its card
// 120 from the top under the header's "Light", its pointer 114 from the
// right edge. The levels it takes are raised with changed(brightness,
// warmth); a tap beside the card raises dismissed(). It closes when the app
// says so.
import QtQuick
import Velmar.Ui

LightPopup {
    id: sheet

    property real screen_width: Look.window_width
    property real screen_height: 1680

    signal light_changed(real brightness, real warmth)

    x: 0
    y: 0
    width: sheet.screen_width
    height: sheet.screen_height
    card_y: 120
    anchor_x: sheet.screen_width - 114
    onChanged: sheet.light_changed(sheet.brightness, sheet.warmth)
}
