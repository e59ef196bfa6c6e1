# The lock page and its keypad, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES PinLockPage.qml PinKey.qml PinDot.qml
  LockPageSlot.qml)
