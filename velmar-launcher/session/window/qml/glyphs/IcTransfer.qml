// IcTransfer: two opposed arrows, one pointing right above one pointing left.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 4 6 L 18 6 M 14 2 L 18 6 L 14 10 M 20 18 L 6 18 M 10 14 L 6 18 L 10 22"
}
