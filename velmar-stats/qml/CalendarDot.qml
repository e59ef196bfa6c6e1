// One cell of the calendar: a large ink dot for a reading day, a small grey
// one for a day without, nothing for a cell that is no day shown.
import QtQuick
import Velmar.Ui

Rectangle {
    required property int index
    required property int modelData
    readonly property bool read: modelData === 1
    readonly property int month: Math.floor(index / 42)
    readonly property int column: index % 7
    readonly property int week: Math.floor((index % 42) / 7)
    x: 64 + 402 * month + 47.4 * column + (read ? 15.7 : 17.7)
    y: 454 + 32 * week + (read ? 0 : 2)
    width: read ? 16 : 12; height: width
    radius: width / 2
    color: read ? Look.ink : (modelData >= 0 ? Look.rule : "transparent")
}
