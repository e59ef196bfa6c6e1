// The host of "sleep-appearance": the sleep screen's choices bound to the
// window, each switch the window's both ways; back goes to "appearance".
import QtQuick
import Velmar.Session

SleepAppearancePage {
    id: host

    required property WindowModel win

    sleep_folder: host.win.sleep_folder
    Binding { target: host; property: "covers_full_screen"; value: host.win.covers_full_screen }
    Binding { target: host; property: "sleep_without_text"; value: host.win.sleep_without_text }
    Binding { target: host; property: "sleep_images"; value: host.win.sleep_images }
    onCovers_full_screenChanged: if (host.win.covers_full_screen !== host.covers_full_screen) host.win.covers_full_screen = host.covers_full_screen
    onSleep_without_textChanged: if (host.win.sleep_without_text !== host.sleep_without_text) host.win.sleep_without_text = host.sleep_without_text
    onSleep_imagesChanged: if (host.win.sleep_images !== host.sleep_images) host.win.sleep_images = host.sleep_images

    onBack: host.win.current_page = "appearance"
    onCovers_full_screen_toggled: host.win.raise.covers_full_screen_toggled()
    onSleep_without_text_toggled: host.win.raise.sleep_without_text_toggled()
    onSleep_screen_chosen: host.win.raise.sleep_images_toggled()
}
