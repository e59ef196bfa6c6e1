// AnnotationsButton: the bottom bar's annotations button, its frame centred at (W - 170, H - 76).
import QtQuick
import Velmar.Reader

BarIconButton {
    id: button

    required property WindowModel win

    x: Math.fround(button.win.surface_width - 170 - 45)
    y: Math.fround(button.win.surface_height - 76 - 45)
    side: 65
    onTapped: button.win.raise.annotations_pressed()

    IcAnnotations {
        size: 65
        color: button.ink
    }
}
