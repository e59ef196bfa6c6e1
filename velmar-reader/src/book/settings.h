// What the document engine needs before a book can be opened, gathered
// once per run from the environment of whoever started the reader.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/services/conf.h"

namespace velmar_reader::book {

struct Settings {
    std::optional<std::uint32_t> font_px;  // VELMAR_READER_FONT_PX: replaces every book's size
    std::filesystem::path fonts;           // the engine's fonts folder
    std::filesystem::path data;            // the engine's data folder
    std::filesystem::path card;            // the card's fonts folder
    std::filesystem::path books;           // the Books folder, which an HTML book's files must lie in
    std::string fallback_face;
    std::vector<std::string> faces;  // the font list
    std::vector<std::filesystem::path> card_dirs;
    std::optional<std::filesystem::path> cache;  // none: no document cache
    std::uint32_t storage_mb = 10;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Reads the settings for a page of that size, keeping the fonts
    // manifest up to date on the way; the error is a whole sentence.
    static orvell_platform::Result<Settings> read(std::uint32_t width, std::uint32_t height);
};

// The number rule of VELMAR_READER_FONT_PX and VELMAR_READER_STORAGE_MB:
// trimmed, digits after at most one "+", within 32 bits.
std::optional<std::uint32_t> env_number(std::string_view value);

// "fonts.manifest" in the reader's state folder.
std::filesystem::path manifest_path();

// reader.conf, the reader's settings file, in the reader's data folder
// (the folder the statistics and the migration look in too). Every mode
// reads it from here.
std::filesystem::path conf_path();
// reader.conf parsed; a missing file gives the shipping settings, another
// read error its sentence ("cannot read {path}: {error}").
orvell_platform::Result<velmar_ui::conf::Conf> load_conf();

}  // namespace velmar_reader::book
