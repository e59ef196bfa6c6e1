// IcClock: a clock face (a circle left open 0.01 short of its start at the
// top) with a long hand up and a short hand right and a little down.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 12 3 Q 15.7272 3.0021 18.3616 5.6387 Q 20.996 8.2753 20.995 12.0025 Q 20.994 15.7297 18.3581 18.3648 Q 15.7222 21 11.995 21 Q 8.2678 21 5.6319 18.3648 Q 2.996 15.7297 2.995 12.0025 Q 2.994 8.2753 5.6284 5.6387 Q 8.2628 3.0021 11.99 3 M 12 6 L 12 12 L 16 14"
}
