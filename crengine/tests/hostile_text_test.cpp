// Sequences of characters no writer should write, and some that any may:
// lone surrogates, overlong forms, noncharacters, NUL, runs of joiners and
// of one emoji, hundreds of marks on one letter, bidi controls left open.
// Each stands between two words in a book of every format the engine
// reads, made here from the format; each book opens at its first page,
// draws it, counts its pages, draws its last, and keeps the words after
// the sequence in its text. None may make an open or a page fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "shim.h"

namespace {

using crengine_test::TempDir;
using crengine_test::View;

// One sequence: as code points (or UTF-16 units, or numbers past Unicode)
// that every format writes in its own way, or as bytes alone where only a
// UTF-8 file can hold it.
struct Sequence {
    const char* name;
    std::u32string units;
    std::string raw = {};  // bytes alone, when units is empty
};

// Any number as UTF-8's scheme writes it, surrogates as three bytes each
// (CESU-8), numbers past U+10FFFF in the long forms UTF-8 once had.
std::string any_utf8(const std::u32string& units) {
    std::string out;
    for (char32_t u : units) {
        const std::uint32_t c = u;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x200000) {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x4000000) {
            out += char(0xF8 | (c >> 24));
            for (int s = 18; s >= 0; s -= 6) out += char(0x80 | ((c >> s) & 0x3F));
        } else {
            out += char(0xFC | ((c >> 30) & 0x1));
            for (int s = 24; s >= 0; s -= 6) out += char(0x80 | ((c >> s) & 0x3F));
        }
    }
    return out;
}

std::string bytes_of(const Sequence& s) { return s.units.empty() ? s.raw : any_utf8(s.units); }

