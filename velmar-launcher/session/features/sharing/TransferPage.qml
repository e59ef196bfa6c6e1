// TransferPage: "Sharing and transfer" (key "transfer"): four rows under
// "Transfer", each handing over to the session, which prepares and opens
// the page behind it: the cable (open_usb_share), Wi-Fi sharing
// (open_sharing), the book catalogues (open_get_books) and developer access
// (open_developer). No inputs and no state; the rows never switch the page
// themselves.
import QtQuick
import Velmar.Session

PageFrame {
    id: transfer

    title: "Sharing and transfer"

    signal open_usb_share()
    signal open_sharing()
    signal open_get_books()
    signal open_developer()

    SectionHeading { x: 64; y: 318; width: 1136; height: 50; text: "Transfer" }
    SettingsRow {
        objectName: "TransferUsbRow"
        x: 64; y: 390; title: "Connect to computer"
        onTapped: transfer.open_usb_share()
    }
    SettingsRow {
        objectName: "TransferWifiRow"
        x: 64; y: 494; title: "Connect over Wi-Fi"
        onTapped: transfer.open_sharing()
    }
    SettingsRow {
        objectName: "TransferCataloguesRow"
        x: 64; y: 598; title: "Book catalogues"
        onTapped: transfer.open_get_books()
    }
    SettingsRow {
        objectName: "TransferDeveloperRow"
        x: 64; y: 702; title: "Developer access (SSH)"
        onTapped: transfer.open_developer()
    }
}
