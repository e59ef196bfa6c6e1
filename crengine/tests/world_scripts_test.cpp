// Books in the world's scripts, made here from a few sentences in each (or
// from Debian's own translations), laid out at both device pages as the
// reading mode lays them out: right-to-left paragraphs set from the right
// in every format, Thai lines ended between words, no word broken by
// another language's patterns, decoded texts composed, ruby set off, emoji
// drawn where a face the engine can draw has them, and code pages read as
// uchardet reads the whole file.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "encoding.h"
#include "helpers.h"
#include "logical_order.h"
#include "orvell_testing/process.h"
#include "shim.h"

namespace {

using crengine_test::device_geometries;
using crengine_test::have;
using crengine_test::TempDir;
using crengine_test::View;
using crengine_shim::u32_to_utf8;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// text (UTF-8) in an ICU code page; characters the page lacks are left out.
std::string encoded(const std::string& text, const char* page) {
    UErrorCode e = U_ZERO_ERROR;
    UConverter* from = ucnv_open("UTF-8", &e);
    UConverter* to = ucnv_open(page, &e);
    ucnv_setFromUCallBack(to, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &e);
    std::string out(text.size() * 2 + 16, '\0');
    char* target = out.data();
    const char* source = text.data();
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, text.data() + text.size(), nullptr, nullptr,
                   nullptr, nullptr, true, true, &e);
    out.resize(std::size_t(target - out.data()));
    ucnv_close(from);
    ucnv_close(to);
    return U_SUCCESS(e) ? out : std::string();
}

// The translated messages of a gettext catalogue, in UTF-8.
std::vector<std::string> messages(const std::string& mo) {
    const std::string d = slurp(mo);
    std::vector<std::string> out;
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        if (at + 4 <= d.size()) std::memcpy(&v, d.data() + at, 4);
        return v;
    };
    if (d.size() < 20 || u32(0) != 0x950412de) return out;
    const std::uint32_t n = u32(8), strings = u32(16);
    for (std::uint32_t i = 1; i < n; ++i) {
        const std::uint32_t len = u32(strings + 8 * i), at = u32(strings + 8 * i + 4);
        if (std::size_t(at) + len <= d.size()) out.emplace_back(d, at, len);
    }
    return out;
}

std::string detector_of_whole(const std::string& bytes) {
    uchardet_t ud = uchardet_new();
    uchardet_handle_data(ud, bytes.data(), bytes.size());
    uchardet_data_end(ud);
    std::string name = uchardet_get_charset(ud);
    uchardet_delete(ud);
    return name;
}

std::size_t letters_read(const std::string& bytes, const std::string& page) {
    std::string text;
    if (!crengine_shim::encoding::to_utf8(bytes, page, text)) return 0;
    std::size_t n = 0;
    for (char32_t c : crengine_shim::utf8_to_u32(text)) n += u_isalpha(UChar32(c)) != 0;
    return n;
}

}  // namespace

