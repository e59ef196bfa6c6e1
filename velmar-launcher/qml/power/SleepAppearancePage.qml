// SleepAppearancePage: "Sleep appearance" ("sleep-appearance"): the sleep
// screen's source (the book's cover or the pictures in `sleep_folder`),
// covers full screen, and a sleep screen without text; the three switches
// are its owner's both ways.
//
// Its interface only: the page's own drawing comes with the apps and power
// pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Sleep appearance"

    property bool covers_full_screen: false
    property bool sleep_without_text: false
    property bool sleep_images: false
    property string sleep_folder: "velmar-linux/sleep"

    signal covers_full_screen_toggled()
    signal sleep_without_text_toggled()
    signal sleep_screen_chosen()
}
