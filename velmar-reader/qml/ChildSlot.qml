// ChildSlot: one conditional child of the reader window's root.
//
// The child exists while `active` (its condition) holds: it is made when the
// condition turns true and destroyed, with everything typed, scrolled or
// dragged in it, when it turns false. The made item is named `name`, so a
// test or a screen finds it by its object name.
//
// A screen that is built fills `sourceComponent`:
//
//     ChildSlot {
//         index: 24; name: "RotationSheet"
//         active: root.win.bars_shown && root.win.open_panel === "rotate"
//         sourceComponent: Component { RotationSheet { win: root.win } }
//     }
//
// Until then the slot holds an empty item of that name: the condition and
// the stacking are in place, nothing draws and nothing takes a touch.
import QtQuick

Loader {
    id: slot

    // Its number among the root's children (drawing order) and its name.
    property int index: -1
    property string name: ""

    objectName: "slot:" + name
    asynchronous: false
    sourceComponent: placeholder

    onLoaded: item.objectName = slot.name

    Component {
        id: placeholder
        Item {}
    }
}
