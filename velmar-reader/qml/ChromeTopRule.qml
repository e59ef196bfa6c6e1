// ChromeTopRule: the rule under the top chrome panel, its last pixel row.
import QtQuick
import Velmar.Reader

Rectangle {
    id: rule

    required property WindowModel win

    x: 0
    y: 158
    width: rule.win.surface_width
    height: 1
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
