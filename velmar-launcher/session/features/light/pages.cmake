# The front light's pages and its quick panel, part of the window's QML
# module Velmar.Session.
set(VELMAR_FEATURE_PAGES FrontlightPage.qml NaturalLightPage.qml LightQuickPanel.qml
  FrontlightPageSlot.qml
  NaturalLightPageSlot.qml
  LightPanelSlot.qml)
