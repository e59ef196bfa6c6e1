// Font folders and fallback faces; family names checked against
// fontconfig's fc-scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "helpers.h"
#include "shim.h"

using namespace crengine_test;

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSerif = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";

bool have_fonts() { return std::filesystem::exists(kSans) && std::filesystem::exists(kSerif); }

std::string fc_family(const std::string& path) {
    std::string cmd = "fc-scan --format '%{family[0]}' '" + path + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[256] = {0};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    return std::string(buf, n);
}

std::string fallback_faces(cre_view* v) {
    std::size_t needed = 0;
    cre_fallback_faces(v, nullptr, 0, &needed);
    std::string out(needed, '\0');
    if (cre_fallback_faces(v, out.data(), out.size(), &needed) != 0) return "<error>";
    out.resize(needed - 1);
    return out;
}

TEST(ShimFonts, RegistersFilesOfTheFolderAndOneLevelBelow) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "SANS.TTF");
    std::filesystem::create_directories(d.path / "sub" / "deeper");
    std::filesystem::copy_file(kSerif, d.path / "sub" / "deeper" / "serif.ttf");
    d.file("notes.txt", "not a font");
    View v;
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0) << v.error();
    auto rules = crengine_shim::font_face_rules();
    // The upper-case extension counts; two levels down does not.
    EXPECT_NE(rules.find("SANS.TTF"), std::string::npos);
    EXPECT_EQ(rules.find("serif.ttf"), std::string::npos);
    if (have("fc-scan")) {
        EXPECT_NE(rules.find("font-family: \"" + fc_family(kSans) + "\""), std::string::npos) << rules;
    }
    EXPECT_EQ(crengine_shim::engine().font_dir, d.str());
    // The same text again registers nothing more.
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0);
    EXPECT_EQ(crengine_shim::font_face_rules(), rules);
}

TEST(ShimFonts, AFolderWithoutFontsIsRefused) {
    TempDir d;
    d.file("readme.txt", "nothing here");
    View v;
    EXPECT_EQ(cre_set_font_dir(v, d.str().c_str()), CRE_ERR_IO);
    EXPECT_EQ(v.error(), "no usable font in " + d.str() + " or in any directory directly under it");
    EXPECT_EQ(crengine_shim::engine().font_dir, "");
}

TEST(ShimFonts, FallbackFolderPutsSerifFacesFirst) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::create_directories(d.path / "fallback");
    std::filesystem::copy_file(kSans, d.path / "fallback" / "a-sans.ttf");
    std::filesystem::copy_file(kSerif, d.path / "fallback" / "b-serif.ttf");
    View v;
    EXPECT_EQ(fallback_faces(v), "");
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0) << v.error();
    std::string want = fc_family(kSerif) + ";" + fc_family(kSans);
    if (!have("fc-scan")) want = "Noto Serif;DejaVu Sans";
    EXPECT_EQ(fallback_faces(v), want);
    std::size_t needed = 0;
    EXPECT_EQ(cre_fallback_faces(v, nullptr, 0, &needed), CRE_ERR_ARG);
    EXPECT_EQ(needed, want.size() + 1);
}

TEST(ShimFonts, GelasioComesFirstOnce) {
    using crengine_shim::with_gelasio_first;
    EXPECT_EQ(with_gelasio_first(""), "Gelasio");
    EXPECT_EQ(with_gelasio_first("Noto Serif;DejaVu Sans"), "Gelasio; Noto Serif; DejaVu Sans");
    EXPECT_EQ(with_gelasio_first("  Gelasio \t;;Other"), "Gelasio; Other");
    EXPECT_EQ(with_gelasio_first(with_gelasio_first("A;B")), "Gelasio; A; B");
    using crengine_shim::merge_fallback;
    EXPECT_EQ(merge_fallback("", {"Sans A", "Serif B", "Noto Serif"}), "Serif B;Noto Serif;Sans A");
    EXPECT_EQ(merge_fallback("Old", {"New"}), "Old;New");
}

TEST(ShimFonts, ARegisteredFaceReachesTheLayout) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "sans.ttf");
    auto render = [&](bool forced) {
        View v;
        cre_set_font_dir(v, d.str().c_str());
        cre_set_page_size(v, 300, 200);
        if (forced) cre_set_font_face(v, fc_family(kSans).c_str(), 1);
        cre_open_file(v, (books() + "small.txt").c_str());
        std::vector<unsigned char> buf(300 * 200);
        cre_render_page(v, buf.data(), buf.size(), 300, 200, 300);
        return buf;
    };
    EXPECT_NE(render(false), render(true));
}

}  // namespace

namespace {

TEST(ShimFonts, OnlyFamiliesTheBookNamesAreHandedOn) {
    std::vector<std::string> found;
    crengine_shim::collect_families(
        "p { font-family: \"Noto Serif\", Gelasio , serif; font-size: 12px }\n"
        "h1 { font: italic bold 12px/30px Georgia, 'DejaVu Sans'; }\n"
        "<span style=\"font-family:Literata\">x</span> @font-face { font-family: Own; }",
        found);
    EXPECT_EQ(found, (std::vector<std::string>{"noto serif", "gelasio", "serif", "georgia", "dejavu sans", "literata",
                                               "own"}));
    if (!have_fonts()) return;
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "sans.ttf");
    std::filesystem::copy_file(kSerif, d.path / "serif.ttf");
    View v;
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0);
    std::vector<std::string> wanted{"noto serif"};
    auto rules = crengine_shim::font_face_rules(&wanted);
    EXPECT_NE(rules.find("serif.ttf"), std::string::npos);
    EXPECT_EQ(rules.find("sans.ttf"), std::string::npos);
}

}  // namespace
