// ChromeBottomRule: the rule along the upper edge of the bottom chrome panel.
import QtQuick
import Velmar.Reader

Rectangle {
    id: rule

    required property WindowModel win

    x: 0
    y: rule.win.surface_height - 336
    width: rule.win.surface_width
    height: 1
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
