# The appearance pages, part of the window's QML module Velmar.Session: the
# settings index with its rows, Home and appearance, the sleep screen.
set(VELMAR_FEATURE_PAGES SettingsPage.qml SettingsIndexRow.qml SettingsIcon.qml AppearancePage.qml
  SleepAppearancePage.qml
  SettingsPageSlot.qml
  SleepAppearancePageSlot.qml
  AppearancePageSlot.qml)
