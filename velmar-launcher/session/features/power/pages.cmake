# The power page, part of the window's QML module Velmar.Session: the page
# with its two panes, and the battery quick panel.
set(VELMAR_FEATURE_PAGES PowerPage.qml PowerBatteryPane.qml PowerKeyPane.qml BatteryPanel.qml
  PowerPageSlot.qml
  BatteryPanelSlot.qml)
