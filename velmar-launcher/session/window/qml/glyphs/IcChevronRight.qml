// IcChevronRight: an open chevron pointing right, the trailing mark of a row that
// leads to a page of its own.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 9.5 5.5 L 16 12 L 9.5 18.5"
}
