# The cloud folder's pages, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES CloudFolderPage.qml CloudFolderEntry.qml
  CloudFolderPageSlot.qml
  CloudFolderDialogSlot.qml)
