// LookupNextArea: the dictionary card's header as a button to the first
// page of the next answer (present only with two answers or more).
import QtQuick
import Velmar.Ui
import Velmar.Reader

TouchArea {
    id: area

    required property WindowModel win

    x: 0
    y: 1
    width: area.win.lookup_width
    height: area.win.lookup_title_y - area.win.lookup_y - 1
    onClicked: area.win.raise.step_lookup(area.win.lookup_next)
}
