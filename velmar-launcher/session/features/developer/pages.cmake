# The developer access page, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES DeveloperAccessPage.qml
  DeveloperAccessPageSlot.qml)
