// IcGrid: a square of three by three cells, the sudoku's board.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 3.6 3.6 L 20.4 3.6 L 20.4 20.4 L 3.6 20.4 Z M 9.2 3.6 L 9.2 20.4 M 14.8 3.6 L 14.8 20.4 M 3.6 9.2 L 20.4 9.2 M 3.6 14.8 L 20.4 14.8"
}
