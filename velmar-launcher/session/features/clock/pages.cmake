# The clock's pages, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES DateTimePage.qml TimeZonePage.qml SetTimePage.qml
  TimePageSlot.qml
  TimeZonePageSlot.qml
  SetTimePageSlot.qml)
