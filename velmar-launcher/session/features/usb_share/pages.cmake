# The USB sharing page and the page about connecting a computer by cable,
# part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES UsbSharePage.qml ConnectComputerPage.qml
  ConnectComputerPageSlot.qml
  UsbSharePageSlot.qml)
