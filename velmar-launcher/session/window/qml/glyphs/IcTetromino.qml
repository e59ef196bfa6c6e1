// IcTetromino: a T of four squares above a floor line.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 9.5 5.5 L 14.5 5.5 L 14.5 10.5 L 19.5 10.5 L 19.5 15.5 L 4.5 15.5 L 4.5 10.5 L 9.5 10.5 Z M 9.5 10.5 L 14.5 10.5 M 9.5 10.5 L 9.5 15.5 M 14.5 10.5 L 14.5 15.5 M 3.5 19.5 L 20.5 19.5"
}
