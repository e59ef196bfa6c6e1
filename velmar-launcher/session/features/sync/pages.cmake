# The sync page and its form, and the accounts page that leads to it, part
# of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES ProgressSyncPage.qml SyncForm.qml AccountsPage.qml
  AccountsPageSlot.qml
  ProgressSyncPageSlot.qml
  SyncFormDialogSlot.qml)
