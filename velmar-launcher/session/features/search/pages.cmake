# The search page, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES SearchPage.qml
  SearchPageSlot.qml)
