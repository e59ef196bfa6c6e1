// IcSearch: a magnifier: a ring and its handle, stroked.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 16.8 10.6 A 6.2 6.2 0 1 1 4.4 10.6 A 6.2 6.2 0 1 1 16.8 10.6 Z M 15.1 15.1 L 20 20"
}
