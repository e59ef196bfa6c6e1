// TerminalPage: "Terminal" (key "terminal"). The session draws the shell's
// character grid straight into the panel picture inside the box it
// publishes (`terminal_x` .. `terminal_height`); the page draws nothing
// there while a shell runs and owns what is around it: the focus holder
// that carries every key press to the shell (terminal_typed with the key's
// text and whether Control was held), the touch surface over the grid, the
// "Scrolled back" badge with its tap area (terminal_scroll_to_live), and the
// notice over the grid once the shell has ended (`terminal_open`), whose
// tap asks for another shell (terminal_restart).
//
// Only a release on the grid counts. It first gives the focus back to the
// holder, so typing always reaches the shell after a touch; then, with the
// notice shown, it restarts and no swipe counts; otherwise a drag of more
// than 120 down goes back into the history (terminal_scrolled +1) and more
// than 120 up comes forward (-1), one step per swipe however long.
// The conditional and repeated parts reach the page's members by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Terminal"

    property bool terminal_open: false
    property bool terminal_scrolled_back: false
    property real terminal_width: 0
    property real terminal_height: 0
    property real terminal_x: 0
    property real terminal_y: 0

    signal terminal_typed(string text, bool ctrl)
    signal terminal_restart()
    signal terminal_scrolled(int lines)
    signal terminal_scroll_to_live()

    // The on-screen keyboard types its special keys as bare key codes; the
    // shell's side reads them as the keyboard's own characters.
    readonly property var key_texts: ({
        [Qt.Key_Backspace]: "\u0008", [Qt.Key_Tab]: "\u0009", [Qt.Key_Return]: "\u000A",
        [Qt.Key_Enter]: "\u000A", [Qt.Key_Escape]: "\u001B", [Qt.Key_Delete]: "\u007F",
        [Qt.Key_Up]: "\uF700", [Qt.Key_Down]: "\uF701", [Qt.Key_Left]: "\uF702", [Qt.Key_Right]: "\uF703",
        [Qt.Key_Home]: "\uF729", [Qt.Key_End]: "\uF72B", [Qt.Key_PageUp]: "\uF72C", [Qt.Key_PageDown]: "\uF72D"
    })

    function key_text(event) {
        const special = page.key_texts[event.key];
        return special !== undefined ? special : event.text;
    }

    Loader {
        active: page.terminal_scrolled_back
        sourceComponent: Item {
            Text {
                objectName: "TerminalScrolledBadge"
                width: Math.min(isNaN(implicitWidth) ? 460 : implicitWidth, 460)
                height: implicitHeight
                x: 1200 - width
                y: 186
                text: "Scrolled back"
                font: Fonts.font("Noto Sans", 30)
                color: Style.muted
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            TouchArea {
                objectName: "TerminalLiveArea"
                x: 900; y: 160; width: 300; height: 100
                onClicked: page.terminal_scroll_to_live()
            }
        }
    }
    Item {
        id: holder

        objectName: "TerminalFocus"
        x: page.terminal_x
        y: page.terminal_y
        width: page.terminal_width
        height: page.terminal_height
        focus: true

        Keys.onPressed: (event) => {
            event.accepted = true;
            page.terminal_typed(page.key_text(event), (event.modifiers & Qt.ControlModifier) !== 0);
        }
        Keys.onReleased: (event) => { event.accepted = true; }

        TouchArea {
            id: surface

            objectName: "TerminalSurface"
            x: 0; y: 0
            width: holder.width
            height: holder.height
            onPointer_event: (kind) => {
                if (kind !== TouchArea.Up) return;
                holder.forceActiveFocus();
                if (page.terminal_open) {
                    page.terminal_restart();
                    return;
                }
                const dy = surface.mouse_y - surface.pressed_y;
                if (dy > 120) page.terminal_scrolled(1);
                else if (-dy > 120) page.terminal_scrolled(-1);
            }
        }
    }
    Loader {
        active: page.terminal_open
        sourceComponent: Rectangle {
            objectName: "TerminalClosedNotice"
            x: page.terminal_x
            y: page.terminal_y
            width: page.terminal_width
            height: page.terminal_height
            color: Style.ground

            Text {
                objectName: "TerminalClosedText"
                x: 0; y: 0
                width: parent.width
                height: parent.height
                text: "The shell has closed. Tap to start another."
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
            }
        }
    }
    Component.onCompleted: holder.forceActiveFocus()
}
