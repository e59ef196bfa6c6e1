# The library's pages, part of the window's QML module Velmar.Session: the
# page with its rows, cells, shelf rows, open group's head and cover frame;
# the book chooser and its row; the name entry; the removal question.
set(VELMAR_FEATURE_PAGES
  ThumbFrame.qml
  BookListRow.qml
  BookCoverCell.qml
  ShelfRow.qml
  LibraryGroupHeader.qml
  LibraryPage.qml
  ChooserBookRow.qml
  CollectionChooserSheet.qml
  CollectionNameEntry.qml
  DeleteDialog.qml
  BookDeleteDialog.qml
  LibraryPageSlot.qml
  CollectionChooserSheetSlot.qml
  BookDeleteDialogSlot.qml
  CollectionNameDialogSlot.qml)
