// Books in the world's scripts, made here from a few sentences in each (or
// from Debian's own translations), laid out at both device pages as the
// reading mode lays them out: right-to-left paragraphs set from the right
// in every format, Thai lines ended between words, no word broken by
// another language's patterns, decoded texts composed, ruby set off, emoji
// drawn where a face the engine can draw has them, and code pages read as
// uchardet reads the whole file.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/brkiter.h>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "encoding.h"
#include "helpers.h"
#include "logical_order.h"
#include "markup_encoding.h"
#include "orvell_platform_linux/log.h"
#include "orvell_testing/process.h"
#include "shim.h"

namespace {

using crengine_shim::u32_to_utf8;
using crengine_test::device_geometries;
using crengine_test::have;
using crengine_test::TempDir;
using crengine_test::View;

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
        const char* page;    // ICU's name
        bool no_c1 = false;  // without the characters the page keeps in 0x80 to 0x9F
    };
    const Case cases[] = {
        {"el", "windows-1253"}, {"el", "windows-1253", true},
        {"el", "ISO-8859-7"},   {"nl", "windows-1252"},
        {"nl", "ISO-8859-1"},   {"pt", "windows-1252"},
        {"pt", "ISO-8859-1"},   {"cs", "windows-1250"},
        {"cs", "ISO-8859-2"},   {"tr", "windows-1254"},
        {"tr", "ISO-8859-9"},   {"ru", "windows-1251"},
        {"ru", "KOI8-R"},       {"ru", "ibm-866"},
        {"uk", "windows-1251"}, {"uk", "KOI8-U"},
        {"he", "windows-1255"}, {"he", "ISO-8859-8"},
        {"ar", "windows-1256"}, {"ar", "ISO-8859-6"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const std::string what = std::string(c.lang) + " in " + c.page + (c.no_c1 ? " without 0x80-0x9F" : "");
        SCOPED_TRACE(what);
        std::string text;
        for (const char* domain : {"glib20", "dpkg", "apt", "coreutils", "bash"})
            for (const std::string& m :
                 messages(std::string("/usr/share/locale/") + c.lang + "/LC_MESSAGES/" + domain + ".mo"))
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
    std::vector<float> x0, x1;  // each character's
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
        lines.back().x0.push_back(u.x0);
        lines.back().x1.push_back(u.x1);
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

// Chinese pages whose declaration names another encoding than their
// bytes are in: a Big5 text declared GB2312, which GB18030 reads without a
// sequence it lacks but with a third of its characters private-use ones,
// is read as uchardet reads it, Big5, in HTML and in FictionBook; a GB2312
// text declared so keeps its declaration.
TEST(WorldScripts, AChineseDeclarationThatReadsWorseGivesWay) {
    struct Case {
        const char* lang;
        const char* page;  // ICU's name of the bytes' code page
        const char* taken;
    };
    int made = 0;
    for (const Case& c : {Case{"zh_TW", "Big5", "BIG5"}, Case{"zh_CN", "GB2312", "GB18030"}}) {
        SCOPED_TRACE(c.lang);
        std::vector<std::string> paragraphs;
        for (const char* domain : {"glib20", "gtk30", "coreutils", "dpkg", "apt"})
            for (const std::string& m :
                 messages(std::string("/usr/share/locale/") + c.lang + "/LC_MESSAGES/" + domain + ".mo"))
                // Those the code page holds every character of.
                if (std::string back; paragraphs.size() < 400 && !m.empty() && m.front() != ' ' && m.back() != ' ' &&
                                      m.find_first_of("<&\n\t") == std::string::npos &&
                                      m.find("  ") == std::string::npos &&
                                      crengine_shim::encoding::to_utf8(encoded(m, c.page), c.taken, back) && back == m)
                    paragraphs.push_back(m);
        if (paragraphs.size() < 400) continue;  // too few of Debian's translations here
        ++made;
        std::string body;
        for (const std::string& p : paragraphs) body += "<p>" + p + "</p>\n";
        const std::string html =
            "<html><head><meta charset=\"gb2312\"/><title>T</title></head><body>" + body + "</body></html>\n";
        const std::string fb2 =
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<FictionBook "
            "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>T</book-title>"
            "</title-info></description><body><section>" +
            body + "</section></body></FictionBook>\n";
        TempDir d;
        for (const auto& [name, markup] : {std::pair<std::string, std::string>{"zh.html", html}, {"zh.fb2", fb2}}) {
            SCOPED_TRACE(name);
            std::string bytes = encoded(markup, c.page);
            ASSERT_FALSE(bytes.empty());
            const std::string book = d.file(name, bytes);
            crengine_shim::encoding::Encoding taken;
            ASSERT_TRUE(crengine_shim::encoding::recode_markup(bytes, name, false, &taken));
            EXPECT_EQ(taken.name, c.taken) << taken.how;
            // What the page shows is the text, its first paragraphs whole.
            View v;
            ASSERT_EQ(cre_set_page_size(v, 1264, 1680), 0);
            ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
            const std::string text = page_text(v);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NE(text.find(paragraphs[k]), std::string::npos)
                    << paragraphs[k] << " in " << text.substr(0, 400);
        }
    }
    if (made < 2) GTEST_SKIP() << "too few of Debian's Chinese translations are installed";
}

// The Thai paragraph's words (and the parts of its compounds), as a Thai
// reader tells them apart.
const char* const kThaiWords =
    "สัญญา|อนุญาต|นี้|ให้|สิทธิ์|แก่|ผู้|ใช้|ใน|การ|คัด|ลอก|และ|แจก|จ่าย|โปรแกรม|โดย|ไม่|มี|ค่า|ใช้|จ่าย|ใด|ๆ "
    "ทั้ง|สิ้น ผู้|ใช้|สามารถ|แก้|ไข|โปรแกรม|ได้|ตาม|ต้อง|การ|และ|เผย|แพร่|ผล|งาน|ที่|ดัด|แปลง|แล้ว|ออก|หลัง|จาก|นั้น|ได้";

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
        arabic +=
            "يحتاج التطبيق إلى استدعاء خدمة النظام قبل أن يبدأ العمل. هذا نص عربي طويل يحتوي على كلمة English في "
            "وسطه، ثم يستمر النص باللغة العربية حتى نهاية السطر.\n\n";
        hebrew +=
            "התוכנה צריכה לקרוא לשירות המערכת לפני שהיא מתחילה לעבוד. זהו טקסט עברי ארוך עם מילה English "
            "באמצעו, והטקסט ממשיך בעברית עד סוף השורה.\n\n";
        thai +=
            "สัญญาอนุญาตนี้ให้สิทธิ์แก่ผู้ใช้ในการคัดลอกและแจกจ่ายโปรแกรมโดยไม่มีค่าใช้จ่ายใดๆ ทั้งสิ้น "
            "ผู้ใช้สามารถแก้ไขโปรแกรมได้ตามต้องการและเผยแพร่ผลงานที่ดัดแปลงแล้วออกหลังจากนั้นได้\n\n";
        turkish +=
            "Bu programın kurulumunuzun bir parçası olarak dosyanın içeriğini değiştirmesine izin vermeniz "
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
        return std::string(
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                   "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                   "<book-title>T</book-title><lang>") +
               lang + "</lang></title-info></description><body><section>" + paragraphs_of(text, "p") +
               "</section></body></FictionBook>\n";
    };
    auto html = [&](const std::string& text, const char* html_attrs) {
        return std::string("<html") + html_attrs + "><head><meta charset=\"utf-8\"/><title>T</title></head><body>" +
               paragraphs_of(text, "p") + "</body></html>\n";
    };
    // Right-to-left books as pandoc, calibre and the KF8 writer make them,
    // each naming its direction in its own way: pandoc by xml:lang on
    // <html> (EPUB 3 and 2), calibre by lang and dir on <html>, and a
    // package whose language alone says it (its paragraphs open with a
    // Latin name, as many of Debian's messages do).
    // Twice the text: the first page of it is not the book's last, whose
    // text page_text reads only to its first block's end.
    d.file("ar.md", arabic + arabic);
    d.file("ar-calibre.html", html(arabic + arabic, " lang=\"ar\" dir=\"rtl\""));
    auto made = [&](const std::string& out, const std::string& command) {
        const std::string path = (d.path / out).string();
        if (!orvell_testing::run("cd " + orvell_testing::sh(d.str()) + " && " + command + " >/dev/null 2>&1") ||
            !std::filesystem::exists(path))
            ADD_FAILURE() << command << " made no " << out;
        return path;
    };
    std::string named_by_package;
    {
        std::string chapter = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                              "<head><title>T</title></head><body>";
        for (int i = 0; i < 6; ++i)
            chapter += "<p>libpam: يحتاج التطبيق إلى استدعاء خدمة النظام قبل أن يبدأ العمل. هذا نص عربي طويل يحتوي "
                       "على كلمة English في وسطه، ثم يستمر النص باللغة العربية حتى نهاية السطر.</p>\n";
        auto members = crengine_test::epub_members({{"c1.xhtml", chapter + "</body></html>\n"}});
        const std::string opf = "<dc:title>Made here</dc:title>";
        members[2].bytes.replace(members[2].bytes.find(opf), opf.size(), opf + "<dc:language>ar</dc:language>");
        named_by_package = d.file("ar-package.epub", crengine_test::zip_bytes(members));
    }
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
        {"Arabic EPUB, package language only", named_by_package, Rtl, "يحتاج التطبيق إلى"},
        {"Thai text", d.file("th.txt", thai), Thai, "สัญญาอนุญาตนี้"},
        {"Thai HTML", d.file("th.html", html(thai, " lang=\"th\"")), Thai, "สัญญาอนุญาตนี้"},
        {"Turkish FictionBook", d.file("tr.fb2", fb2(turkish, "tr")), NoHyphens, "Bu programın kurulumunuzun"},
    };
    if (have("pandoc")) {
        cases.push_back({"Arabic EPUB 3 by pandoc",
                         made("ar3.epub", "pandoc ar.md -t epub3 -o ar3.epub --metadata lang=ar --metadata title=T"), Rtl,
                         "يحتاج التطبيق إلى"});
        cases.push_back({"Arabic EPUB 2 by pandoc",
                         made("ar2.epub", "pandoc ar.md -t epub2 -o ar2.epub --metadata lang=ar --metadata title=T"), Rtl,
                         "يحتاج التطبيق إلى"});
    }
    if (have("ebook-convert")) {
        cases.push_back({"Arabic EPUB by calibre",
                         made("ar-calibre.epub", "HOME=. timeout 300 ebook-convert ar-calibre.html ar-calibre.epub"),
                         Rtl, "يحتاج التطبيق إلى"});
        cases.push_back({"Arabic AZW3 by calibre",
                         made("ar-calibre.azw3", "HOME=. timeout 300 ebook-convert ar-calibre.html ar-calibre.azw3"),
                         Rtl, "يحتاج التطبيق إلى"});
    }
    for (const auto& g : device_geometries()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at " + g.devices);
            Laid l;
            lay_out(l, c.book, g, fonts);
            if (!l.open) continue;
            // pandoc's and calibre's title pages come first: the text's first
            // page is the one that holds its first words.
            std::string text = page_text(l.v);
            for (int page = 2; page <= 4 && text.find(c.first) == std::string::npos; ++page) {
                cre_go_to_page(l.v, page);
                text = page_text(l.v);
            }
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
            if (c.check == Thai) {
                // Every line ends between two of the paragraph's words (or
                // at its end): the words as a Thai reader tells them apart.
                std::u32string words = crengine_shim::utf8_to_u32(kThaiWords);
                std::set<std::size_t> ends{0};
                std::u32string letters;
                for (char32_t ch : words) {
                    if (ch == U'|' || ch == U' ') {
                        ends.insert(letters.size());
                        continue;
                    }
                    letters += ch;
                }
                std::size_t at = 0;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    for (char32_t ch : lines[i].text) at += ch != 0x200B;
                    EXPECT_TRUE(ends.count(at % letters.size()))
                        << "line " << i + 1 << " ends inside a word: " << u32_to_utf8(lines[i].text);
                }
            }
            if (c.check == Rtl) {
                // The words around the Latin one stand in their order read
                // from the right: "كلمة" to its right, "في" to its left.
                std::size_t seen = 0;
                for (const Line& line : lines) {
                    const std::size_t e = line.text.find(U"English");
                    if (e == std::u32string::npos) continue;
                    const float from = line.x0[e], to = line.x1[e + 6];
                    std::size_t right_of = line.text.size(), left_of = line.text.size();
                    for (std::size_t k = 0; k < line.text.size(); ++k) {
                        if (line.text[k] < 0x0600 || line.text[k] > 0x06FF) continue;
                        if (line.x0[k] >= to - 1 && (right_of == line.text.size() || line.x0[k] < line.x0[right_of]))
                            right_of = k;
                        if (line.x1[k] <= from + 1 && (left_of == line.text.size() || line.x1[k] > line.x1[left_of]))
                            left_of = k;
                    }
                    if (right_of == line.text.size() || left_of == line.text.size()) continue;
                    ++seen;
                    EXPECT_EQ(line.text[right_of], U'\u0629') << u32_to_utf8(line.text);  // كلمة's last letter
                    EXPECT_EQ(line.text[left_of], U'\u0641') << u32_to_utf8(line.text);   // في's first
                }
                if (c.first.starts_with("يحتاج")) {
                    EXPECT_GT(seen, 0u);
                }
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

// The scripts written without spaces between words (or, in Tibetan and
// Dzongkha, between syllables), in books made of Debian's translations:
// every line ends where ICU's line breaker lets one end (after a tsheg or
// a shad in Tibetan, between words in the others), never inside a word or
// syllable, in every format such a book comes in.
TEST(WorldScripts, LinesEndWhereTheScriptAllows) {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf"))
        GTEST_SKIP() << "fonts-noto-core is needed";
    TempDir d;
    const std::string fonts = (d.path / "fonts").string();
    std::filesystem::create_directories(d.path / "fonts/fallback");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                    d.path / "fonts/NotoSerif-Regular.ttf");
    for (const char* f : {"NotoSansKhmer-Regular.ttf", "NotoSansMyanmar-Regular.ttf", "NotoSansLao-Regular.ttf"})
        if (std::filesystem::exists(std::string("/usr/share/fonts/truetype/noto/") + f))
            std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/noto/") + f,
                                            d.path / "fonts/fallback" / f);
    struct Script {
        const char* lang;
        UScriptCode script;
        bool all_formats;
    };
    const Script scripts[] = {{"dz", USCRIPT_TIBETAN, true},
                              {"th", USCRIPT_THAI, false},
                              {"km", USCRIPT_KHMER, false},
                              {"my", USCRIPT_MYANMAR, false},
                              {"lo", USCRIPT_LAO, false}};
    int read = 0;
    for (const Script& sc : scripts) {
        SCOPED_TRACE(sc.lang);
        // One paragraph of the catalogues' messages written in the script
        // alone (its letters, marks, punctuation and spaces).
        std::string paragraph;
        const std::string dir = std::string("/usr/share/locale/") + sc.lang + "/LC_MESSAGES";
        if (!std::filesystem::exists(dir)) continue;
        std::vector<std::string> catalogues;
        for (const auto& e : std::filesystem::directory_iterator(dir)) catalogues.push_back(e.path().string());
        std::sort(catalogues.begin(), catalogues.end());
        for (const std::string& mo : catalogues) {
            for (const std::string& m : messages(mo)) {
                const std::u32string u = crengine_shim::utf8_to_u32(m);
                if (u.size() < 12) continue;
                bool own = true;
                for (char32_t c : u) {
                    UErrorCode e = U_ZERO_ERROR;
                    const UScriptCode s = uscript_getScript(UChar32(c), &e);
                    own = own && (s == sc.script || c == U' ' || (s == USCRIPT_INHERITED && c >= 0x300));
                }
                if (!own || paragraph.find(m) != std::string::npos) continue;
                paragraph += (paragraph.empty() ? "" : " ") + m;
                if (paragraph.size() > 1500) break;
            }
            if (paragraph.size() > 1500) break;
        }
        if (paragraph.size() < 600) continue;  // too few of its translations here
        // The paragraph's characters without spaces, and the places among
        // them where ICU lets a line end.
        const icu::UnicodeString units = icu::UnicodeString::fromUTF8(paragraph);
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> breaks(
            icu::BreakIterator::createLineInstance(icu::Locale(sc.lang), error));
        ASSERT_TRUE(U_SUCCESS(error));
        breaks->setText(units);
        std::set<std::size_t> ends{0};
        std::u32string letters;
        {
            std::int32_t unit = 0;
            std::int32_t b = breaks->first();
            for (char32_t c : crengine_shim::utf8_to_u32(paragraph)) {
                while (b != icu::BreakIterator::DONE && b <= unit) {
                    ends.insert(letters.size());
                    b = breaks->next();
                }
                if (c != U' ') letters += c;
                unit += U16_LENGTH(UChar32(c));
            }
        }
        std::string text, body;
        for (int i = 0; i < 6; ++i) {
            text += paragraph + "\n\n";
            body += "<p>" + paragraph + "</p>\n";
        }
        std::vector<std::pair<std::string, std::string>> books = {{"text", d.file(std::string(sc.lang) + ".txt", text)}};
        if (sc.all_formats) {
            books.push_back({"HTML", d.file(std::string(sc.lang) + ".html",
                                            std::string("<html lang=\"") + sc.lang +
                                                "\"><head><meta charset=\"utf-8\"/><title>T</title></head><body>" +
                                                body + "</body></html>\n")});
            books.push_back(
                {"FictionBook",
                 d.file(std::string(sc.lang) + ".fb2",
                        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                                    "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                                    "<book-title>T</book-title><lang>") +
                            sc.lang + "</lang></title-info></description><body><section>" + body +
                            "</section></body></FictionBook>\n")});
            books.push_back(
                {"EPUB", d.file(std::string(sc.lang) + ".epub",
                                crengine_test::zip_bytes(crengine_test::epub_members(
                                    {{"c1.xhtml", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
                                                              "xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"") +
                                                      sc.lang + "\"><head><title>T</title></head><body>" + body +
                                                      "</body></html>\n"}})))});
        }
        for (const auto& g : device_geometries())
            for (const auto& [format, book] : books) {
                SCOPED_TRACE(format + " at " + g.devices);
                Laid l;
                lay_out(l, book, g, fonts);
                if (!l.open) continue;
                ASSERT_GE(drawn_lines(l.v).size(), 5u);
                ++read;
                // The first pages, a page's lines going on from the last's.
                int pages = 0;
                cre_page_count(l.v, &pages);
                std::size_t at = 0;
                for (int page = 1; page <= std::min(pages, 4); ++page) {
                    cre_go_to_page(l.v, page);
                    const std::vector<Line> lines = drawn_lines(l.v);
                    for (std::size_t i = 0; i < lines.size(); ++i) {
                        for (char32_t c : lines[i].text) at += c != 0x200B && c != U' ';
                        EXPECT_TRUE(ends.count(at % letters.size()))
                            << "page " << page << ", line " << i + 1
                            << " ends inside a word or syllable: " << u32_to_utf8(lines[i].text);
                    }
                }
            }
    }
    if (read == 0) GTEST_SKIP() << "too few of Debian's translations of these scripts are installed";
}

