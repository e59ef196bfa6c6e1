// IcLock: a padlock, the mark of a secured network: the body and the
// shackle over it, stroked, no fill.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 6.8 10.6 L 17.2 10.6 L 17.2 19.4 L 6.8 19.4 Z M 9 10.6 L 9 8 A 3 3 0 0 1 15 8 L 15 10.6"
}
