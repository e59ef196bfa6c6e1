// IcChevronUp: an open chevron pointing up, the mark of something folded out
// or of a step back up a list.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 5.5 14.5 L 12 8 L 18.5 14.5"
}
