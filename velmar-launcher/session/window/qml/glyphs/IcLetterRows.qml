// IcLetterRows: two rows of five letter cells, the second cell of the first
// row marked.
import QtQuick
import Velmar.Session

Outline {
    commands: "M 2 5.5 L 22 5.5 L 22 9.5 L 2 9.5 Z M 6 5.5 L 6 9.5 M 10 5.5 L 10 9.5 M 14 5.5 L 14 9.5 M 18 5.5 L 18 9.5 M 6.9 6.4 L 9.1 6.4 L 9.1 8.6 L 6.9 8.6 Z M 2 11.5 L 22 11.5 L 22 15.5 L 2 15.5 Z M 6 11.5 L 6 15.5 M 10 11.5 L 10 15.5 M 14 11.5 L 14 15.5 M 18 11.5 L 18 15.5"
}
