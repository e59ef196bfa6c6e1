# The session's features, one a line. A feature is its folder and its line
# here: the window joins each one's tables (properties.def, callbacks.def)
# and its pages (pages.cmake) in this order, and the features' build adds
# each folder that has code of its own (its CMakeLists.txt makes
# slate_session_<name>) to slate_session_feature_set. library/home is Home's
# tables and pages inside the library's folder. The session wires the
# features in start-up's wire_features, where each one's line names what it
# is made from; the root places a feature's slots by their index.
set(VELMAR_SESSION_FEATURES
  sync
  weather
  developer
  sharing
  usb_share
  search
  terminal
  lock
  keyboard
  network
  device
  catalogues
  updates
  setup
  clock
  book_details
  manage_books
  light
  bluetooth
  appearance
  apps
  library
  library/home
  power
  cloud)