// The units as UTF-16 (big- or little-endian): surrogates as they stand,
// characters past the BMP as pairs; numbers past U+10FFFF have no UTF-16
// and are left out.
std::string utf16(const std::u32string& units, bool little) {
    std::string out;
    auto unit = [&](std::uint32_t u) {
        out += char(little ? u & 0xFF : u >> 8);
        out += char(little ? u >> 8 : u & 0xFF);
    };
    for (char32_t c : units) {
        if (c > 0x10FFFF) continue;
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf32le(const std::u32string& units) {
    std::string out;
    for (char32_t c : units)
        for (int s = 0; s < 32; s += 8) out += char((std::uint32_t(c) >> s) & 0xFF);
    return out;
}

// The units as numeric character references, as markup may write what its
// encoding cannot (or must not) hold.
std::string references(const std::u32string& units) {
    std::string out;
    char ref[16];
    for (char32_t c : units) {
        std::snprintf(ref, sizeof ref, "&#x%X;", unsigned(c));
        out += ref;
    }
    return out;
}

// RTF's \u controls: a signed 16-bit number and one stand-in byte each;
// past the BMP a pair of them, past U+10FFFF the number as it is.
std::string rtf_units(const std::u32string& units) {
    std::string out;
    auto control = [&](long n) { out += "\\u" + std::to_string(n > 32767 && n <= 65535 ? n - 65536 : n) + "?"; };
    for (char32_t c : units) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            control(long(0xD800 + ((c - 0x10000) >> 10)));
            control(long(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            control(long(c));
        }
    }
    return out;
}

std::u32string times(std::u32string s, int n) {
    std::u32string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::vector<Sequence> sequences() {
    return {
        {"a lone high surrogate", U"\xD83D"},
        {"a lone low surrogate", U"\xDE00"},
        {"a surrogate pair as two characters", U"\xD83D\xDE00"},
        {"a low surrogate before a high one", U"\xDE00\xD83D"},
        {"numbers past U+10FFFF", {0x110000, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF}},
        {"noncharacters", U"\uFFFE\uFFFF\uFDD0\U0001FFFE\U0010FFFF"},
        {"a NUL", {0}},
        {"control characters", {1, 8, 0xB, 0xC, 0x1B, 0x7F, 0x85, 0x9F}},
        {"2000 joiners", times(U"\u200D", 2000)},
        {"joined emoji, flags and modifiers",
         times(U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 \U0001F1FA\U0001F1F8\U0001F3F3\uFE0F\u200D"
               U"\U0001F308\U0001F44D\U0001F3FD1\uFE0F\u20E3\u200D\u200D\U0001F642\u200D",
               40)},
        {"500 marks on one letter", U"a" + times(U"\u0301", 500)},
        {"500 marks on a Thai and an Arabic letter",
         U"\u0E01" + times(U"\u0E49", 500) + U" \u0628" + times(U"\u064E", 500)},
        {"bidi controls left open and closed unopened",
         times(U"\u202B", 200) + U"x" + times(U"\u2066", 200) + U"\u0645\u0631\u062D\u0628\u0627" +
             times(U"\u202C\u2069", 100) + U"\u202E\u2068\u061C\u200F" + times(U"\u202A\u202D", 130) + U"y"},
        {"10,000 of one emoji", times(U"\U0001F600", 10000)},
        {"marks, selectors and tags with nothing to stand on",
         times(U"\uFEFF", 100) + times(U"\uFE0F", 300) +
             U" \u0301\u20E3 \U000E0001\U000E0041\U000E007F\U000F0000"
             U"\uE000\U0010FFFD"},
        {"separators and lone line ends", U"\u2028\u2029\r\r\x0C\x1C\x1D\x1E\x1F\u0085"},
        {"1001 regional indicators", times(U"\U0001F1FA", 1001)},
        {"overlong forms", {}, "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF\xC0\x80\xC1\xBF\xE0\x9F\xBF"},
        {"stray and cut bytes", {}, "\x80\xBF\xFE\xFF\xF5\xFF \xE0\xA4 \xF0\x9F\x98 \xED\xA0"},
    };
}

// The words around a sequence: the page's text must still hold the one
// after it (and the one after the references of it, where there are some).
constexpr const char* kBefore = "Preamble";
constexpr const char* kAfter = "Zanzibar";
constexpr const char* kAfterReferences = "Quokka";
constexpr const char* kLast = "Finis";

std::string xml_escaped_raw(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// A MOBI book of one uncompressed text record (and more where the text is
// longer), UTF-8, as its format lays it out: the Palm database header and
// its record list, record 0 with its PalmDOC and MOBI headers, the text.
std::string mobi_of(const std::string& html) {
    auto be16 = [](std::string& s, unsigned v) {
        s += char((v >> 8) & 0xFF);
        s += char(v & 0xFF);
    };
    auto be32 = [&](std::string& s, unsigned long v) {
        be16(s, unsigned((v >> 16) & 0xFFFF));
        be16(s, unsigned(v & 0xFFFF));
    };
    std::vector<std::string> records;
    std::string r0;
    const std::size_t text_records = (html.size() + 4095) / 4096;
    be16(r0, 1);  // no compression
    be16(r0, 0);
    be32(r0, html.size());
    be16(r0, unsigned(text_records));
    be16(r0, 4096);
    be16(r0, 0);  // no encryption
    be16(r0, 0);
    std::string mobi = "MOBI";
    be32(mobi, 232);    // header length
    be32(mobi, 2);      // a book
    be32(mobi, 65001);  // UTF-8
    be32(mobi, 1);      // unique id
    be32(mobi, 6);      // file version
    while (mobi.size() < 232) be32(mobi, 0xFFFFFFFF);
    // The fields that must say "none" or a count, not 0xFFFFFFFF: the
    // title (offset and length), the locale, the first picture, the EXTH
    // flags, the first and last text records, the trailing-entry flags.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) mobi[at + k] = char((v >> (24 - 8 * k)) & 0xFF);
    };
    const std::string title = "Hostile";
    put32(84 - 16, 16 + 232);
    put32(88 - 16, std::uint32_t(title.size()));
    put32(92 - 16, 9);
    put32(108 - 16, std::uint32_t(text_records + 1));
    put32(128 - 16, 0);
    put32(192 - 16, (1u << 16) | unsigned(text_records));
    put32(242 - 16 - 2, 0);
    r0 += mobi + title + std::string(4, '\0');
    records.push_back(r0);
    for (std::size_t at = 0; at < html.size(); at += 4096) records.push_back(html.substr(at, 4096));
    std::string out = "Hostile";
    out.resize(32, '\0');
    be16(out, 0);
    be16(out, 0);
    for (int k = 0; k < 6; ++k) be32(out, 0);
    out += "BOOKMOBI";
    be32(out, 0);
    be32(out, 0);
    be16(out, unsigned(records.size()));
    std::size_t at = out.size() + 8 * records.size() + 2;
    for (std::size_t k = 0; k < records.size(); ++k) {
        be32(out, at);
        be32(out, 2 * k);
        at += records[k].size();
    }
    be16(out, 0);
    for (const auto& r : records) out += r;
    return out;
}

// The rest of the book after the paragraph of the sequence: a few pages'
// worth of ordinary prose, as a book around a damaged character holds.
std::vector<std::string> rest_of_book() {
    std::vector<std::string> out;
    for (int i = 0; i < 12; ++i)
        out.push_back(
            "The committee met again on the following morning, and the notes of the earlier meeting were "
            "read aloud, corrected in two places and signed; nobody asked about the letter.");
    out.back() += std::string(" ") + kLast;
    return out;
}

std::string text_with(const std::string& seq) {
    std::string out = std::string(kBefore) + " " + seq + " " + kAfter + " and more words.\n\n";
    for (const auto& p : rest_of_book()) out += p + "\n\n";
    return out;
}

// The paragraphs of a markup book: the sequence's bytes, the references,
// the rest, each in the format's paragraph element.
std::string markup_paragraphs(const std::string& seq, const std::u32string& units, const std::string& open,
                              const std::string& close) {
    std::string out = open + kBefore + " " + xml_escaped_raw(seq) + " " + kAfter + close + open + references(units) +
                      " " + kAfterReferences + close;
    for (const auto& p : rest_of_book()) out += open + p + close;
    return out;
}

std::string fb2_with(const std::string& seq, const std::u32string& units) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
           "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>T " +
           xml_escaped_raw(seq) + "</book-title><lang>en</lang></title-info></description><body><section>" +
           markup_paragraphs(seq, units, "<p>", "</p>") + "</section></body></FictionBook>\n";
}

std::string xhtml_with(const std::string& seq, const std::u32string& units, const char* head) {
    return std::string(head) + "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta charset=\"utf-8\"/><title>T " +
           xml_escaped_raw(seq) + "</title></head><body>" + markup_paragraphs(seq, units, "<p>", "</p>") +
           "</body></html>\n";
}

// A text in a Unicode encoding of units, its mark first.
std::u32string unit_text(const Sequence& s) {
    std::u32string t = U"\uFEFF";
    for (char c : std::string(kBefore) + " ") t += char32_t(c);
    t += s.units;
    for (char c : std::string(" ") + kAfter + "\n\n") t += char32_t(c);
    for (const auto& p : rest_of_book())
        for (char c : p + "\n\n") t += char32_t(c);
    return t;
}

struct Format {
    const char* name;
    bool needs_units;     // written from the units alone (no bytes-only sequence)
    bool has_references;  // a second paragraph holds the units as the format's own numbers
    std::string (*make)(const TempDir&, const Sequence&);
};

std::vector<Format> formats() {
    return {
        {"UTF-8 text", false, false,
         [](const TempDir& d, const Sequence& s) { return d.file("t.txt", text_with(bytes_of(s))); }},
        {"UTF-8 text with its mark", false, false,
         [](const TempDir& d, const Sequence& s) { return d.file("t.txt", "\xEF\xBB\xBF" + text_with(bytes_of(s))); }},
        {"UTF-16LE text", true, false,
         [](const TempDir& d, const Sequence& s) { return d.file("t.txt", utf16(unit_text(s), true)); }},
        {"UTF-16BE text", true, false,
         [](const TempDir& d, const Sequence& s) { return d.file("t.txt", utf16(unit_text(s), false)); }},
        {"UTF-32LE text", true, false,
         [](const TempDir& d, const Sequence& s) { return d.file("t.txt", utf32le(unit_text(s))); }},
        // Arabic in cp1256 before the bytes, which that page reads as its
        // own letters (or the detector as another page's).
        {"cp1256 text", false, false,
         [](const TempDir& d, const Sequence& s) {
             std::string t;
             for (int i = 0; i < 20; ++i) t += "\xed\xca\xc7\xcc \xc7\xe1\xca\xd8\xc8\xed\xde \xc5\xe1\xec ";
             return d.file("t.txt", t + "\n\n" + text_with(bytes_of(s)));
         }},
        {"HTML", false, true,
         [](const TempDir& d, const Sequence& s) { return d.file("t.html", xhtml_with(bytes_of(s), s.units, "")); }},
        {"FictionBook", false, true,
         [](const TempDir& d, const Sequence& s) { return d.file("t.fb2", fb2_with(bytes_of(s), s.units)); }},
        {"Markdown", false, false,
         [](const TempDir& d, const Sequence& s) { return d.file("t.md", "# Title\n\n" + text_with(bytes_of(s))); }},
        {"EPUB", false, true,
         [](const TempDir& d, const Sequence& s) {
             auto members = crengine_test::epub_members(
                 {{"c1.xhtml", xhtml_with(bytes_of(s), s.units, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n")}});
             return d.file("t.epub", crengine_test::zip_bytes(members));
         }},
        {"DOCX", false, true,
         [](const TempDir& d, const Sequence& s) {
             const std::string document =
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                 markup_paragraphs(bytes_of(s), s.units, "<w:p><w:r><w:t xml:space=\"preserve\">",
                                   "</w:t></w:r></w:p>") +
                 "</w:body></w:document>";
             const std::vector<crengine_test::ZipMember> members = {
                 {"[Content_Types].xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
                  "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                  "ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                 {"_rels/.rels",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"word/document.xml\"/></Relationships>"},
                 {"word/document.xml", document},
             };
             return d.file("t.docx", crengine_test::zip_bytes(members));
         }},
        {"MOBI", false, true,
         [](const TempDir& d, const Sequence& s) {
             return d.file("t.mobi",
                           mobi_of("<html><head><guide></guide></head><body>" +
                                   markup_paragraphs(bytes_of(s), s.units, "<p>", "</p>") + "</body></html>"));
         }},
        // RTF is seven-bit: the bytes stand raw in one paragraph (as a
        // careless writer leaves them), the units as \u controls in another.
        {"RTF", false, true,
         [](const TempDir& d, const Sequence& s) {
             std::string raw;
             for (char c : bytes_of(s)) {
                 if (c == '\\' || c == '{' || c == '}') raw += '\\';
                 raw += c;
             }
             std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0 Serif;}}{\\info{\\title T " +
                               rtf_units(s.units) + "}}\\pard " + kBefore + " " + raw + " " + kAfter + "\\par\\pard " +
                               rtf_units(s.units) + " " + kAfterReferences + "\\par";
             for (const auto& p : rest_of_book()) rtf += "\\pard " + p + "\\par";
             return d.file("t.rtf", rtf + "}");
         }},
    };
}

// A font folder as the reader's: Noto Serif, and in its fallback folder the
// faces owners add for other scripts and emoji (a colour emoji face among
// them, which the engine cannot draw), those this machine has.
void font_folder(const TempDir& d) {
    std::filesystem::create_directories(d.path / "fonts/fallback");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                    d.path / "fonts/NotoSerif-Regular.ttf");
    for (const char* f : {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                          "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf"})
        if (std::filesystem::exists(f))
            std::filesystem::create_symlink(f, d.path / "fonts/fallback" / std::filesystem::path(f).filename());
}

bool found(cre_view* v, const char* words) {
    char at[4096] = {0};
    std::size_t needed = 0;
    return cre_find(v, words, "", 1, at, sizeof at, &needed) == 0;
}

// What MuPDF drew on the current page, in drawing order, but the hyphens
// at line ends (no word of the book's own has one).
std::string drawn(cre_view* v) {
    using namespace crengine_shim;
    Document& d = *v->document;
    std::u32string out;
    if (const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page))
        for (const auto& u : *units)
            if (u.c != U'-') out += u.c;
    return u32_to_utf8(out);
}

void render(cre_view* v, std::vector<unsigned char>& px, const crengine_test::Geometry& g) {
    ASSERT_EQ(cre_render_page(v, px.data(), px.size(), int(g.w), int(g.h), int(g.w)), 0) << cre_last_error(v);
}

// The word is in the book's text, and MuPDF draws it on the page its
// position is on: nothing before it ended the chapter early.
void drawn_where_found(cre_view* v, const char* word, std::vector<unsigned char>& px,
                       const crengine_test::Geometry& g) {
    SCOPED_TRACE(word);
    char at[4096] = {0};
    std::size_t needed = 0;
    ASSERT_EQ(cre_find(v, word, "", 1, at, sizeof at, &needed), 0) << cre_last_error(v);
    int page = 0;
    ASSERT_EQ(cre_position_page(v, at, &page), 0) << cre_last_error(v);
    ASSERT_EQ(cre_go_to_page(v, page), 0) << cre_last_error(v);
    render(v, px, g);
    EXPECT_NE(drawn(v).find(word), std::string::npos) << "page " << page << " draws: " << drawn(v);
}

// One book as the reading mode opens it: its first page drawn first, then
// the count; the words after the sequence are still its text, and drawn.
void open_and_draw(const TempDir& fonts, const std::string& book, bool references) {
    const auto g = crengine_test::device_geometries().front();
    std::vector<unsigned char> px(std::size_t(g.w) * g.h);
    View v;
    ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
    ASSERT_EQ(cre_set_font_dir(v, (fonts.path / "fonts").c_str()), 0) << v.error();
    ASSERT_EQ(cre_set_page_size(v, int(g.w), int(g.h)), 0);
    ASSERT_EQ(cre_set_font_face(v, "Noto Serif", 0), 0);
    ASSERT_EQ(cre_set_font_size(v, int(g.em)), 0);
    ASSERT_EQ(cre_set_margins(v, 96, 221, 92, 215), 0);
    ASSERT_EQ(cre_set_hyphenation_by_book(v, 1), 0) << v.error();
    ASSERT_EQ(cre_open_file_first(v, book.c_str()), 0) << v.error();
    render(v, px, g);
    EXPECT_NE(drawn(v).find(kBefore), std::string::npos) << drawn(v);
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0) << v.error();
    ASSERT_GE(pages, 1);
    std::vector<char> title(1 << 20);
    std::size_t needed = 0;
    EXPECT_EQ(cre_get_title(v, title.data(), title.size(), &needed), 0) << v.error();
    // A text of the C interface holds no NUL but its last.
    EXPECT_EQ(std::strlen(title.data()) + 1, needed) << title.data();
    drawn_where_found(v, kAfter, px, g);
    if (references) drawn_where_found(v, kAfterReferences, px, g);
    drawn_where_found(v, kLast, px, g);
    ASSERT_EQ(cre_go_to_page(v, pages), 0) << v.error();
    render(v, px, g);
    EXPECT_NE(drawn(v).find(kLast), std::string::npos) << "the last page draws: " << drawn(v);
}

}  // namespace

TEST(HostileText, NoSequenceOfCharactersMakesAnOpenOrAPageFail) {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf"))
        GTEST_SKIP() << "fonts-noto-core is needed";
    TempDir fonts;
    font_folder(fonts);
    for (const Sequence& s : sequences()) {
        for (const Format& f : formats()) {
            if (f.needs_units && s.units.empty()) continue;
            SCOPED_TRACE(std::string(s.name) + " in " + f.name);
            TempDir d;
            open_and_draw(fonts, f.make(d, s), f.has_references && !s.units.empty());
        }
    }
}

// A short text with a stray NUL beside a space, after it or before it, as
// a unit of UTF-16LE's or UTF-16BE's white space: a text of two-byte
// letters (UTF-8 Russian) has few units of two ASCII bytes, so the one unit
// was taken for UTF-16's white space and the note read as CJK.
TEST(HostileText, AStrayNulLeavesAShortTextInItsEncoding) {
    const std::string russian =
        "Мороз и солнце, день чудесный. Ещё ты дремлешь, друг прелестный, пора, красавица, проснись. ";
    for (const bool after : {true, false}) {
        SCOPED_TRACE(after ? "after a space" : "before a space");
        std::string text = russian + russian;
        std::size_t space = text.find(' ', russian.size() / 2);
        if (space % 2 != 0) space = text.find(' ', space + 1);
        text.insert(after ? space + 1 : space, 1, '\0');
        TempDir d;
        const std::string book = d.file("note.txt", text + "\n");
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        EXPECT_TRUE(found(v, "красавица, проснись")) << v.error();
    }
}
