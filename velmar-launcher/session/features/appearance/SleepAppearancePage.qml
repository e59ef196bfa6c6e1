// SleepAppearancePage: "Sleep appearance" ("sleep-appearance"): covers full
// screen, a sleep screen without text, and the sleep screen's picture (the
// book's cover or the pictures in `sleep_folder`). The three settings are
// the page's from a tap until its owner writes them again; each report
// carries the value the user asked for. Its only state is the
// open list, closed each time the page is made.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

PageFrame {
    id: page

    title: "Sleep appearance"

    property bool covers_full_screen: false
    property bool sleep_without_text: false
    property bool sleep_images: false
    property string sleep_folder: "velmar-linux/sleep"
    property string open_choice: ""

    signal covers_full_screen_toggled(bool on)
    signal sleep_without_text_toggled(bool on)
    signal sleep_screen_chosen(bool images)

    SectionHeading {
        objectName: "SleepHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Sleep Screen"
    }
    OptionRow {
        id: covers_row

        objectName: "CoversRow"
        x: 64; y: 390
        label: "Show book covers full screen"
        rule: false
        onToggled: {
            page.covers_full_screen = covers_row.checked;
            page.covers_full_screen_toggled(page.covers_full_screen);
        }
    }
    Binding { target: covers_row; property: "checked"; value: page.covers_full_screen }
    OptionRow {
        id: text_row

        objectName: "WithoutTextRow"
        x: 64; y: 494
        label: "Sleep screen without text"
        rule: false
        onToggled: {
            page.sleep_without_text = text_row.checked;
            page.sleep_without_text_toggled(page.sleep_without_text);
        }
    }
    Binding { target: text_row; property: "checked"; value: page.sleep_without_text }
    Stepper {
        objectName: "PictureRow"
        x: 64; y: 598
        label: "Sleep screen"
        value: page.sleep_images ? "My images" : "Cover"
        open: page.open_choice === "images"
        onClicked: page.open_choice = page.open_choice === "images" ? "" : "images"
    }
    NoteText {
        objectName: "SleepNote"
        x: 64; y: 714
        paragraphs: ["Add PNG, JPEG or PGM files to " + page.sleep_folder + ".",
                     "Images take turns. If none can be read, your cover is used."]
    }
    Loader {
        active: page.open_choice === "images"
        sourceComponent: OptionChip {
            objectName: "PictureChoices"
            list_x: 810
            list_y: 660
            entries: ["Cover", "My images"]
            current: page.sleep_images ? 1 : 0
            onPicked: (index) => {
                page.sleep_images = index === 1;
                page.sleep_screen_chosen(page.sleep_images);
                page.open_choice = "";
            }
            onDismissed: page.open_choice = ""
        }
    }
}
