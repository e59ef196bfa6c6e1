// ReturnPage: the page that offers to go back to the device's own system
// (key "return"). Nothing in the session fills it or answers its buttons.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Go back to Kobo"

    property var return_what_happens: []
    property var return_putting_back: []
    property string return_note: ""
    property string return_detail: ""
    property string return_primary_label: ""
    property string return_secondary_label: ""
    property string return_back_label: ""

    signal primary()
    signal secondary()
}
