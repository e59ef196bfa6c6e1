// IcPawn: a chess pawn: a round head (closed, 0.01 short of its start
// before the close), a collar, a tapering body and a base.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 12 3.8 Q 13.0762 3.8021 13.8361 4.5642 Q 14.596 5.3263 14.595 6.4025 Q 14.594 7.4787 13.8326 8.2394 Q 13.0712 9 11.995 9 Q 10.9188 9 10.1574 8.2394 Q 9.396 7.4787 9.395 6.4025 Q 9.394 5.3263 10.1539 4.5642 Q 10.9138 3.8021 11.99 3.8 Z M 9.4 9.6 L 14.6 9.6 M 10.8 9.6 L 9.4 17 M 13.2 9.6 L 14.6 17 M 7.4 17 L 16.6 17 L 17.6 20.6 L 6.4 20.6 Z"
}
