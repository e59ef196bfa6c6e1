// One dot per page, the current one filled, centred near the bottom.
import QtQuick

Rectangle {
    id: dots
    property int page: 0
    property int count: 1
    x: (1264 - 44 * count) / 2; y: 1628; width: 44 * count; height: 20
    color: "transparent"

    Repeater {
        model: Math.max(dots.count, 0)
        Rectangle {
            required property int index
            x: 12 + 44 * index; y: 0; width: 20; height: 20
            radius: 10
            border.width: 1; border.color: Theme.ink
            color: index === dots.page ? Theme.ink : Theme.paper
        }
    }
}
