// AboutPage: "About" (key "about"), followed by a blank and the product's
// name when it has one, and two fixed notes: free software, and where the
// device's own address is to be found.
import QtQuick
import Velmar.Session

PageFrame {
    id: page

    property string product_name: ""

    title: page.product_name === "" ? "About" : "About " + page.product_name

    NoteText {
        objectName: "AboutFreeNote"
        x: 64; y: 326; width: 1136
        paragraphs: ["Free software. Everything on this device is open, and", "the sources are public."]
    }
    NoteText {
        objectName: "AboutAddressNote"
        x: 64; y: 470; width: 1136
        paragraphs: ["Plugged into a computer, the device answers on its own",
                     "address. Device information has it."]
    }
}
