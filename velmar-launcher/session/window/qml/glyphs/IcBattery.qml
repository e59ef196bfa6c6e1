// IcBattery: a battery lying on its side, its terminal at the right. It shows
// no charge: the battery's level is written beside it.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 2.6 7.9 L 18.4 7.9 L 18.4 16.1 L 2.6 16.1 Z M 19.4 10.4 L 21.2 10.4 L 21.2 13.6 L 19.4 13.6 Z"
}
