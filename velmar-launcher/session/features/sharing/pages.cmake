# The Wi-Fi sharing page, part of the window's QML module Velmar.Session
# (its body, ShareOptions, is the USB sharing page's too).
set(VELMAR_FEATURE_PAGES WifiSharePage.qml)
