# The sync page and its form, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES ProgressSyncPage.qml SyncForm.qml)
