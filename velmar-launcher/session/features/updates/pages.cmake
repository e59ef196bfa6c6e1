# The software pages and Add apps' row, part of the window's QML module
# Velmar.Session.
set(VELMAR_FEATURE_PAGES UpdatePage.qml AddAppsPage.qml AppPackageRow.qml
  UpdatePageSlot.qml
  AddAppsPageSlot.qml)
