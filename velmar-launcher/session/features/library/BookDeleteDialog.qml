// BookDeleteDialog: the library's question before a book's file is removed,
// over the window while `opening_title` holds the file's name. The library
// answers "Delete" (delete_book) and "Keep" or a tap outside the panel
// (keep_book), and closes it by clearing `opening_title`; so does any page
// change of the window.
import QtQuick
import Velmar.Session

DeleteDialog {
    id: host

    required property WindowModel win

    is_folder: host.win.opening_flag
    name: host.win.opening_title

    onKept: host.win.raise.keep_book()
    onConfirmed: host.win.raise.delete_book()
}
