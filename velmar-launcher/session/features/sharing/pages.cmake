# The Wi-Fi sharing page, part of the window's QML module Velmar.Session
# (its body, ShareOptions, is the USB sharing page's too), and the transfer
# page that leads to it and to the other ways books come in.
set(VELMAR_FEATURE_PAGES WifiSharePage.qml TransferPage.qml
  TransferPageSlot.qml
  WifiSharePageSlot.qml)
