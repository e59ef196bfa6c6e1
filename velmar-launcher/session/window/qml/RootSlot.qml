// RootSlot: one conditional child of the session window's root.
//
// The child exists while `active` (its condition) holds: it is made when the
// condition turns true and destroyed, with everything typed, scrolled or
// opened in it, when it turns false. What must outlive a visit lives in the
// window's properties. The made item is named `name`, so tests and the
// loop find it by its object name.
//
// A slot whose screen is built fills `sourceComponent`:
//
//     RootSlot {
//         index: 21; name: "SetTimePage"
//         active: root.win.current_page === Pages.time_set
//         sourceComponent: Component { SetTimePage { message: root.win.clock_message } }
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

    onLoaded: slot.item.objectName = slot.name

    Component {
        id: placeholder
        Item {}
    }
}
