// IcTerminal: a terminal window: its screen, a ">" prompt and a cursor bar.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 3.2 5.2 L 20.8 5.2 L 20.8 18.8 L 3.2 18.8 Z M 7 9.6 L 10.4 12.2 L 7 14.8 M 12.4 15.4 L 17 15.4"
}
