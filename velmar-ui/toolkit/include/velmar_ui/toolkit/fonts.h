// Font names as the screens write them, and the fonts a program registers.
//
// Screens name faces the way a font file names itself: "Noto Sans Bold",
// "Noto Serif Italic", "Noto Serif Display". Qt picks a face by family plus
// weight and style, so those names are split here, in one place. In QML the
// `Fonts` singleton of Velmar.Ui does the same:
//
//     Text { font: Fonts.font("Noto Sans Bold", 30) }
//     Text { font.family: Fonts.family(name); font.weight: Fonts.weight(name) }
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_ui::toolkit::fonts {

struct Face {
    std::string family;  // "Noto Sans"
    int weight = 400;    // CSS weights: 400 regular, 700 bold
    bool italic = false;

    bool operator==(const Face&) const = default;
};

// Splits trailing style words (Thin, ExtraLight, Light, Regular, Medium,
// SemiBold, Bold, ExtraBold, Black, Italic) off a face name. A name made only
// of style words, or with none, is a family as it stands. Families the font
// files spell differently are mapped ("Noto Sans Symbols 2" is "Noto Sans
// Symbols2").
Face resolve(std::string_view name);

// The font files the screens' faces come from, by file name.
const std::vector<std::string>& files();

// The folder the fonts are registered from when none is given: the
// VELMAR_FONT_DIR environment variable, else the system's Noto folder.
std::string default_dir();

// Whether fontconfig's own font set (its caches of the system's font
// folders) holds the file: Qt lists that set already, so registering the
// file again would only read and parse it a second time, at every start.
bool known_to_system(const std::string& path);

// Registers every file of files() found in `dir` with Qt (the application
// object must exist), but for those fontconfig's cached font set holds
// already (Qt knows them from there). Fails, naming the files, when one
// cannot be registered; the others are registered all the same.
orvell_platform::Status register_all(const std::string& dir);

}  // namespace velmar_ui::toolkit::fonts
