// Builds the read view's advance table from the read page's font files at
// build time.
//
//   read_advances_gen SERIF SERIF_ITALIC SERIF_BOLD SANS_BOLD OUTPUT.cpp
//
// Each character is shaped alone with HarfBuzz at the size of each font
// style (Noto Serif 40, Noto Serif Italic 40, Noto Serif Bold 40, Noto Sans
// Bold 48 and 60), scaled to whole pixels as hb-shape --font-size gives
// them, so the layout's widths are the page's own.
#include <hb.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The list is in ascending order and holds 95 + 96 + 11 = 202 characters. main checks that count
// and writes it as the array's size, so a character added here needs both 202s there changed too.
std::vector<char32_t> codes() {
    std::vector<char32_t> out;
    for (char32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) out.push_back(c);
    for (char32_t c : {0x152, 0x153, 0x178, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x20AC})
        out.push_back(c);
    return out;
}

// HarfBuzz objects are reference counted: the face keeps the blob and the font keeps the face, so
// each is released here as soon as the next holds it. The caller owns the font returned; null
// means the file could not be read.
hb_font_t* open_font(const char* path, int size) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path);
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // With the scale set to the pixel size, advances come out in whole pixels: 500 units in a
    // 1000-unit font at size 40 give 20.
    hb_font_set_scale(font, size, size);
    return font;
}

int advance(hb_font_t* font, char32_t c) {
    hb_buffer_t* buf = hb_buffer_create();
    const auto cp = static_cast<std::uint32_t>(c);
    hb_buffer_add_utf32(buf, &cp, 1, 0, 1);
    // Shaping needs a script, direction and language, which are guessed here from the one
    // character.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    int sum = 0;
    // One character may shape to several glyphs, so their advances are summed.
    for (unsigned i = 0; i < n; ++i) sum += pos[i].x_advance;
    hb_buffer_destroy(buf);
    return sum;
}

std::string base(const char* path) {
    std::string p = path;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: read_advances_gen SERIF SERIF_ITALIC SERIF_BOLD SANS_BOLD OUTPUT.cpp\n");
        return 2;
    }
    // The two arrays run in step. The sans bold file is opened twice because the scale belongs to
    // the font object, and 48 and 60 need one each.
    const char* paths[5] = {argv[1], argv[2], argv[3], argv[4], argv[4]};
    const int sizes[5] = {40, 40, 40, 48, 60};
    hb_font_t* fonts[5];
    for (int s = 0; s < 5; ++s) {
        fonts[s] = open_font(paths[s], sizes[s]);
        if (!fonts[s]) {
            std::fprintf(stderr, "read_advances_gen: cannot read %s\n", paths[s]);
            return 1;
        }
    }
    std::FILE* out = std::fopen(argv[5], "w");
    if (!out) {
        std::fprintf(stderr, "read_advances_gen: cannot write %s\n", argv[5]);
        return 1;
    }
    std::fprintf(out, "// Made by read_advances_gen with HarfBuzz %s from %s, %s, %s and %s.\n", hb_version_string(),
                 argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(out, "#include \"game/notesread.h\"\n\nnamespace velmar_notes::notesread {\n\n");
    // The strings from base() live until this statement ends, so their c_str() pointers hold
    // through the call.
    std::fprintf(out, "const char* const kAdvancesSource = \"HarfBuzz %s: %s 40, %s 40, %s 40, %s 48 and 60\";\n\n",
                 hb_version_string(), base(argv[1]).c_str(), base(argv[2]).c_str(), base(argv[3]).c_str(),
                 base(argv[4]).c_str());
    const auto list = codes();
    if (list.size() != 202) return 1;
    std::fprintf(out, "const Advance kAdvances[202] = {\n");
    for (char32_t c : list) {
        std::fprintf(out, "    {0x%04X, {", static_cast<unsigned>(c));
        for (int s = 0; s < 5; ++s) {
            const int a = advance(fonts[s], c);
            // A width outside 0 to 255, the range of an unsigned byte, ends the run with 1 instead
            // of going into the table.
            if (a < 0 || a > 255) {
                std::fprintf(stderr, "read_advances_gen: U+%04X advances %d\n", static_cast<unsigned>(c), a);
                return 1;
            }
            std::fprintf(out, "%s%d", s ? ", " : "", a);
        }
        std::fprintf(out, "}},\n");
    }
    std::fprintf(out, "};\n\n}  // namespace velmar_notes::notesread\n");
    for (auto* f : fonts) hb_font_destroy(f);
    // Buffered output may first fail to reach the disk on closing, so the exit status depends on
    // fclose too.
    return std::fclose(out) == 0 ? 0 : 1;
}
