// IcCalculator: a calculator: its body, its display and nine keys, three rows of
// three dashes.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 5.6 2.6 L 18.4 2.6 L 18.4 21.4 L 5.6 21.4 Z M 8.2 5.6 L 15.8 5.6 L 15.8 8.8 L 8.2 8.8 Z M 8.4 12.2 L 9.8 12.2 M 11.3 12.2 L 12.7 12.2 M 14.2 12.2 L 15.6 12.2 M 8.4 15.2 L 9.8 15.2 M 11.3 15.2 L 12.7 15.2 M 14.2 15.2 L 15.6 15.2 M 8.4 18.2 L 9.8 18.2 M 11.3 18.2 L 12.7 18.2 M 14.2 18.2 L 15.6 18.2"
}
