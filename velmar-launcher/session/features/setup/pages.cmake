# The first-run setup's own steps (the welcome, the Home layout, adding
# books) and their frame, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES SetupStep.qml WelcomeStep.qml HomeLayoutStep.qml AddBooksStep.qml
  WelcomePageSlot.qml
  SetupLayoutPageSlot.qml
  AddBooksPageSlot.qml)
