// IcSlash: one stroke from the top left to the bottom right, drawn over a glyph
// whose service is switched off.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 5 4.6 L 19.6 19.2"
}
