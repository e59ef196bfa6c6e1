// TapLayoutPicker: the four tap-layout pictures of the controls page, the
// one in force (`settings_tile_style`) drawn selected. A tap reports the
// tile's number; the selection follows only what the reader publishes.
//
// Its box is the window's (its user places it at the window's origin), so
// the tiles' places are window coordinates: a margin of 157 and a pitch of
// 264 at the layout width (Look.window_width), an eighth of any other width's difference added to the
// margin and a quarter to the pitch. Touches between tiles pass through.
import QtQuick
import Velmar.Reader
import Velmar.Ui

Item {
    id: picker

    required property WindowModel win

    width: picker.win.surface_width
    height: picker.win.surface_height

    Repeater {
        // Only the position counts: tile i pictures layout i.
        model: [0, 1, 2, 3]
        delegate: SetCell {
            required property int index
            objectName: "SetCell" + index
            layout: index
            selected: picker.win.settings_tile_style === index
            x: 157 + (picker.win.surface_width - Look.window_width) / 8 + (264 + (picker.win.surface_width - Look.window_width) / 4) * index
            y: 464
            onClicked: picker.win.raise.settings_cell_chosen(index)
        }
    }
}
