// IcCheck: a check mark, the mark of the chosen entry of a menu.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 5 12.6 L 9.8 17.4 L 19 6.6"
}
