// DeviceInfoPage: "Device information" (key "device"), three panels of
// facts about the device, its software and its storage, one shown at a time
// (`device_page`, its owner's: the footer asks for another through
// `paged`). The page shows what its inputs hold and computes no text; its
// own state is the open choice list and, once the user has picked one, the
// orientation word, which from then on no longer follows `auto_rotate`
// (the window's choice handler may refuse it, the pick stays shown until
// the page is opened again).
//
// The serial row raises `serial_tapped`, an orientation pick
// `orientation_chosen` with "auto" or "portrait", the "Go back to Kobo"
// row `return_tapped`. That row (and its "Kobo" heading) shows only while
// the folders are on a card and something answers the return
// (`return_served`): a row that does nothing is never offered.
// The panels reach the page's members by id across their own component's
// edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: info

    title: "Device information"

    property string device_model: "Kobo Libra 2"
    property string device_board: "E70K14"
    property string device_display: "7 inch E Ink, 300 ppi"
    property string device_serial: ""
    property string runtime_version: ""
    property string session_kind: ""
    property string linux_version: ""
    property bool has_rotation_sensor: false
    property string orientation_key: "auto"
    property string books_size: ""
    property string storage_label: "System"
    property string storage_used: ""
    property string storage_available: ""
    property real storage_used_fraction: 0
    property string books_folder: "books"
    property string fonts_folder: "fonts"
    property var storage_notes: ["Plug the device into a computer to fill these two folders",
        "on the card. A font you add shows up in your books."]
    property bool folders_on_card: true
    property bool return_served: false
    property string network_address: ""
    property int device_page: 0

    property string open_choice: ""
    readonly property var orientation_choices: ["Auto rotate", "Portrait"]

    signal orientation_chosen(string key)
    signal serial_tapped()
    signal return_tapped()
    signal paged(int page)

    function pick_orientation(index) {
        info.orientation_key = index === 0 ? "auto" : "portrait";
        info.orientation_chosen(info.orientation_key);
        info.open_choice = "";
    }

    Loader {
        active: info.device_page === 0
        sourceComponent: Item {
            objectName: "DeviceFactsPage"
            width: WindowSize.width
            height: 1680

            SectionHeading { x: 64; y: 318; width: 1136; height: 50; text: "Device" }
            SettingsRow {
                objectName: "DeviceModelRow"
                x: 64; y: 390; title: "Model"; value: info.device_model; chevron: false
            }
            SettingsRow {
                objectName: "DeviceBoardRow"
                x: 64; y: 494; title: "Board"; value: info.device_board; chevron: false
            }
            SettingsRow {
                objectName: "DeviceDisplayRow"
                x: 64; y: 598; title: "Display"; value: info.device_display; chevron: false
            }
            SettingsRow {
                objectName: "DeviceSerialRow"
                x: 64; y: 702; title: "Serial"; value: info.device_serial; chevron: false; rule: false
                onTapped: info.serial_tapped()
            }
            SectionHeading { x: 64; y: 842; width: 1136; height: 50; text: "Software" }
            SettingsRow {
                objectName: "DeviceSoftwareRow"
                x: 64; y: 914; title: "Software"; value: info.runtime_version
                subtitle: info.session_kind; chevron: false
            }
            SettingsRow {
                objectName: "DeviceLinuxRow"
                x: 64; y: 1018; title: "Linux"; value: info.linux_version; chevron: false
            }
        }
    }
    Loader {
        active: info.device_page === 1
        sourceComponent: Item {
            objectName: "DeviceScreenPage"
            width: WindowSize.width
            height: 1680

            SectionHeading { x: 64; y: 318; width: 1136; height: 50; text: "Screen" }
            Loader {
                x: 64
                y: 390
                active: info.folders_on_card || info.has_rotation_sensor
                sourceComponent: Stepper {
                    objectName: "OrientationChooserRow"
                    label: "Screen orientation:"
                    value: info.orientation_key === "auto" ? "Auto rotate" : "Portrait"
                    open: info.open_choice === "orientation"
                    onClicked: info.open_choice = info.open_choice === "orientation" ? "" : "orientation"
                }
            }
            Loader {
                x: 64
                y: 390
                active: !info.folders_on_card && !info.has_rotation_sensor
                sourceComponent: SettingsRow {
                    objectName: "OrientationFixedRow"
                    title: "Screen orientation:"
                    value: "Portrait"
                    chevron: false
                }
            }
            SectionHeading { x: 64; y: 558; width: 1136; height: 50; text: "Storage" }
            Frame {
                objectName: "StorageBar"
                x: 64
                y: 634
                width: 1136
                height: 30
                color: Style.ground
                frame_width: 3
                frame_color: Style.ink

                Rectangle {
                    objectName: "StorageFill"
                    x: 4
                    y: 4
                    height: 22
                    // The session keeps the fraction within 0..1; a figure
                    // outside it never draws past the frame.
                    width: 1128 * Math.max(0, Math.min(1, info.storage_used_fraction || 0))
                    color: Style.ink
                }
            }
            SettingsRow {
                objectName: "StorageBooksRow"
                x: 64; y: 698; title: "Books"; value: info.books_size; chevron: false
            }
            SettingsRow {
                objectName: "StorageUsedRow"
                x: 64; y: 802; title: info.storage_label; value: info.storage_used; chevron: false
            }
            SettingsRow {
                objectName: "StorageFreeRow"
                x: 64; y: 906; title: "Free"; value: info.storage_available; chevron: false; rule: false
            }
        }
    }
    Loader {
        active: info.device_page === 2
        sourceComponent: Item {
            objectName: "DeviceFoldersPage"
            width: WindowSize.width
            height: 1680

            SectionHeading { x: 64; y: 318; width: 1136; height: 50; text: "Folders" }
            SettingsRow {
                objectName: "BooksFolderRow"
                x: 64; y: 390; title: "Books folder"; value: info.books_folder; chevron: false
            }
            SettingsRow {
                objectName: "FontsFolderRow"
                x: 64; y: 494; title: "Fonts folder"; value: info.fonts_folder; chevron: false; rule: false
            }
            NoteText {
                objectName: "StorageNotes"
                x: 64
                y: 602
                paragraphs: info.storage_notes
            }
            SectionHeading { x: 64; y: 732; width: 1136; height: 50; text: "Network" }
            SettingsRow {
                objectName: "SshRow"
                x: 64; y: 804; title: "SSH"; value: info.network_address; chevron: false; rule: false
            }
            Loader {
                x: 64
                y: 908
                active: info.folders_on_card && info.return_served
                sourceComponent: SectionHeading {
                    objectName: "KoboHeading"
                    width: 1136
                    height: 50
                    text: "Kobo"
                }
            }
            Loader {
                x: 64
                y: 980
                active: info.folders_on_card && info.return_served
                sourceComponent: SettingsRow {
                    objectName: "GoBackRow"
                    title: "Go back to Kobo"
                    rule: false
                    onTapped: info.return_tapped()
                }
            }
        }
    }
    ActionFooter {
        objectName: "DeviceFooter"
        page: info.device_page
        page_count: 3
        onPaged: (step) => {
            info.open_choice = "";
            info.paged(info.device_page + step);
        }
    }
    Loader {
        active: info.open_choice === "orientation"
        sourceComponent: OrientationPopup {
            objectName: "OrientationPopup"
            entries: info.orientation_choices
            current: info.orientation_key === "auto" ? 0 : 1
            onPicked: (index) => info.pick_orientation(index)
            onDismissed: info.open_choice = ""
        }
    }
}
