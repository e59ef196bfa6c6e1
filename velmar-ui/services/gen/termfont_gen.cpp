// Builds the terminal's bitmap font source from a font file at build time.
//
//   termfont_gen FONT OUTPUT.cpp [--report]
//
// Every character the terminal can show is rendered with FreeType's
// monochrome rasteriser (hinted, so strokes land on whole pixels) into an
// 18 x 36 cell: the pixel size is the largest whose capital H is at most 21
// pixels tall and whose advance fits the cell, the baseline sits under row
// 27, and row 30 is cleared in every glyph so an underline always reads as
// one. --report prints the size chosen and the capital A's extent.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 18;
constexpr int kHeight = 36;
constexpr int kBaseline = 28;  // the first row under the baseline
constexpr int kUnderline = 30;
constexpr int kCapHeight = 21;

std::vector<char32_t> codes() {
    std::vector<char32_t> out;
    for (char32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) out.push_back(c);
    out.push_back(0x178);
    out.push_back(0x20AC);
    return out;
}

struct Rendered {
    std::uint32_t rows[kHeight] = {};
    bool clipped = false;
    bool absent = false;
};

bool render(FT_Face face, char32_t code, Rendered& out) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) {
        out.absent = true;
        return true;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int left = (kWidth - advance) / 2 + slot->bitmap_left;
    const int top = kBaseline - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c) {
            if (!(row[c / 8] & (0x80 >> (c % 8)))) continue;
            const int y = top + static_cast<int>(r);
            const int x = left + static_cast<int>(c);
            if (y < 0 || y >= kHeight || x < 0 || x >= kWidth) {
                out.clipped = true;
                continue;
            }
            out.rows[y] |= 1u << x;
        }
    }
    out.rows[kUnderline] = 0;
    return true;
}

int pick_size(FT_Face face) {
    for (int px = 40; px >= 8; --px) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) continue;
        if (FT_Load_Char(face, 'H', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
        const int cap = static_cast<int>(face->glyph->bitmap.rows);
        const int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        if (cap <= kCapHeight && advance <= kWidth) return px;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: termfont_gen FONT OUTPUT.cpp [--report]\n");
        return 2;
    }
    const bool report = argc > 3 && std::strcmp(argv[3], "--report") == 0;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "termfont_gen: cannot open %s\n", argv[1]);
        return 1;
    }
    const int px = pick_size(face);
    if (px == 0) {
        std::fprintf(stderr, "termfont_gen: no size of %s fits an 18 x 36 cell\n", argv[1]);
        return 1;
    }
    const std::vector<char32_t> list = codes();
    std::vector<Rendered> glyphs(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!render(face, list[i], glyphs[i])) {
            std::fprintf(stderr, "termfont_gen: cannot render U+%04X\n", unsigned(list[i]));
            return 1;
        }
        if (report && glyphs[i].absent)
            std::fprintf(stderr, "termfont_gen: no U+%04X; left blank\n", unsigned(list[i]));
        if (report && glyphs[i].clipped)
            std::fprintf(stderr, "termfont_gen: U+%04X clipped to the cell\n", unsigned(list[i]));
    }
    if (report) {
        const Rendered& a = glyphs['A' - 0x20];
        int top = -1, bottom = -1, lo = kWidth, hi = -1;
        for (int r = 0; r < kHeight; ++r) {
            if (!a.rows[r]) continue;
            if (top < 0) top = r;
            bottom = r;
            for (int c = 0; c < kWidth; ++c) {
                if (a.rows[r] & (1u << c)) lo = std::min(lo, c), hi = std::max(hi, c);
            }
        }
        std::fprintf(stderr, "termfont_gen: %s %s at %d px; A spans rows %d to %d, columns %d to %d\n",
                     face->family_name, face->style_name, px, top, bottom, lo, hi);
    }

    std::string file = argv[1];
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "termfont_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated by termfont_gen from %s; do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"velmar_ui/services/termdraw.h\"\n\nnamespace velmar_ui::termdraw::font {\n\n");
    std::fprintf(out, "static_assert(GLYPH_COUNT == %zu);\n\n", list.size());
    std::fprintf(out, "const char* const SOURCE = \"%s %s (%s), %d px, monochrome\";\n\n", face->family_name,
                 face->style_name, file.c_str(), px);
    std::fprintf(out, "const char32_t CODES[GLYPH_COUNT] = {");
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::fprintf(out, "%s0x%04X", i == 0 ? "\n    " : i % 12 ? ", " : ",\n    ", unsigned(list[i]));
    }
    std::fprintf(out, "\n};\n\nconst std::uint32_t ROWS[GLYPH_COUNT][kCellHeight] = {\n");
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::fprintf(out, "    {");
        for (int r = 0; r < kHeight; ++r) std::fprintf(out, "%s0x%05X", r ? ", " : "", glyphs[i].rows[r]);
        std::fprintf(out, "},  // U+%04X\n", unsigned(list[i]));
    }
    std::fprintf(out, "};\n\n}  // namespace velmar_ui::termdraw::font\n");
    const bool ok = std::fclose(out) == 0;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok ? 0 : 1;
}
