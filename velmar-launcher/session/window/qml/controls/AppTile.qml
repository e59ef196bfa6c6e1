// AppTile: the square-cornered tile that stands for one app: a framed
// rectangle with the app's line glyph centred in it. `app_kind` picks the
// glyph (0 to 16, the app registry's code for the app's icon word; any
// other value leaves the tile bare); `tile_style` picks the look, one of
// the Home preference's words:
//
//   "ink"       ink plate, ground glyph, stroke 1.9
//   "ink-bold"  ink plate, ground glyph, stroke 5.7
//   "bold"      open tile in a grey frame, ink glyph, stroke 9.5
//   "line"      open tile in a grey frame, ink glyph, stroke 1.9 (any other
//               word, exactly compared, draws like this)
//
// `inverted` swaps plate and open tile (the row's highlight). The glyph is
// width x 224 / 264 square (rounded, halves away from zero), centred both
// ways. The tile draws only: the row that holds it takes the touches.
// The conditional parts reach the component's properties by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Rectangle {
    id: tile

    property int app_kind: 0
    property string tile_style: "ink"
    property bool inverted: false

    readonly property bool ink_style: tile_style === "ink" || tile_style === "ink-bold"
    readonly property bool plate: ink_style !== inverted
    readonly property real glyph_weight: tile_style === "ink-bold" ? 5.7 : (tile_style === "bold" ? 9.5 : 1.9)
    // Halves away from zero; the sizes are never negative.
    readonly property real glyph_size: Math.floor(width * 224 / 264 + 0.5)
    readonly property color glyph_color: plate ? Style.ground : Style.ink

    // Numbers are matched within a millionth, as every numeric condition of
    // the session's widgets is.
    function shows(kind) { return Math.abs(tile.app_kind - kind) < 0.000001; }

    color: plate ? Style.ink : Style.ground
    border.width: 1
    border.color: plate ? Style.ink : (Theme.dark_mode ? "#5A5A5A" : "#AAAAAA")
    radius: 0

    Loader {
        active: tile.shows(0)
        sourceComponent: IcBook {
            objectName: "IcBook"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(1)
        sourceComponent: IcDocument {
            objectName: "IcDocument"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(2)
        sourceComponent: IcFolder {
            objectName: "IcFolder"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(3)
        sourceComponent: IcTerminal {
            objectName: "IcTerminal"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(4)
        sourceComponent: IcCalculator {
            objectName: "IcCalculator"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(5)
        sourceComponent: IcPawn {
            objectName: "IcPawn"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(6)
        sourceComponent: IcGrid {
            objectName: "IcGrid"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(7)
        sourceComponent: IcTiles {
            objectName: "IcTiles"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(8)
        sourceComponent: IcNote {
            objectName: "IcNote"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(9)
        sourceComponent: IcTetromino {
            objectName: "IcTetromino"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(10)
        sourceComponent: IcLetterRows {
            objectName: "IcLetterRows"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(16)
        sourceComponent: IcClock {
            objectName: "IcClock"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(15)
        sourceComponent: IcCards {
            objectName: "IcCards"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(14)
        sourceComponent: IcFlag {
            objectName: "IcFlag"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(13)
        sourceComponent: IcTransfer {
            objectName: "IcTransfer"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    Loader {
        active: tile.shows(12)
        sourceComponent: IcHeadphones {
            objectName: "IcHeadphones"
            stroke_weight: tile.glyph_weight
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
    // The bar chart of reading statistics draws its own bars.
    Loader {
        active: tile.shows(11)
        sourceComponent: IcRepeatGlyph {
            objectName: "IcRepeatGlyph"
            model: [0.3, 0.55, 0.4, 0.75, 0.5, 0.85, 1]
            size: tile.glyph_size
            color: tile.glyph_color
            x: (tile.width - size) / 2
            y: (tile.height - size) / 2
        }
    }
}
