// TouchArea: the one touch area every screen uses.
//
// A touch area takes the touches that land on it (the topmost enabled,
// visible area under the finger gets the touch; areas beneath it see
// nothing) and keeps the pointer from the press until the release, wherever
// the finger goes meanwhile.
//
// Properties (read-only unless noted):
//   enabled            (Item's, writable) a disabled area takes no touches,
//                      so the touch goes to what lies beneath it
//   pressed            bool, true from the press until the release or cancel
//   mouse_x, mouse_y   the pointer's last position, in the area's coordinates
//                      (updated on press, on every move while pressed and on
//                      release)
//   pressed_x, pressed_y  where the current (or last) press began, in the
//                      area's coordinates
//
// Callbacks (signals), in the order one touch raises them:
//   pointer_event(kind)  kind TouchArea.Down on the press;
//                        TouchArea.Move on each move while pressed (after
//                        moved);
//                        TouchArea.Up on the release, wherever it happens;
//                        TouchArea.Cancel when the press is withdrawn (the
//                        area is disabled, hidden or destroyed meanwhile, or
//                        another item takes the pointer over)
//   moved()              the pointer moved while pressed
//   clicked()            a tap: a left-button press and a release inside the
//                        area; raised BEFORE pointer_event(TouchArea.Up)
//   double_clicked()     a second tap soon after the first (500 ms)
//
// So one tap gives: pointer_event(Down), clicked(), pointer_event(Up).
// A release outside the area gives pointer_event(Up) and no clicked().
import QtQuick

Item {
    id: root

    enum Kind { Down, Up, Move, Cancel }

    readonly property bool pressed: state.pressed
    readonly property real mouse_x: state.mouse_x
    readonly property real mouse_y: state.mouse_y
    readonly property real pressed_x: state.pressed_x
    readonly property real pressed_y: state.pressed_y

    signal clicked()
    signal double_clicked()
    signal moved()
    signal pointer_event(int kind)

    // MouseArea updates its own position and pressed state only after its
    // handlers ran; the callbacks here must see the event's position.
    QtObject {
        id: state
        property bool pressed: false
        property real mouse_x: 0
        property real mouse_y: 0
        property real pressed_x: 0
        property real pressed_y: 0

        function at(mouse) {
            state.mouse_x = mouse.x;
            state.mouse_y = mouse.y;
        }
    }

    MouseArea {
        id: area

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        enabled: root.enabled
        // Hover would turn every pointer move into work for every area
        // under it; touches need none of it.
        hoverEnabled: false
        preventStealing: false

        onPressed: (mouse) => {
            state.at(mouse);
            state.pressed_x = mouse.x;
            state.pressed_y = mouse.y;
            state.pressed = true;
            root.pointer_event(TouchArea.Down);
        }
        onPositionChanged: (mouse) => {
            if (!state.pressed)
                return;
            state.at(mouse);
            root.moved();
            root.pointer_event(TouchArea.Move);
        }
        onReleased: (mouse) => {
            if (!state.pressed)
                return;
            state.at(mouse);
            state.pressed = false;
            // A tap is a press and a release inside the area; it is reported
            // before the release itself.
            if (mouse.x >= 0 && mouse.y >= 0 && mouse.x < root.width && mouse.y < root.height)
                root.clicked();
            root.pointer_event(TouchArea.Up);
        }
        onCanceled: {
            if (!state.pressed)
                return;
            state.pressed = false;
            root.pointer_event(TouchArea.Cancel);
        }
        onDoubleClicked: root.double_clicked()
    }
}
