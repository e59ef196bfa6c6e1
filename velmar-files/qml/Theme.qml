// Theme: what the Files screens share beyond the shared `Look`'s palette
// (which the window binds to the program's dark-mode setting).
pragma Singleton
import QtQuick

QtObject {
    // Rows a page shows, in the listing and on the Move page.
    readonly property int rows_per_page: 8
}
