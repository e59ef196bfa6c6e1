# The power page, part of the window's QML module Velmar.Session: its page,
# its two panes and the battery quick panel.
set(VELMAR_FEATURE_PAGES)
