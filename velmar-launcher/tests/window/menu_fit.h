// How wide a popup menu's texts come out, measured by HarfBuzz's own
// shaper (hb-shape) in the menu's face, Noto Serif Italic at 36 pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>

#include "orvell_testing/process.h"

namespace menu_fit {

inline double label_width(const std::string& text) {
    if (text.empty()) return 0;
    if (!orvell_testing::have("hb-shape")) {
        ADD_FAILURE() << "hb-shape (libharfbuzz-bin) is not installed";
        return 0;
    }
    // The folder the programs take their faces from (VELMAR_FONT_DIR, else
    // the system's Noto folder).
    const char* dir = std::getenv("VELMAR_FONT_DIR");
    const std::string font =
        std::string(dir && *dir ? dir : "/usr/share/fonts/truetype/noto") + "/NotoSerif-Italic.ttf";
    // hb-shape reads its text in the locale's charset; at a hundred times
    // the size its whole-number advances are hundredths of a pixel.
    const auto out = orvell_testing::run(
        "export LC_ALL=C.UTF-8; hb-shape --font-size=3600 --no-glyph-names "
        "--no-clusters " +
        orvell_testing::sh(font) + " " + orvell_testing::sh(text));
    EXPECT_TRUE(out) << "hb-shape failed on " << text;
    if (!out) return 0;
    double px = 0;
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out->begin(), out->end(), advance); it != std::sregex_iterator(); ++it) {
        px += std::stod((*it)[1]);
    }
    return px / 100;
}

}  // namespace menu_fit
