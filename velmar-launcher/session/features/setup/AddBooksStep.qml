// AddBooksStep: how books reach the device ("add-books"); in the setup's
// frame, though no step of the setup shows it.
import QtQuick

SetupStep {
    title: "Add books"
    blocks: [
        { y: 430, lines: ["Three ways, all in Settings."] },
        { y: 520, lines: ["Connect to computer hands the card to a computer",
                          "over the cable, as a drive. Copy books into Books."] },
        { y: 660, lines: ["Connect over Wi Fi shows an address a browser on",
                          "the same network can drop books into."] },
        { y: 800, lines: ["Get books, on Home, reads a catalogue you name:",
                          "a calibre server, or any OPDS feed."] }
    ]
}
