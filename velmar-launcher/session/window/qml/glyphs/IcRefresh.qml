// IcRefresh: a circular arrow open at the right: about 324 degrees of a
// circle of radius 7.5, anticlockwise, and its arrow head just right of
// where it starts.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 18.5 8.3 Q 17.149 5.8902 14.5572 4.9327 Q 11.9654 3.9752 9.3718 4.928 Q 6.7783 5.8808 5.4227 8.2885 Q 4.0672 10.6962 4.5976 13.4078 Q 5.1281 16.1195 7.291 17.8389 Q 9.4538 19.5583 12.2153 19.4636 Q 14.9767 19.3688 17.0166 17.5053 Q 19.0566 15.6417 19.4 12.9001 M 14.6 7.2 L 18.8 8.5 L 20 4.3"
}
