# The book details sheet, part of the window's QML module Velmar.Session
# (an app's details show in the same sheet).
set(VELMAR_FEATURE_PAGES BookDetailsSheet.qml
  BookDetailsSheetSlot.qml)
