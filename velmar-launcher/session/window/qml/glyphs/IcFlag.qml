// IcFlag: a flag on a pole with a foot, inside a square frame.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 4 20 L 4 4 L 20 4 L 20 20 Z M 10 17 L 10 7 L 17 10 L 10 12 M 7 17 L 14 17"
}
