# The device page with its orientation choice, the about and language pages
# and the device notice, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES
  DeviceInfoPage.qml
  OrientationPopup.qml
  AboutPage.qml
  LanguagePage.qml
  DeviceNoticePage.qml
  DeviceNoticePageSlot.qml
  DeviceInfoPageSlot.qml
  AboutPageSlot.qml
  LanguagePageSlot.qml)
