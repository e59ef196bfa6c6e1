// The apps page's plain rows, as the feature's view record holds them (the
// window's tables name them for its AppEntryRecord list).
#pragma once

#include <string>

namespace velmar_launcher::features::apps {

// An app of the page: the line under its name, its category's label (upper
// right), its version line (lower right), its name and its glyph's code.
struct AppEntry {
    std::string subtitle;
    std::string tag;
    std::string note;
    std::string title;
    int glyph = 0;
    friend bool operator==(const AppEntry&, const AppEntry&) = default;
};

}  // namespace velmar_launcher::features::apps
