// A world in which the reader's engine can start here: a fonts folder with
// Noto Serif from fonts-noto-core, the engine's data folder as the build
// puts it together (our per-format stylesheets, Debian's hyphenation
// dictionaries), a card and a state folder, and the variables that point at
// them.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "helpers.h"
#include "orvell_testing/files.h"

namespace reader_test {

inline const char* const kNotoSerif = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";

struct EngineWorld {
    orvell_testing::TempDir dir;
    EngineWorld() {
        std::filesystem::create_directories(dir / "fonts");
        std::error_code ec;
        std::filesystem::create_symlink(kNotoSerif, dir / "fonts/NotoSerif-Regular.ttf", ec);
        std::filesystem::create_directories(dir / "card");
        std::filesystem::create_directories(dir / "state");
    }
    static bool usable() { return std::filesystem::exists(kNotoSerif); }
    std::filesystem::path fonts() const { return dir / "fonts"; }
    std::filesystem::path data() const { return CRENGINE_DATA_DIR; }
    // The environment of a reader run in this world.
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"VELMAR_READER_FONTS", fonts().string()},
                {"VELMAR_READER_DATA", data().string()},
                {"VELMAR_READER_CARD_FONTS", (dir / "card").string()},
                {"VELMAR_READER_STATE_DIR", (dir / "state").string()},
                {"VELMAR_DATA_DIR", (dir / "readerdata").string()},
                {"VELMAR_NOTES_DIR", (dir / "notes").string()},
                {"VELMAR_READER_NO_CACHE", std::nullopt},
                {"VELMAR_READER_FONT_PX", std::nullopt},
                {"VELMAR_READER_STORAGE_MB", std::nullopt}};
    }
};

}  // namespace reader_test
