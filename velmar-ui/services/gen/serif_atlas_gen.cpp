// Builds the serif atlas source from a font file at build time.
//
//   serif_atlas_gen FONT OUTPUT.cpp [--report]
//
// Every character of serif::atlas::CODES is rendered unhinted with
// FreeType's anti-aliasing rasteriser at 55 and 29 pixels per em; the
// advances are the unrounded linear advances, so measuring on the device
// adds up the same fractions the design has. The output defines the glyph
// tables, the shared coverage store and the two faces. --report prints the
// figures the faces are laid out by (cap height, line height, the space and
// a capital A) so a change of font can be checked against them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "velmar_ui/services/serif.h"

namespace {

using velmar_ui::serif::atlas::CODES;
using velmar_ui::serif::atlas::Glyph;
using velmar_ui::serif::atlas::GLYPH_COUNT;

struct Face {
    const char* name;
    unsigned pixels;
    std::vector<Glyph> glyphs;
    unsigned cap_height = 0;
    double line_height = 0;
};

bool render(FT_Face face, Face& out, std::vector<unsigned char>& store, bool report) {
    if (FT_Set_Pixel_Sizes(face, out.pixels, out.pixels) != 0) {
        std::fprintf(stderr, "serif_atlas_gen: cannot set %u pixels per em\n", out.pixels);
        return false;
    }
    // hhea ascender - descender + line gap, the distance between baselines.
    out.line_height = double(face->height) * out.pixels / face->units_per_EM;
    unsigned absent = 0;
    for (std::uint32_t code : CODES) {
        Glyph g{};
        g.offset = static_cast<std::uint32_t>(store.size());
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0) {
            ++absent;
            if (report) std::fprintf(stderr, "serif_atlas_gen: the font has no U+%04X; it is left blank\n", code);
            out.glyphs.push_back(g);
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            std::fprintf(stderr, "serif_atlas_gen: cannot render U+%04X\n", code);
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.advance = static_cast<float>(double(slot->linearHoriAdvance) / 65536.0);
        if (bm.width > 0 && bm.rows > 0) {
            g.width = static_cast<std::uint16_t>(bm.width);
            g.height = static_cast<std::uint16_t>(bm.rows);
            g.xmin = static_cast<std::int16_t>(slot->bitmap_left);
            g.ymin = static_cast<std::int16_t>(slot->bitmap_top - static_cast<int>(bm.rows));
            for (unsigned r = 0; r < bm.rows; ++r) {
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
                store.insert(store.end(), row, row + bm.width);
            }
        }
        if (code == 'H') out.cap_height = bm.rows;
        out.glyphs.push_back(g);
    }
    if (report) {
        const Glyph& space = out.glyphs[0];
        const Glyph& a = out.glyphs['A' - 0x20];
        std::fprintf(stderr,
                     "serif_atlas_gen: %s face, %u px: cap height %u, line height %.3f, space advance %.3f, "
                     "A %u x %u at (%d, %d), %u characters absent\n",
                     out.name, out.pixels, out.cap_height, out.line_height, space.advance, a.width, a.height, a.xmin,
                     a.ymin, absent);
    }
    return true;
}

void write_glyphs(std::FILE* f, const char* name, const std::vector<Glyph>& glyphs) {
    std::fprintf(f, "const Glyph %s[GLYPH_COUNT] = {\n", name);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        std::fprintf(f, "    {%af, %u, %u, %u, %d, %d},  // U+%04X\n", double(g.advance), g.offset, g.width, g.height,
                     g.xmin, g.ymin, CODES[i]);
    }
    std::fprintf(f, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: serif_atlas_gen FONT OUTPUT.cpp [--report]\n");
        return 2;
    }
    const bool report = argc > 3 && std::strcmp(argv[3], "--report") == 0;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "serif_atlas_gen: FreeType does not start\n");
        return 1;
    }
    FT_Face face;
    if (FT_New_Face(lib, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "serif_atlas_gen: cannot open the font %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> store;
    Face title{"title", 55, {}};
    Face line{"line", 29, {}};
    if (!render(face, title, store, report)) return 1;
    const std::size_t title_bytes = store.size();
    if (!render(face, line, store, report)) return 1;
    if (report) {
        std::fprintf(stderr, "serif_atlas_gen: coverage %zu bytes (title %zu, line %zu)\n", store.size(), title_bytes,
                     store.size() - title_bytes);
    }

    std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "serif_atlas_gen: cannot write %s\n", tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by serif_atlas_gen from %s; do not edit.\n", face->family_name);
    std::fprintf(f, "#include \"velmar_ui/services/serif.h\"\n\nnamespace velmar_ui::serif {\nnamespace atlas {\n\n");
    write_glyphs(f, "TITLE_GLYPHS", title.glyphs);
    write_glyphs(f, "LINE_GLYPHS", line.glyphs);
    std::fprintf(f, "const std::size_t COVERAGE_SIZE = %zu;\n", store.size());
    // A string literal compiles far faster than a braced list of this size;
    // the array keeps room for the literal's closing NUL.
    std::fprintf(f, "const std::uint8_t COVERAGE[%zu] =\n", store.size() + 1);
    for (std::size_t i = 0; i < store.size(); i += 64) {
        std::fputs("    \"", f);
        for (std::size_t k = i; k < store.size() && k < i + 64; ++k) std::fprintf(f, "\\%03o", store[k]);
        std::fputs("\"\n", f);
    }
    std::fprintf(f, "    ;\n\n}  // namespace atlas\n\n");
    std::fprintf(f, "const Font TITLE = {atlas::TITLE_GLYPHS, atlas::GLYPH_COUNT, %u, %af, %u.0f};\n", title.cap_height,
                 double(static_cast<float>(title.line_height)), title.pixels);
    std::fprintf(f, "const Font LINE = {atlas::LINE_GLYPHS, atlas::GLYPH_COUNT, %u, %af, %u.0f};\n", line.cap_height,
                 double(static_cast<float>(line.line_height)), line.pixels);
    std::fprintf(f, "\n}  // namespace velmar_ui::serif\n");
    bool ok = std::fclose(f) == 0;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "serif_atlas_gen: cannot put %s in place\n", argv[2]);
        return 1;
    }
    return 0;
}
