// TransferPage: "Sharing and transfer" (key "transfer"): rows to the cable
// and Wi-Fi sharing pages, the book catalogues and developer access. No
// inputs; its rows raise open_usb_share, open_sharing, open_get_books and
// open_developer.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Sharing and transfer"

    signal open_usb_share()
    signal open_sharing()
    signal open_get_books()
    signal open_developer()
}
