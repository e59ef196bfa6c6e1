# The USB sharing page, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES UsbSharePage.qml)
