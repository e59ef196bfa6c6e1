// StatusRule: the short rule of the status row; it starts 11 pixels left of
// the window's centre line, so it is not centred on it.
import QtQuick
import Velmar.Reader

Rectangle {
    id: rule

    required property WindowModel win

    x: Math.fround(rule.win.surface_width * 0.5 - 11)
    y: 34
    width: 50
    height: 1
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
