# Manage books' page and its row, part of the window's QML module
# Velmar.Session.
set(VELMAR_FEATURE_PAGES ManageBooksPage.qml ManageRow.qml
  ManagePageSlot.qml)
