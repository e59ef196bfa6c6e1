// IcDocument: a page with three text lines, the last one shorter: a text file.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 5.5 3.5 L 18.5 3.5 L 18.5 20.5 L 5.5 20.5 Z M 8.4 8 L 15.6 8 M 8.4 11.5 L 15.6 11.5 M 8.4 15 L 12.6 15"
}
