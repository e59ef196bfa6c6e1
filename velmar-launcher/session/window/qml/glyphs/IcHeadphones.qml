// IcHeadphones: headphones: a band arching over the top and two ear cups.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 4 14 L 4 11 C 4 0 20 0 20 11 L 20 14 M 4 12 L 7 12 L 7 21 L 4 21 Z M 17 12 L 20 12 L 20 21 L 17 21 Z"
}