// Texts in the code pages these languages were written in, made of
// Debian's translations (glib's, dpkg's, apt's, coreutils' and bash's
// messages): the reader's choice is uchardet's over the whole file, or a
// page that reads at least as many of the text's letters. Its early stop
// had read Greek cp1253 as ISO-8859-7 (every "Ά" a "’") and Dutch cp1252
// as IBM852.
TEST(WorldScripts, CodePagesAreReadAsTheWholeFileReads) {
    struct Case {
        const char* lang;
        const char* page;  // ICU's name
        bool no_c1 = false;  // without the characters the page keeps in 0x80 to 0x9F
    };
    const Case cases[] = {
        {"el", "windows-1253"}, {"el", "windows-1253", true}, {"el", "ISO-8859-7"}, {"nl", "windows-1252"},
        {"nl", "ISO-8859-1"},   {"pt", "windows-1252"},       {"pt", "ISO-8859-1"}, {"cs", "windows-1250"},
        {"cs", "ISO-8859-2"},   {"tr", "windows-1254"},       {"tr", "ISO-8859-9"}, {"ru", "windows-1251"},
        {"ru", "KOI8-R"},       {"ru", "ibm-866"},            {"uk", "windows-1251"}, {"uk", "KOI8-U"},
        {"he", "windows-1255"}, {"he", "ISO-8859-8"},         {"ar", "windows-1256"}, {"ar", "ISO-8859-6"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const std::string what = std::string(c.lang) + " in " + c.page + (c.no_c1 ? " without 0x80-0x9F" : "");
        SCOPED_TRACE(what);
        std::string text;
        for (const char* domain : {"glib20", "dpkg", "apt", "coreutils", "bash"})
            for (const std::string& m : messages(std::string("/usr/share/locale/") + c.lang + "/LC_MESSAGES/" + domain +
                                                 ".mo"))
                text += m + "\n\n";
        if (text.size() < 20000) continue;  // this machine has too few of its translations
        std::string bytes = encoded(text, c.page);
        ASSERT_FALSE(bytes.empty());
        if (c.no_c1) std::erase_if(bytes, [](char b) { return (unsigned char)b >= 0x80 && (unsigned char)b <= 0x9F; });
        const std::string whole = crengine_shim::encoding::reading_of(detector_of_whole(bytes));
        const auto chosen =
            crengine_shim::encoding::detect(std::string_view(bytes).substr(0, crengine_shim::encoding::kHeadBytes),
                                            bytes.size() <= crengine_shim::encoding::kHeadBytes);
        ++made;
        if (chosen.name == whole) continue;
        EXPECT_GE(letters_read(bytes, chosen.name), letters_read(bytes, whole))
            << "read as " << chosen.name << ", uchardet names the whole file " << whole;
    }
    if (made < 10) GTEST_SKIP() << "too few of Debian's translations are installed (libglib2.0-data)";
}

namespace {

struct Laid {
    View v;
    bool open = false;
};

// One book laid out as the reading mode lays it out at a device's page:
// Noto Serif at its pixels, the page box's margins, justified, the book's
// own language's hyphenation patterns (en-GB where it names none).
void lay_out(Laid& l, const std::string& book, const crengine_test::Geometry& g, const std::string& fonts) {
    ASSERT_EQ(cre_set_data_dir(l.v, CRENGINE_DATA_DIR), 0) << l.v.error();
    ASSERT_EQ(cre_set_font_dir(l.v, fonts.c_str()), 0) << l.v.error();
    ASSERT_EQ(cre_set_page_size(l.v, int(g.w), int(g.h)), 0);
    ASSERT_EQ(cre_set_font_face(l.v, "Noto Serif", 0), 0);
    ASSERT_EQ(cre_set_font_size(l.v, int(g.em)), 0);
    ASSERT_EQ(cre_set_margins(l.v, 96, 221, 92, 215), 0);
    ASSERT_EQ(cre_set_justify(l.v, 1), 0);
    ASSERT_EQ(cre_set_hyphenation_language(l.v, "en-GB"), 0) << l.v.error();
    ASSERT_EQ(cre_set_hyphenation_by_book(l.v, 1), 0) << l.v.error();
    ASSERT_EQ(cre_open_file(l.v, book.c_str()), 0) << book << ": " << l.v.error();
    l.open = true;
}

// The drawn lines of the current page: each a run of characters with
// their boxes, in drawing order, a new line where a glyph's middle falls
// below the line's.
struct Line {
    std::u32string text;
    float left = 1e9f, right = -1e9f;
};
std::vector<Line> drawn_lines(cre_view* v) {
    using namespace crengine_shim;
    Document& d = *v->document;
    std::vector<Line> lines;
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    if (!units) return lines;
    float y = -1, h = 0;
    for (const auto& u : *units) {
        const float mid = (u.y0 + u.y1) / 2;
        if (lines.empty() || mid > y + h / 2) {
            lines.emplace_back();
            y = mid;
            h = u.y1 - u.y0;
        }
        lines.back().text += u.c;
        lines.back().left = std::min(lines.back().left, u.x0);
        lines.back().right = std::max(lines.back().right, u.x1);
    }
    return lines;
}

std::string page_text(cre_view* v) {
    char start[512] = {0}, text[65536] = {0};
    std::size_t needed = 0;
    if (cre_get_position(v, start, sizeof start, &needed) != 0) return {};
    int page = 0, pages = 0;
    cre_current_page(v, &page);
    cre_page_count(v, &pages);
    std::string end;
    if (page < pages) {
        cre_go_to_page(v, page + 1);
        char next[512] = {0};
        cre_get_position(v, next, sizeof next, &needed);
        end = next;
        cre_go_to_page(v, page);
    }
    if (end.empty()) {
        if (cre_position_text(v, start, text, sizeof text, &needed) != 0) return {};
    } else if (cre_range_text(v, start, end.c_str(), text, sizeof text, &needed) != 0) {
        return {};
    }
    return text;
}

std::string zip_of(const TempDir& d, const std::string& name, const std::string& member, const std::string& bytes) {
    const std::string dir = (d.path / (name + ".d")).string();
    std::filesystem::create_directories(dir);
    d.file(name + ".d/" + member, bytes);
    const std::string out = (d.path / name).string();
    orvell_testing::run("cd " + orvell_testing::sh(dir) + " && zip -q -X " + orvell_testing::sh(out) + " " + member);
    return out;
}

}  // namespace

// The table of books: each format of the script at both device pages.
TEST(WorldScripts, BooksOfEachScriptAtBothDevicePages) {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf"))
        GTEST_SKIP() << "fonts-noto-core is needed";
    TempDir d;
    const std::string fonts = (d.path / "fonts").string();
    std::filesystem::create_directories(d.path / "fonts");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                    d.path / "fonts/NotoSerif-Regular.ttf");
    std::string arabic, hebrew, thai, turkish;
    for (int i = 0; i < 6; ++i) {
        arabic += "يحتاج التطبيق إلى استدعاء خدمة النظام قبل أن يبدأ العمل. هذا نص عربي طويل يحتوي على كلمة English في "
                  "وسطه، ثم يستمر النص باللغة العربية حتى نهاية السطر.\n\n";
        hebrew += "התוכנה צריכה לקרוא לשירות המערכת לפני שהיא מתחילה לעבוד. זהו טקסט עברי ארוך עם מילה English "
                  "באמצעו, והטקסט ממשיך בעברית עד סוף השורה.\n\n";
        thai += "สัญญาอนุญาตนี้ให้สิทธิ์แก่ผู้ใช้ในการคัดลอกและแจกจ่ายโปรแกรมโดยไม่มีค่าใช้จ่ายใดๆ ทั้งสิ้น "
                "ผู้ใช้สามารถแก้ไขโปรแกรมได้ตามต้องการและเผยแพร่ผลงานที่ดัดแปลงแล้วออกหลังจากนั้นได้\n\n";
        turkish += "Bu programın kurulumunuzun bir parçası olarak dosyanın içeriğini değiştirmesine izin vermeniz "
                   "gerekiyor; kurulumunuzun tamamlanması birkaç dakika sürebilir ve dosyanın yedeği saklanır.\n\n";
    }
    auto paragraphs_of = [](const std::string& text, const std::string& tag) {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\n\n", at);
            out += "<" + tag + ">" + text.substr(at, end - at) + "</" + tag + ">\n";
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return out;
    };
    auto fb2 = [&](const std::string& text, const char* lang) {
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                           "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                           "<book-title>T</book-title><lang>") +
               lang + "</lang></title-info></description><body><section>" + paragraphs_of(text, "p") +
               "</section></body></FictionBook>\n";
    };
    auto html = [&](const std::string& text, const char* html_attrs) {
        return std::string("<html") + html_attrs + "><head><meta charset=\"utf-8\"/><title>T</title></head><body>" +
               paragraphs_of(text, "p") + "</body></html>\n";
    };
    enum Check { Rtl, Thai, NoHyphens };
    struct Case {
        std::string name;
        std::string book;  // its path
        Check check;
        std::string first;  // the first sentence's first words, as the page's text holds them
    };
    std::vector<Case> cases = {
        {"Arabic UTF-8 text", d.file("ar.txt", arabic), Rtl, "يحتاج التطبيق إلى"},
        {"Arabic cp1256 text", d.file("ar-1256.txt", encoded(arabic, "windows-1256")), Rtl, "يحتاج التطبيق إلى"},
        {"Hebrew ISO-8859-8 text", d.file("he-8.txt", encoded(hebrew, "ISO-8859-8")), Rtl, "התוכנה צריכה"},
        {"Arabic FictionBook", d.file("ar.fb2", fb2(arabic, "ar")), Rtl, "يحتاج التطبيق إلى"},
        {"Hebrew FictionBook of no language", d.file("he.fb2", fb2(hebrew, "")), Rtl, "התוכנה צריכה"},
        {"Arabic zipped FictionBook", zip_of(d, "ar.fb2.zip", "ar.fb2", fb2(arabic, "ar")), Rtl, "يحتاج التطبيق"},
        {"Arabic HTML, dir on <html>", d.file("ar.html", html(arabic, " dir=\"rtl\" lang=\"ar\"")), Rtl,
         "يحتاج التطبيق إلى"},
        {"Hebrew HTML naming nothing", d.file("he.html", html(hebrew, "")), Rtl, "התוכנה צריכה"},
        {"Thai text", d.file("th.txt", thai), Thai, "สัญญาอนุญาตนี้"},
        {"Thai HTML", d.file("th.html", html(thai, " lang=\"th\"")), Thai, "สัญญาอนุญาตนี้"},
        {"Turkish FictionBook", d.file("tr.fb2", fb2(turkish, "tr")), NoHyphens, "Bu programın kurulumunuzun"},
    };
    for (const auto& g : device_geometries()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at " + g.devices);
            Laid l;
            lay_out(l, c.book, g, fonts);
            if (!l.open) continue;
            const std::string text = page_text(l.v);
            EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
            EXPECT_NE(text.find(c.first), std::string::npos) << text;
            const std::vector<Line> lines = drawn_lines(l.v);
            ASSERT_GE(lines.size(), 5u);
            float left = 1e9f, right = -1e9f;
            for (const Line& line : lines) {
                left = std::min(left, line.left);
                right = std::max(right, line.right);
            }
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::u32string& t = lines[i].text;
                SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + u32_to_utf8(t));
                if (c.check == Rtl) {
                    // Every line starts at the right, the short last ones too.
                    EXPECT_GT(lines[i].right, right - 2.0f);
                } else if (c.check == Thai && !t.empty()) {
                    // No line opens with a mark of the letter before it, or
                    // ends after a vowel written before its consonant.
                    const auto gcb = u_getIntPropertyValue(UChar32(t.front()), UCHAR_GRAPHEME_CLUSTER_BREAK);
                    EXPECT_FALSE(gcb == U_GCB_EXTEND || gcb == U_GCB_SPACING_MARK);
                    EXPECT_FALSE(t.back() >= 0x0E40 && t.back() <= 0x0E44);
                } else if (c.check == NoHyphens && i + 1 < lines.size()) {
                    // No pattern of another language breaks a Turkish word:
                    // no line ends in a drawn hyphen.
                    EXPECT_NE(t.back(), U'-');
                }
            }
            if (c.check == Rtl) {
                // A paragraph's short last line ends well before the left.
                std::size_t shorter = 0;
                for (const Line& line : lines) shorter += line.left > left + 50;
                EXPECT_GT(shorter, 0u);
            }
            if (c.check == NoHyphens) {
                char tag[32] = {0};
                std::size_t needed = 0;
                ASSERT_EQ(cre_get_hyphenation_language(l.v, tag, sizeof tag, &needed), 0);
                EXPECT_STREQ(tag, "");
            }
        }
    }
}

