// Which files of the Books folder are books the device can open.
#pragma once

#include <string_view>

namespace velmar_launcher::applications {

// The built-in KOReader app description; its opens= line lists the formats
// it takes besides EPUB.
extern const char* const kKoreaderApp;

// Both ask a path's last part (a path's native() or a bare file name).
// An EPUB by its extension (any ASCII letter case).
bool is_epub(std::string_view path);
// An EPUB, or an extension (ASCII case ignored) on KOReader's opens= line.
// A file without an extension, or whose extension is not UTF-8, is not.
bool can_open(std::string_view path);

}  // namespace velmar_launcher::applications
