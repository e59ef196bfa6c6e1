// Books for the mode tests, made in the test set-up by pandoc and calibre
// (the committed small books come from testdata/books).
#pragma once

#include <string>

#include "helpers.h"
#include "orvell_testing/process.h"

namespace reader_test {

// A PNG of w x h with a dark frame, made by Pillow; false when it cannot be.
inline bool make_png(const fs::path& out, int w, int h) {
    const std::string script = "from PIL import Image, ImageDraw; im = Image.new(\"L\", (" + std::to_string(w) + ", " +
                               std::to_string(h) + "), 255); ImageDraw.Draw(im).rectangle([0, 0, " +
                               std::to_string(w - 1) + ", " + std::to_string(h - 1) +
                               "], outline=0, width=8); im.save(\"" + out.string() + "\")";
    return orvell_testing::run("/usr/bin/python3 -c '" + script + "'").has_value();
}

// An EPUB made by pandoc from a little Markdown, with that cover (none
// when cover is empty).
inline bool pandoc_epub(const fs::path& out, const fs::path& cover, const std::string& body = {}) {
    if (!orvell_testing::have("pandoc")) return false;
    const fs::path md = out.parent_path() / (out.stem().string() + ".md");
    std::ofstream(md) << "---\ntitle: Made Here\nauthor: Pan Doc\nlang: en-GB\n---\n\n# First\n\n"
                      << (body.empty() ? "Some words of a first chapter.\n" : body) << "\n# Second\n\nMore words.\n";
    std::string cmd = "pandoc --quiet '" + md.string() + "' -o '" + out.string() + "'";
    if (!cover.empty()) cmd += " --epub-cover-image='" + cover.string() + "'";
    return orvell_testing::run(cmd).has_value();
}

// The same book converted by calibre's ebook-convert into its own EPUB.
inline bool calibre_epub(const fs::path& from, const fs::path& out) {
    if (!orvell_testing::have("ebook-convert")) return false;
    return orvell_testing::run("ebook-convert '" + from.string() + "' '" + out.string() + "' >/dev/null 2>&1")
        .has_value();
}

}  // namespace reader_test