// The texts a code page decodes to letters and marks apart (Vietnamese in
// cp1258 writes its tone marks after the vowel) are composed: the page's
// text and so the word index hold "người" as the same word a typed search
// looks for.
TEST(WorldScripts, DecodedTextsAreComposed) {
    TempDir d;
    // cp1258's bytes: "ng" u-horn o-horn (0xFD 0xF5), the grave as its own
    // combining byte (0xCC), "i".
    const std::string book = d.file("vi.txt",
                                    "Ng\xfd\xf5\xcci \xf0o\xf2"
                                    "c s\xe1"
                                    "ch. Tr\xfd\xf5\xcc"
                                    "ng ho\xf2"
                                    "c.\n\n"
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

namespace {

// The glyphs of one line as a PDF writer draws right-to-left text: each
// word's letters from the left in the order they stand, the words from the
// left, no space between them.
std::vector<mu_char> visual_line(const std::vector<std::u32string>& words_from_left, float y) {
    std::vector<mu_char> out;
    float x = 10;
    for (const auto& w : words_from_left) {
        for (char32_t c : w) {
            out.push_back({int(c), x, y, x + 8, y + 12});
            x += 8;
        }
        x += 6;  // the gap the writer leaves for the space it does not write
    }
    return out;
}

}  // namespace

// A fixed page's right-to-left text in the order it is read: the glyphs of
// a line LibreOffice drew from the left ("ءاعدتسا" for "استدعاء"), the Latin
// word it holds a line of its own in MuPDF's reading, come back in logical
// order with their spaces.
TEST(WorldScripts, FixedPagesReadRightToLeftTextInLogicalOrder) {
    auto reversed = [](std::u32string s) {
        std::reverse(s.begin(), s.end());
        return s;
    };
    // "يحتاج التطبيق English إلى" as it stands on the page, left to right.
    std::vector<mu_char> chars = visual_line({reversed(U"إلى")}, 100);
    const auto english = visual_line({U"English"}, 100);
    const auto rest = visual_line({reversed(U"التطبيق"), reversed(U"يحتاج")}, 100);
    for (auto c : english) {
        c.x0 += 40, c.x1 += 40;
        chars.push_back(c);
    }
    for (auto c : rest) {
        c.x0 += 110, c.x1 += 110;
        chars.push_back(c);
    }
    chars.push_back({'\n', 0, 0, 0, 0});
    // A second line below, as MuPDF gives it: one stext line a word.
    for (auto c : visual_line({reversed(U"ثم")}, 130)) chars.push_back(c);
    chars.push_back({'\n', 0, 0, 0, 0});
    const int count = int(chars.size());
    chars.resize(3 * chars.size() + 16);
    const int n = mu_logical_order(chars.data(), count, 1, int(chars.size()));
    std::u32string text;
    for (int k = 0; k < n; ++k) text += char32_t(chars[std::size_t(k)].c);
    EXPECT_EQ(u32_to_utf8(text), "يحتاج التطبيق English إلى\nثم\n");
    // Left-to-right text is left as it came.
    std::vector<mu_char> latin = visual_line({U"plain", U"words"}, 100);
    const int m = int(latin.size());
    latin.resize(3 * latin.size() + 16);
    EXPECT_EQ(mu_logical_order(latin.data(), m, 1, int(latin.size())), m);
    // A PDF LibreOffice writes of an Arabic page, where it is installed: its
    // words are the page's text, in their order.
    if (!have("soffice")) return;
    TempDir d;
    std::string page = "<html dir=\"rtl\" lang=\"ar\"><head><meta charset=\"utf-8\"/></head><body>";
    for (int i = 0; i < 3; ++i)
        page += "<p>يحتاج التطبيق إلى استدعاء خدمة النظام قبل أن يبدأ العمل، وفيه كلمة English في وسطه.</p>";
    d.file("ar.html", page + "</body></html>");
    ASSERT_TRUE(orvell_testing::run("cd " + orvell_testing::sh(d.str()) + " && HOME=" + orvell_testing::sh(d.str()) +
                                    " timeout 120 soffice --headless --convert-to pdf ar.html >/dev/null 2>&1"));
    View v;
    ASSERT_EQ(cre_set_page_size(v, 1264, 1680), 0);
    ASSERT_EQ(cre_open_file(v, (d.path / "ar.pdf").c_str()), 0) << v.error();
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    std::string read;
    for (int p = 1; p <= pages; ++p) {
        cre_go_to_page(v, p);
        read += page_text(v);
    }
    EXPECT_NE(read.find("يحتاج التطبيق إلى استدعاء خدمة النظام"), std::string::npos) << read;
    EXPECT_NE(read.find("كلمة English في وسطه"), std::string::npos) << read;
    char at[512] = {0};
    std::size_t needed = 0;
    EXPECT_EQ(cre_find(v, "استدعاء", "", 1, at, sizeof at, &needed), 0) << v.error();
}

// A right-to-left row drawn from the right, its spaces the font's own
// space glyph, narrower than a fifth of the glyphs' height (Noto Sans
// Hebrew's, as cairo writes a page): the row keeps its spaces, as its
// Latin twin does; in a PDF that rsvg-convert makes, and in the glyphs as
// such.
TEST(WorldScripts, FixedPagesKeepTheSpacesARightToLeftRowDraws) {
    // The glyphs as the writer draws them: letter after letter from the
    // right, a space glyph 4 wide in a row 20 high.
    auto drawn_from_the_right = [](const std::u32string& text, float y) {
        std::vector<mu_char> out;
        float x = 400;
        for (char32_t c : text) {
            const float w = c == U' ' ? 4 : 9;
            out.push_back({int(c), x - w, y, x, y + 20});
            x -= w;
        }
        out.push_back({'\n', 0, 0, 0, 0});
        return out;
    };
    std::vector<mu_char> chars = drawn_from_the_right(U"שלום עולם בגדה זחטי", 100);
    const int count = int(chars.size());
    chars.resize(3 * chars.size() + 16);
    const int n = mu_logical_order(chars.data(), count, 1, int(chars.size()));
    std::u32string text;
    for (int k = 0; k < n; ++k) text += char32_t(chars[std::size_t(k)].c);
    EXPECT_EQ(u32_to_utf8(text), "שלום עולם בגדה זחטי\n");

    const char* font = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
    if (!have("rsvg-convert") || !std::filesystem::exists(font)) return;
    TempDir d;
    d.file("he.svg",
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">"
           "<text x=\"350\" y=\"50\" font-family=\"Noto Sans Hebrew\" font-size=\"20\" direction=\"rtl\">"
           "שלום עולם בגדה זחטי</text>"
           "<text x=\"20\" y=\"100\" font-family=\"Noto Sans Hebrew\" font-size=\"20\">hello world abc def</text>"
           "</svg>");
    const std::string pdf = (d.path / "he.pdf").string();
    ASSERT_TRUE(orvell_testing::run("rsvg-convert -f pdf -o " + orvell_testing::sh(pdf) + " " +
                                    orvell_testing::sh((d.path / "he.svg").string())));
    View v;
    ASSERT_EQ(cre_set_page_size(v, 1264, 1680), 0);
    ASSERT_EQ(cre_open_file(v, pdf.c_str()), 0) << v.error();
    const std::string page = page_text(v);
    EXPECT_NE(page.find("שלום עולם בגדה זחטי"), std::string::npos) << page;
    for (const char* row : {"שלום עולם בגדה זחטי", "hello world abc def"}) {
        char at[512] = {0};
        std::size_t needed = 0;
        EXPECT_EQ(cre_find(v, row, "", 1, at, sizeof at, &needed), 0) << v.error();
    }
}

// Characters beyond the BMP in RTF (a surrogate pair of \u controls each),
// emoji among them, with a colour emoji face among the fallback faces and a
// monochrome one after it: each is its character, and each emoji draws as
// its own picture (a box drawn for two of them would be the same picture).
TEST(WorldScripts, RtfBeyondTheBmpAndEmojiDraw) {
    const char* symbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
    const char* colour = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    if (!std::filesystem::exists(symbola) || !std::filesystem::exists(colour))
        GTEST_SKIP() << "fonts-symbola and fonts-noto-color-emoji are needed";
    TempDir d;
    std::filesystem::create_directories(d.path / "fonts/fallback");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                    d.path / "fonts/NotoSerif-Regular.ttf");
    std::filesystem::create_symlink(colour, d.path / "fonts/fallback/NotoColorEmoji.ttf");
    std::filesystem::create_symlink(symbola, d.path / "fonts/fallback/Symbola_hint.ttf");
    // As LibreOffice writes them: 🙂 🙃, a family joined by U+200D, a lone
    // joiner at the paragraph's end and 𡵓 (U+21D53).
    const std::string book =
        d.file("emoji.rtf",
               "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\pard A smile "
               "\\u-10179\\'3f\\u-8638\\'3f and \\u-10179\\'3f\\u-8637\\'3f, a family \\u-10179\\'3f\\u-9112\\'3f"
               "\\u8205\\'3f\\u-10179\\'3f\\u-9111\\'3f and \\u-10169\\'3f\\u-8877\\'3f here\\u8205\\'3f\\par "
               // A paragraph of emoji alone, which MuPDF asks a face for
               // as characters of no script.
               "\\u-10179\\'3f\\u-8638\\'3f \\u-10179\\'3f\\u-8637\\'3f\\par}");
    View v;
    ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
    ASSERT_EQ(cre_set_font_dir(v, (d.path / "fonts").c_str()), 0) << v.error();
    ASSERT_EQ(cre_set_page_size(v, 800, 600), 0);
    ASSERT_EQ(cre_set_font_size(v, 40), 0);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    const std::string text = page_text(v);
    EXPECT_NE(text.find("A smile \U0001F642 and \U0001F643, a family \U0001F468\u200D\U0001F469 and \U00021D53 here"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
    std::vector<unsigned char> px(800 * 600);
    ASSERT_EQ(cre_render_page(v, px.data(), px.size(), 800, 600, 800), 0) << v.error();
    using namespace crengine_shim;
    Document& doc = *v.v->document;
    const auto* units = nav_of(doc).drawn(engine().mu, doc.mu, doc.current_page);
    ASSERT_TRUE(units);
    std::map<char32_t, std::vector<std::vector<unsigned char>>> pictures;
    for (const auto& u : *units) {
        if (u.c != 0x1F642 && u.c != 0x1F643) continue;
        std::vector<unsigned char> crop;
        int ink = 0;
        // The glyph's box as drawn, placed by the page's margins (none).
        for (int y = int(u.y0); y < int(u.y1); ++y)
            for (int x = int(u.x0); x < int(u.x1); ++x) {
                const unsigned char g = y >= 0 && y < 600 && x >= 0 && x < 800 ? px[std::size_t(y) * 800 + x] : 255;
                crop.push_back(g);
                ink += g < 128;
            }
        EXPECT_GT(ink, 20) << "U+" << std::hex << unsigned(u.c) << " draws nothing";
        pictures[u.c].push_back(crop);
    }
    ASSERT_EQ(pictures[0x1F642].size(), 2u);
    ASSERT_EQ(pictures[0x1F643].size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_NE(pictures[0x1F642][k], pictures[0x1F643][k]) << "the two emoji draw the same picture: a box";
}

// Every character the device draws as a box is said once, as a range of
// neighbours, with the face it would need; what a face draws is not said,
// the Arabic comma of a left-to-right line among them, which MuPDF had
// drawn from the Latin face. Symbola has the emoji of Unicode 10, not the
// hair of Unicode 11.
TEST(WorldScripts, CharactersDrawnAsBoxesAreSaidOnce) {
    const char* symbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
    const char* naskh = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
    if (!std::filesystem::exists(symbola) || !std::filesystem::exists(naskh))
        GTEST_SKIP() << "fonts-symbola and fonts-noto-core are needed";
    TempDir d;
    std::filesystem::create_directories(d.path / "fonts/fallback");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                    d.path / "fonts/NotoSerif-Regular.ttf");
    std::filesystem::create_symlink(symbola, d.path / "fonts/fallback/Symbola_hint.ttf");
    std::filesystem::create_symlink(naskh, d.path / "fonts/fallback/NotoNaskhArabic-Regular.ttf");
    const std::string paragraphs[] = {
        "Hair \U0001F9B0\U0001F9B1 and \U0001F9B2\U0001F9B3, a smile \U0001F600, a tiger \U0001F405.",
        "An icon font's \uE000\uE001 and \uE003.",
        "In a line of English: \u0628\u0631\u0645\u062C\u064A\u060C Acquire the lock.",
    };
    std::string body, plain;
    for (int i = 0; i < 3; ++i)
        for (const std::string& p : paragraphs) {
            body += "<p>" + p + "</p>\n";
            plain += p + "\n\n";
        }
    // The same text in each format, opened one after the other by one
    // engine, each book's page read.
    const std::vector<std::string> books = {
        d.file("boxes.html", "<html lang=\"en\"><head><meta charset=\"utf-8\"/><title>T</title></head><body>" + body +
                                 "</body></html>\n"),
        d.file("boxes.txt", plain),
        d.file("boxes.fb2",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
               "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>T"
               "</book-title><lang>en</lang></title-info></description><body><section>" +
                   body + "</section></body></FictionBook>\n"),
        d.file("boxes.epub", crengine_test::zip_bytes(crengine_test::epub_members(
                                 {{"c1.xhtml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/"
                                               "1999/xhtml\"><head><title>T</title></head><body>" +
                                                   body + "</body></html>\n"}}))),
    };
    std::string said;
    orvell_platform_linux::log::testing::reset_repeats();
    auto engine_for = [&](View& v) {
        ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
        ASSERT_EQ(cre_set_font_dir(v, (d.path / "fonts").c_str()), 0) << v.error();
        ASSERT_EQ(cre_set_page_size(v, 1264, 1680), 0);
        ASSERT_EQ(cre_set_font_face(v, "Noto Serif", 0), 0);
    };
    {
        // A page only drawn, its text asked for by no one (as a preview
        // draws it), says its boxes too: a new engine, which has said
        // nothing yet.
        View v;
        engine_for(v);
        testing::internal::CaptureStderr();
        ASSERT_EQ(cre_open_file(v, books[0].c_str()), 0) << v.error();
        std::vector<unsigned char> px(1264 * 1680);
        ASSERT_EQ(cre_render_page(v, px.data(), px.size(), 1264, 1680, 1264), 0) << v.error();
        const std::string drawing = testing::internal::GetCapturedStderr();
        EXPECT_NE(drawing.find("U+1F9B0-U+1F9B3 (Supplemental Symbols And Pictographs) are drawn as boxes"),
                  std::string::npos)
            << drawing;
    }
    View v;
    engine_for(v);
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        testing::internal::CaptureStderr();
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        const std::string text = page_text(v);
        said += testing::internal::GetCapturedStderr();
        EXPECT_NE(text.find("Hair \U0001F9B0\U0001F9B1"), std::string::npos) << text;
        // The comma in its own face is still the line's text, with its word.
        std::u32string drawn;
        for (const Line& line : drawn_lines(v)) drawn += line.text + U'\n';
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), U'\u060C'), 3) << u32_to_utf8(drawn);
        EXPECT_NE(drawn.find(U"\u0628\u0631\u0645\u062C\u064A\u060CAcquire"), std::u32string::npos) << u32_to_utf8(drawn);
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = std::min(said.find('\n', at), said.size());
        if (said.substr(at, end - at).find("drawn as") != std::string::npos)
            lines.push_back(said.substr(at, end - at));
        at = end + 1;
    }
    auto count = [&](const std::string& what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(count("U+1F9B0-U+1F9B3 (Supplemental Symbols And Pictographs) are drawn as boxes"), 1) << said;
    EXPECT_EQ(count("emoji of Unicode 11.0"), 1) << said;
    // Neighbours make a range; a gap begins another.
    EXPECT_EQ(count("U+E000-U+E001 (Private Use Area) are drawn as boxes"), 1) << said;
    EXPECT_EQ(count("U+E003 (Private Use Area) is drawn as a box"), 1) << said;
    EXPECT_EQ(count("U+1F600"), 0) << said;
    EXPECT_EQ(count("U+1F405"), 0) << said;
    // The Arabic comma beside Latin words is drawn from the Arabic face.
    EXPECT_EQ(count("U+060C"), 0) << said;
    EXPECT_EQ(lines.size(), 3u) << said;
}

// Ruby without the book's own parentheses (<rp>) is set off by them, so
// the reading no longer runs into its base as one word; ruby that gives
// them keeps its own.
TEST(WorldScripts, RubyIsSetOffFromItsBase) {
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    TempDir d;
    d.file("ja.md",
           "---\ntitle: 学\nlang: ja\n---\n\n# 一\n\n日本語を<ruby>学<rt>まな</rt></ruby>ぶ。"
           "<ruby>漢字<rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>を読む。\n");
    const std::string book = (d.path / "ja.epub").string();
    ASSERT_TRUE(orvell_testing::run("pandoc " + orvell_testing::sh((d.path / "ja.md").string()) + " -o " +
                                    orvell_testing::sh(book) + " 2>/dev/null"));
    View v;
    ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    char at[512] = {0};
    std::size_t needed = 0;
    EXPECT_EQ(cre_find(v, "日本語を学(まな)ぶ。漢字（かんじ）を読む。", "", 1, at, sizeof at, &needed), 0) << v.error();
}
