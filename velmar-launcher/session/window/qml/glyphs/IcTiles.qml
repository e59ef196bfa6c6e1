// IcTiles: a small and a large square tile side by side on one base line.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 3.5 13.5 L 9.5 13.5 L 9.5 19.5 L 3.5 19.5 Z M 11 10 L 20.5 10 L 20.5 19.5 L 11 19.5 Z"
}
