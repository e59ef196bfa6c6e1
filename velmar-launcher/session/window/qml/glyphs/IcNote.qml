// IcNote: a page with its top right corner folded and two text lines.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 5.6 3.2 L 14.4 3.2 L 18.4 7.2 L 18.4 20.8 L 5.6 20.8 Z M 14.4 3.2 L 14.4 7.2 L 18.4 7.2 M 8.6 11.6 L 15.4 11.6 M 8.6 15.4 L 13 15.4"
}