// The texts a code page decodes to letters and marks apart (Vietnamese in
// cp1258 writes its tone marks after the vowel) are composed: the page's
// text and so the word index hold "người" as the same word a typed search
// looks for.
TEST(WorldScripts, DecodedTextsAreComposed) {
    TempDir d;
    // cp1258's bytes: "ng" u-horn o-horn (0xFD 0xF5), the grave as its own
    // combining byte (0xCC), "i".
    const std::string book = d.file("vi.txt", "Ng\xfd\xf5\xcci \xf0o\xf2" "c s\xe1" "ch. Tr\xfd\xf5\xcc" "ng ho\xf2" "c.\n\n"
                                              "Ng\xfd\xf5\xcci d\xf9ng.\n");
    const std::string text = [&] {
        std::string out;
        EXPECT_TRUE(crengine_shim::encoding::to_utf8(slurp(book), "WINDOWS-1258", out));
        return out;
    }();
    EXPECT_NE(text.find("Người"), std::string::npos) << text;
    EXPECT_NE(text.find("Trường"), std::string::npos) << text;
    for (char32_t c : crengine_shim::utf8_to_u32(text)) EXPECT_FALSE(c >= 0x300 && c <= 0x36F) << text;
    // And a piece at a time, the pieces cut between a vowel and its mark.
    const std::string bytes = slurp(book);
    crengine_shim::encoding::Decoder decoder("WINDOWS-1258");
    std::string pieces;
    for (std::size_t at = 0; at < bytes.size(); at += 3) decoder.feed(std::string_view(bytes).substr(at, 3), pieces);
    decoder.finish(pieces);
    EXPECT_EQ(pieces, text);
}
