# The library page: its frame and twenty regions, the book list row, the
# cover cell, the shelf row of groups, the open group's head and the cover
# frame they show covers in. Part of the session's QML module (session/window/CMakeLists.txt).
set(VELMAR_SESSION_LIBRARY_QML
  qml/library/ThumbFrame.qml
  qml/library/BookListRow.qml
  qml/library/BookCoverCell.qml
  qml/library/ShelfRow.qml
  qml/library/LibraryGroupHeader.qml
  qml/library/LibraryPage.qml
  qml/hosts/LibraryHost.qml)
