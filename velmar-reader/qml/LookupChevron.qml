// LookupChevron: the dictionary card's header chevron. It has no action of
// its own; it marks the header as the way to the next answer.
import QtQuick
import Velmar.Ui
import Velmar.Reader

IcChevronDown {
    required property WindowModel win

    x: win.dict_close_x
    y: 31
    size: 34
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
}
