// IcFolder: a folder with a tab at its top left.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 3.2 6.4 L 9.6 6.4 L 11.4 8.6 L 20.8 8.6 L 20.8 18.6 L 3.2 18.6 Z"
}
