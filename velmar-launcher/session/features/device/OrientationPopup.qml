// OrientationPopup: the device page's choice between "Auto rotate" and
// "Portrait", the settings pages' choice list in its place under the
// orientation row (the box at 810, 452). The page gives the entries and
// the marked one and answers `picked` and `dismissed`.
import QtQuick
import Velmar.Session

OptionChip {
    list_x: 810
    list_y: 452
    list_width: 390
}
