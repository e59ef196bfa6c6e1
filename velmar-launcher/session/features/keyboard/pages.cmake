# The keyboard's band, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES ScreenKeyboard.qml
  ScreenKeyboardSlot.qml)
