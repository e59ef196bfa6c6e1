# The Wi-Fi pages, their rows and notes, the login page's fields and the
# Wi-Fi quick panel, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES
  WifiPage.qml
  WifiNetworksPage.qml
  WifiEditPage.qml
  WifiLoginPage.qml
  WifiNetworkRow.qml
  WifiJoinNote.qml
  WifiEditNote.qml
  WifiEditPager.qml
  WifiPanel.qml
  WifiPageSlot.qml
  WifiJoinPageSlot.qml
  WifiEditPageSlot.qml
  WifiLoginPageSlot.qml
  WifiPanelSlot.qml)
