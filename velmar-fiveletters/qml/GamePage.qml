// GamePage: the page frame of the five-letter window: the shared header band
// under this window's names (a back control, the "Light" action at the top
// right while there is one, the bold title and the hairline).
import QtQuick
import Velmar.Ui

Item {
    id: page

    property string title: ""
    property string back_label: "My Apps"
    property string action_label: ""
    property real page_width: Look.window_width

    signal back_clicked()
    signal action_clicked()

    x: 0
    y: 0
    width: page.page_width
    height: 223

    HeaderBar {
        objectName: "GamePageHeader"
        x: 0; y: 0; width: page.page_width
        back_text: page.back_label
        title: page.title
        action_text: page.action_label
        onBack_pressed: page.back_clicked()
        onAction_pressed: page.action_clicked()
    }
}
