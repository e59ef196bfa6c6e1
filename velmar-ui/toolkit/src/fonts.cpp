/*
 * Turns the face names the screens write into family, weight and italic, and makes the Noto files
 * behind them available to Qt. A name loses its style words from the right, and what remains goes
 * through the alias table to the family. Separately, register_all walks a fixed file list and
 * hands Qt just the files fontconfig does not already list. Both the system's set and the file
 * list are built on first use and kept for the process.
 */
#include "velmar_ui/toolkit/fonts.h"

#include <array>
#include <cstdlib>
#include <set>
#include <utility>

#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

#include "orvell_platform/text.h"

namespace velmar_ui::toolkit::fonts {

namespace {

struct StyleWord {
    std::string_view word;
    int weight;  // 0: not a weight (Italic)
};

constexpr std::array<StyleWord, 11> kStyleWords{{
    {"Thin", 100},
    {"ExtraLight", 200},
    {"Light", 300},
    {"Regular", 400},
    {"Medium", 500},
    {"SemiBold", 600},
    {"Bold", 700},
    {"ExtraBold", 800},
    {"Black", 900},
    {"Italic", 0},
    {"Oblique", 0},
}};

// Families whose font files name them differently from the screens.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kFamilyAliases{{
    {"Noto Sans Symbols 2", "Noto Sans Symbols2"},
}};

std::string family_of(std::string_view name) {
    for (const auto& [written, real] : kFamilyAliases) {
        if (written == name) return std::string(real);
    }
    return std::string(name);
}

// The match is exact and case-sensitive: "bold" is no style word and ends the scan in resolve.
const StyleWord* style_word(std::string_view word) {
    for (const auto& s : kStyleWords) {
        if (s.word == word) return &s;
    }
    return nullptr;
}

}  // namespace

// Paths are compared as plain strings, so another spelling of the same file, such as a doubled
// slash, counts as unknown.
bool known_to_system(const std::string& path) {
    // The system's font set, as fontconfig loaded it from its caches (the
    // same set Qt lists), read once.
    static const std::set<std::string> files = [] {
        std::set<std::string> found;
        FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                found.insert(reinterpret_cast<const char*>(file));
        }
        return found;
    }();
    return files.contains(path);
}

// "Noto Sans Bold Italic" gives up Italic, then Bold, and stops at Sans: family Noto Sans, weight
// 700, italic.
Face resolve(std::string_view name) {
    const std::string trimmed(orvell_platform::text::trim(name));
    Face face;
    std::string_view rest = trimmed;
    int weight = 0;
    bool italic = false;
    while (true) {
        const auto space = rest.find_last_of(' ');
        // The first word is never taken as a style, so the name "Bold" alone is a family of weight
        // 400.
        if (space == std::string_view::npos) break;
        const StyleWord* s = style_word(rest.substr(space + 1));
        if (!s) break;
        if (s->weight == 0) {
            italic = true;
        } else if (weight == 0) {
            // The weight nearest the end wins; an earlier one is still removed from the family.
            weight = s->weight;
        }
        rest = rest.substr(0, space);
        while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    }
    if (rest.empty()) {
        face.family = family_of(trimmed);
        return face;
    }
    face.family = family_of(rest);
    face.weight = weight == 0 ? 400 : weight;
    face.italic = italic;
    return face;
}

const std::vector<std::string>& files() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
        for (const char* family : {"NotoSans", "NotoSerif", "NotoSerifDisplay"}) {
            for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"}) {
                names.push_back(std::string(family) + "-" + style + ".ttf");
            }
        }
        names.push_back("NotoSansSymbols2-Regular.ttf");
        return names;
    }();
    return list;
}

std::string default_dir() {
    if (const char* dir = std::getenv("VELMAR_FONT_DIR"); dir && *dir) return dir;
    return "/usr/share/fonts/truetype/noto";
}

// One bad file does not stop the rest: the loop goes on, and the error lists each path that
// failed.
orvell_platform::Status register_all(const std::string& dir) {
    std::string failed;
    for (const auto& name : files()) {
        const std::string path = dir + "/" + name;
        if (known_to_system(path)) continue;
        if (QFontDatabase::addApplicationFont(QString::fromStdString(path)) < 0) {
            failed += failed.empty() ? "" : ", ";
            failed += orvell_platform::text::quoted(path);
        }
    }
    if (!failed.empty()) {
        return orvell_platform::fail(orvell_platform::ErrorKind::NotFound, "cannot register the fonts " + failed);
    }
    return {};
}

}  // namespace velmar_ui::toolkit::fonts
