// Hyphenation by patterns, and its soft hyphens in the prepared copy.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "helpers.h"
#include "hyphenate.h"
#include "mu.h"
#include "orvell_testing/process.h"
#include "shim.h"

using namespace crengine_test;

namespace {

const std::string kShy = "\xC2\xAD";

TEST(Hyphenate, PatternsGiveBreaksOutsideTheMargins) {
    crengine_shim::Hyphenator h;
    h.add_pattern("1ba");
    // "ba" before positions 1, 3 and 5; two letters must stay on each side.
    EXPECT_EQ(h.breaks(U"abababa"), (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(h.breaks(U"ABABAB"), (std::vector<std::size_t>{3}));
    EXPECT_TRUE(h.breaks(U"aba").empty());
    // Higher even values win over odd ones.
    h.add_pattern("a2b");
    EXPECT_TRUE(h.breaks(U"abababa").empty());
}

TEST(Hyphenate, TextKeepsReferencesAndMarkup) {
    crengine_shim::Hyphenator h;
    h.add_pattern("1ca");
    EXPECT_EQ(h.hyphenate_text("cacaca &amp;cacaca caf\xC3\xA9"),
              "ca" + kShy + "ca" + kShy + "ca &amp;ca" + kShy + "ca" + kShy + "ca caf\xC3\xA9");
    std::string chapter =
        "<html><head><title>cacaca</title><style>cacaca{}</style></head>"
        "<body><p class=\"cacaca\">cacaca</p><pre>cacaca</pre></body></html>";
    EXPECT_EQ(h.hyphenate_chapter(chapter),
              "<html><head><title>cacaca</title><style>cacaca{}</style></head>"
              "<body><p class=\"cacaca\">ca" +
                  kShy + "ca" + kShy + "ca</p><pre>cacaca</pre></body></html>");
    // A script's or a style's "<" begins no element: the text after them
    // is hyphenated, theirs is not.
    const std::string scripted =
        "<html><body><script>if (a<b) cacaca = '<p>';</script><p>cacaca</p><style>/* a<b */</style>"
        "<p>cacaca</p></body></html>";
    const std::string shy = "ca" + kShy + "ca" + kShy + "ca";
    EXPECT_EQ(h.hyphenate_chapter(scripted), "<html><body><script>if (a<b) cacaca = '<p>';</script><p>" + shy +
                                                 "</p><style>/* a<b */</style><p>" + shy + "</p></body></html>");
}

TEST(Hyphenate, DictionaryFilesLoad) {
    TempDir d;
    crengine_shim::Hyphenator dic;
    EXPECT_TRUE(dic.load(d.file("hyph_xx.dic", "UTF-8\nLEFTHYPHENMIN 1\nRIGHTHYPHENMIN 1\n% note\n1ba\nNEXTLEVEL\n")));
    EXPECT_EQ(dic.breaks(U"ababa"), (std::vector<std::size_t>{1, 3}));
    crengine_shim::Hyphenator pat;
    EXPECT_TRUE(
        pat.load(d.file("xx.pattern", "<HyphenationDescription><pattern>1ba</pattern></HyphenationDescription>")));
    EXPECT_FALSE(crengine_shim::Hyphenator().load(d.file("empty.dic", "UTF-8\n")));
    EXPECT_FALSE(crengine_shim::Hyphenator().load(d.str() + "/missing.dic"));

    // Debian's dictionaries in other charsets: their patterns are read as
    // the letters they are in that charset.
    const std::string margins = "LEFTHYPHENMIN 1\nRIGHTHYPHENMIN 1\n";
    crengine_shim::Hyphenator latin1;
    EXPECT_TRUE(latin1.load(d.file("hyph_fr.dic", "ISO8859-1\n" + margins + "1\xE9\n")));
    EXPECT_EQ(latin1.breaks(U"a\u00E9a\u00E9"), (std::vector<std::size_t>{1, 3}));
    crengine_shim::Hyphenator koi8;
    EXPECT_TRUE(koi8.load(d.file("hyph_ru_RU.dic", "KOI8-R\r\n" + margins + "1\xC2\n")));  // б
    EXPECT_EQ(koi8.breaks(U"\u0430\u0431\u0430"), (std::vector<std::size_t>{1}));
    EXPECT_FALSE(crengine_shim::Hyphenator().load(d.file("hyph_zz.dic", "NO-SUCH-CHARSET\n1ba\n")));
}

TEST(Hyphenate, TheActiveDictionaryBreaksTheBooksWords) {
    TempDir d;
    make_data_dir(d);
    d.file("hyph/hyph_xx.dic", "UTF-8\n1ta\n1ra\n1na\n");
    std::string book = d.file("words.txt", std::string(20, ' ') + "tarantarantaranta narantarantaranta\n");
    auto render = [&](const char* tag) {
        View v;
        cre_set_data_dir(v, d.str().c_str());
        cre_set_page_size(v, 150, 300);
        cre_set_font_size(v, 20);
        if (tag) cre_set_hyphenation_language(v, tag);
        cre_open_file(v, book.c_str());
        std::vector<unsigned char> buf(150 * 300);
        cre_render_page(v, buf.data(), buf.size(), 150, 300, 150);
        std::string prepared = v.v->document ? v.v->document->prepared.flat() : std::string();
        return std::make_pair(buf, prepared);
    };
    auto plain = render(nullptr);
    auto broken = render("xx");
    EXPECT_EQ(plain.second.find(kShy), std::string::npos);
    EXPECT_NE(broken.second.find("ta" + kShy + "ran" + kShy + "ta"), std::string::npos);
    EXPECT_NE(plain.first, broken.first);
}

// The data folder the build puts together and installs: a stylesheet for
// every format, and Debian's dictionaries, each read in its own charset.
TEST(Hyphenate, TheShippedDataFolder) {
    const std::string data = CRENGINE_DATA_DIR;
    for (const char* css : {"epub.css", "fb2.css", "fb3.css", "txt.css", "rtf.css", "doc.css", "docx.css", "chm.css",
                            "markdown.css", "htm.css"}) {
        EXPECT_GT(std::filesystem::file_size(data + "/" + css), 100u) << css;
    }
    struct Case {
        const char* file;
        std::u32string word;
    };
    for (const Case& c :
         std::vector<Case>{{"hyph_en_US.dic", U"hyphenation"},
                           {"hyph_en_GB.dic", U"hyphenation"},
                           {"hyph_de_DE.dic", U"Silbentrennung"},
                           {"hyph_fr.dic", U"c\u00E9sure"},
                           {"hyph_es_ES.dic", U"separaci\u00F3n"},
                           {"hyph_it_IT.dic", U"sillabazione"},
                           {"hyph_ru_RU.dic", U"\u043F\u0435\u0440\u0435\u043D\u043E\u0441\u0438\u0442\u044C"},
                           {"hyph_pt_PT.dic", U"hifeniza\u00E7\u00E3o"},
                           {"hyph_nl_NL.dic", U"woordafbreking"},
                           {"hyph_pl_PL.dic", U"dzielenie"}}) {
        crengine_shim::Hyphenator h;
        ASSERT_TRUE(h.load(data + "/hyph/" + c.file)) << c.file;
        EXPECT_FALSE(h.breaks(c.word).empty()) << c.file;
    }
    View v;
    ASSERT_EQ(cre_set_data_dir(v, data.c_str()), 0) << cre_last_error(v);
    for (const char* tag : {"en", "en-US", "de", "fr-FR", "ru", "pl"})
        EXPECT_EQ(cre_set_hyphenation_language(v, tag), 0) << tag << ": " << cre_last_error(v);
}

}  // namespace

// Debian's dictionaries read as libhyphen reads them (the breaks below are
// libhyphen's own for these words): German's two levels, the parts of a
// compound first ("zu|sammen|arbeit"), each part then by the second level
// away from where the parts meet; French's, whose first level is empty;
// and letters beyond ASCII whatever the process's locale (the "C" locale
// here, in which the C library knows no "ä" and no Cyrillic letter).
TEST(Hyphenate, DebiansDictionariesAsLibhyphenReadsThem) {
    struct Case {
        const char* file;
        std::u32string word;
        std::vector<std::size_t> breaks;
    };
    for (
        const Case& c : std::vector<Case>{
            {"hyph_de_DE.dic", U"Zusammenarbeit", {2, 5, 8, 10}},
            {"hyph_de_DE.dic", U"Benutzeroberfl\u00E4che", {2, 5, 8, 12, 15}},
            {"hyph_de_DE.dic", U"\u00DCberwachungsaufgaben", {4, 6, 12, 15, 17}},
            {"hyph_fr.dic", U"d\u00E9veloppement", {2, 4, 7, 9}},
            {"hyph_fr.dic", U"utilisateur", {3, 5, 7}},
            {"hyph_ru_RU.dic",
             U"\u0434\u043E\u0441\u0442\u043E\u043F\u0440\u0438\u043C\u0435\u0447\u0430\u0442\u0435\u043B\u044C\u043D\u043E\u0441\u0442\u044C",
             {2, 10, 16}},
        }) {
        crengine_shim::Hyphenator h;
        ASSERT_TRUE(h.load(std::string(CRENGINE_DATA_DIR) + "/hyph/" + c.file)) << c.file;
        EXPECT_EQ(h.breaks(c.word), c.breaks) << c.file;
    }
}

// The dictionary for a book's language: by its primary subtag, the one
// set as the fallback among several of that subtag, none for a language
// no dictionary is of.
TEST(Hyphenate, TheDictionaryOfABooksLanguage) {
    View v;
    ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
    struct Case {
        const char* language;
        const char* fallback;
        const char* tag;
    };
    for (const Case& c : std::vector<Case>{{"de", "en-GB", "de-DE"},
                                           {"de-AT", "en-GB", "de-DE"},
                                           {"fr_CA", "en-GB", "fr"},
                                           {"RU", "en-GB", "ru-RU"},
                                           {"pt-BR", "en-GB", "pt-BR"},
                                           {"pt", "en-GB", "pt-BR"},
                                           {"sr", "en-GB", "sr-RS"},
                                           {"sr-Latn", "en-GB", "sr-Latn-RS"},
                                           {"no", "en-GB", "nb-NO"},
                                           {"el", "en-GB", "el-GR"},
                                           {"tr", "en-GB", ""},
                                           {"en-US", "en-GB", "en-GB"},
                                           {"en", "en-US", "en-US"},
                                           {"en-AU", "de-DE", "en-GB"},
                                           {"ja", "en-GB", ""},
                                           {"", "en-GB", ""}})
        EXPECT_EQ(crengine_shim::hyph_tag_for_language(c.language, c.fallback), c.tag) << c.language;
}

namespace {

// Checks (word, break) pairs against a libhyphen dictionary with libhyphen
// itself (LibreOffice's and calibre's hyphenator, an implementation of its
// own): one line "word<TAB>where" a pair, where counted in characters from
// the word's start; prints each pair the dictionary's patterns do not allow.
constexpr const char* kLibhyphenCheck = R"(import ctypes, sys
lib = ctypes.CDLL("libhyphen.so.0")
lib.hnj_hyphen_load.restype = ctypes.c_void_p
lib.hnj_hyphen_load.argtypes = [ctypes.c_char_p]
lib.hnj_hyphen_hyphenate2.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                      ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
dic = sys.argv[1]
charset = open(dic, "rb").readline().decode("ascii").strip()
codec = {"ISO8859-1": "latin-1", "KOI8-R": "koi8_r", "UTF-8": "utf-8"}.get(charset, charset)
d = lib.hnj_hyphen_load(dic.encode())
assert d, dic
for line in open(sys.argv[2], encoding="utf-8"):
    word, where = line.rstrip("\n").split("\t")
    b = word.lower().encode(codec)
    hy = ctypes.create_string_buffer(len(b) + 5)
    rep = ctypes.c_void_p(); pos = ctypes.c_void_p(); cut = ctypes.c_void_p()
    lib.hnj_hyphen_hyphenate2(d, b, len(b), hy, None, ctypes.byref(rep), ctypes.byref(pos), ctypes.byref(cut))
    # One digit a character (libhyphen counts a UTF-8 dictionary's in
    # characters too): odd after the characters a word may break after.
    k = int(where)
    if not (1 <= k < len(word) and int(chr(hy.raw[k - 1])) % 2 == 1):
        print(word[:k] + "-" + word[k:])
)";

// A book written here in one language (long words, so lines end in
// breaks), made an EPUB by pandoc with the language in its metadata.
std::string pandoc_book(const TempDir& d, const std::string& lang, const std::vector<std::string>& words) {
    std::string md = "---\ntitle: Book " + lang + "\nlang: " + lang + "\n---\n\n";
    std::uint32_t seed = 7;
    for (int c = 1; c <= 3; ++c) {
        md += "# " + words[std::size_t(c) % words.size()] + "\n\n";
        for (int p = 0; p < 12; ++p) {
            for (int w = 0; w < 60; ++w) {
                seed = seed * 1103515245u + 12345u;
                md += words[(seed >> 16) % words.size()] + (w % 9 == 8 ? ". " : " ");
            }
            md += "\n\n";
        }
    }
    const std::string source = d.file("book-" + lang + ".md", md);
    const std::string book = (d.path / ("book-" + lang + ".epub")).string();
    if (!orvell_testing::run("pandoc " + orvell_testing::sh(source) + " -o " + orvell_testing::sh(book))) return "";
    return book;
}

// The UTF-8 of a code point.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

bool letter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// The words broken at a line's end on every page of the open book, as the
// word and where it breaks (in characters), one "word\tk" line each.
std::vector<std::string> line_end_breaks(cre_view* v) {
    std::vector<std::string> out;
    int pages = 0;
    if (cre_page_count(v, &pages) != 0) return out;
    for (int p = 0; p < pages; ++p) {
        mu_char* chars = nullptr;
        int n = 0;
        char err[MU_ERR_SIZE] = {0};
        if (mu_page_text(crengine_shim::engine().mu, v->document->mu, p, &chars, &n, err) != 0) continue;
        std::vector<std::u32string> lines(1);
        for (int k = 0; k < n; ++k) {
            const char32_t c = char32_t(chars[k].c);
            if (c == U'\n' || c == 0x2029) {
                if (!lines.back().empty()) lines.emplace_back();
            } else {
                lines.back() += c;
            }
        }
        std::free(chars);
        for (std::size_t l = 0; l + 1 < lines.size(); ++l) {
            const std::u32string& a = lines[l];
            const std::u32string& b = lines[l + 1];
            if (a.size() < 2 || (a.back() != U'-' && a.back() != 0x2010) || b.empty() || !letter(b.front())) continue;
            std::size_t from = a.size() - 1;
            while (from > 0 && letter(a[from - 1])) --from;
            std::size_t to = 0;
            while (to < b.size() && letter(b[to])) ++to;
            std::string word;
            for (std::size_t k = from; k + 1 < a.size(); ++k) word += utf8(a[k]);
            for (std::size_t k = 0; k < to; ++k) word += utf8(b[k]);
            out.push_back(word + "\t" + std::to_string(a.size() - 1 - from));
        }
    }
    return out;
}

}  // namespace

// German, French and Russian books (pandoc's EPUBs with the language in
// their metadata) at the reMarkable 2's page as the reading mode lays them
// out, hyphenated by the book's language where no language is set but the
// English fallback: every word broken at a line's end breaks where that
// language's own patterns allow, as libhyphen reads Debian's dictionary of
// it, and the book says whose patterns it was laid out with.
TEST(Hyphenate, EachBookInItsOwnLanguage) {
    if (!have("pandoc")) GTEST_SKIP() << "pandoc makes the books";
    if (!orvell_testing::run(std::string(orvell_testing::kPython) +
                             " -c 'import ctypes; ctypes.CDLL(\"libhyphen.so.0\")'"))
        GTEST_SKIP() << "libhyphen0 checks the breaks";
    struct Case {
        std::string lang, dic, tag;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"de",
         "hyph_de_DE.dic",
         "de-DE",
         {"Benutzeroberfläche", "Überwachungsaufgaben", "Geschwindigkeitsbegrenzung", "Verantwortungsbewusstsein",
          "Datenschutzbeauftragte", "Zusammenarbeit", "Bundesverfassungsgericht", "Arbeitsgemeinschaft", "und", "die",
          "Benutzer", "Rechtsschutzversicherung", "Wahrscheinlichkeitsrechnung", "Kraftfahrzeug", "der"}},
        {"fr",
         "hyph_fr.dic",
         "fr",
         {"utilisateur", "gouvernementales", "internationalisation", "développement", "extraordinairement",
          "responsabilité", "particulièrement", "communication", "et", "le", "constitutionnellement", "administration",
          "renseignements", "indépendamment", "la"}},
        {"ru",
         "hyph_ru_RU.dic",
         "ru-RU",
         {"достопримечательность", "представительство", "государственный", "ответственность", "исследовательский",
          "электроэнергетика", "преподавательница", "и", "в", "благотворительность", "высокопроизводительный",
          "взаимодействие", "самостоятельность", "не"}},
    };
    TempDir d;
    TempDir fonts(d.path / "fonts");
    for (const char* f : {"NotoSerif-Regular", "NotoSerif-Bold", "NotoSerif-Italic", "NotoSerif-BoldItalic"})
        std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/noto/") + f + ".ttf",
                                        fonts.path / (std::string(f) + ".ttf"));
    const std::string script = d.file("check.py", kLibhyphenCheck);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const std::string book = pandoc_book(d, c.lang, c.words);
        ASSERT_FALSE(book.empty()) << "pandoc made no EPUB";
        View v;
        ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
        ASSERT_EQ(cre_set_font_dir(v, fonts.str().c_str()), 0) << v.error();
        ASSERT_EQ(cre_set_page_size(v, 1404, 1872), 0);
        ASSERT_EQ(cre_set_dpi(v, 226), 0);
        ASSERT_EQ(cre_set_font_face(v, "Noto Serif", 0), 0);
        ASSERT_EQ(cre_set_font_size(v, 49), 0);
        ASSERT_EQ(cre_set_margins(v, 96, 221, 92, 215), 0);
        ASSERT_EQ(cre_set_hyphenation_language(v, "en-GB"), 0) << v.error();
        ASSERT_EQ(cre_set_hyphenation_by_book(v, 1), 0) << v.error();
        ASSERT_EQ(cre_open_file_first(v, book.c_str()), 0) << v.error();
        char tag[32] = {0};
        std::size_t needed = 0;
        ASSERT_EQ(cre_get_hyphenation_language(v, tag, sizeof tag, &needed), 0) << v.error();
        EXPECT_EQ(std::string(tag), c.tag);
        const auto breaks = line_end_breaks(v);
        EXPECT_GT(breaks.size(), 20u) << "few words break at a line's end";
        std::string pairs;
        for (const auto& b : breaks) pairs += b + "\n";
        const std::string list = d.file("breaks-" + c.lang + ".txt", pairs);
        const auto wrong = orvell_testing::run(
            std::string(orvell_testing::kPython) + " " + orvell_testing::sh(script) + " " +
            orvell_testing::sh(std::string(CRENGINE_DATA_DIR) + "/hyph/" + c.dic) + " " + orvell_testing::sh(list));
        ASSERT_TRUE(wrong) << "libhyphen would not check the breaks";
        EXPECT_EQ(*wrong, "") << "breaks the " << c.dic << " patterns do not allow";
    }
    // A book whose language ships no patterns breaks no word by another
    // language's, and one naming none takes the fallback (after the Russian
    // book made Russian's the active ones).
    for (const std::string lang : {"ja", "tr", ""}) {
        View v;
        ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
        ASSERT_EQ(cre_set_hyphenation_language(v, "en-GB"), 0) << v.error();
        ASSERT_EQ(cre_set_hyphenation_by_book(v, 1), 0) << v.error();
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        const std::string md = lang.empty() ? "# Title\n\nSome words to lay out.\n"
                                            : "---\ntitle: T\nlang: " + lang + "\n---\n\n# Title\n\nSome words.\n";
        const std::string src = d.file("other-" + lang + ".md", md),
                          book = (d.path / ("other-" + lang + ".epub")).string();
        ASSERT_TRUE(orvell_testing::run("pandoc " + orvell_testing::sh(src) + " -o " + orvell_testing::sh(book)));
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        char tag[32] = {0};
        std::size_t needed = 0;
        ASSERT_EQ(cre_get_hyphenation_language(v, tag, sizeof tag, &needed), 0) << v.error();
        EXPECT_EQ(std::string(tag), lang.empty() ? "en-GB" : "") << "language \"" << lang << "\"";
    }
}

namespace {

// Paragraphs of the words in an order of their own, as pandoc_book's.
std::vector<std::string> prose(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    std::uint32_t seed = 7;
    for (int p = 0; p < 24; ++p) {
        std::string para;
        for (int w = 0; w < 60; ++w) {
            seed = seed * 1103515245u + 12345u;
            para += words[(seed >> 16) % words.size()] + (w % 9 == 8 ? ". " : " ");
        }
        out.push_back(para);
    }
    return out;
}

std::string in_cp1251(const std::string& utf8) {
    iconv_t cd = ::iconv_open("CP1251", "UTF-8");
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size(), out_left = out.size();
    char* at = out.data();
    const bool ok =
        cd != reinterpret_cast<iconv_t>(-1) && ::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1);
    if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
    out.resize(out.size() - out_left);
    return ok ? out : std::string();
}

}  // namespace

// FictionBooks (UTF-8 and cp1251), HTML pages, an RTF document and
// calibre's MOBI and AZW3 that say their language (<lang>, lang=, \lang,
// their headers) at the Kobo Libra 2's page as the reading mode lays them
// out: hyphenated by that language's patterns (every break one libhyphen
// allows), a word longer than the line broken too, and nothing drawn right
// of the text box; the engine says whose patterns and why.
TEST(Hyphenate, EachFormatThatSaysItsLanguageIsHyphenatedByIt) {
    if (!orvell_testing::run(std::string(orvell_testing::kPython) +
                             " -c 'import ctypes; ctypes.CDLL(\"libhyphen.so.0\")'"))
        GTEST_SKIP() << "libhyphen0 checks the breaks";
    const std::vector<std::string> russian = {"достопримечательность",
                                              "представительство",
                                              "государственный",
                                              "ответственность",
                                              "исследовательский",
                                              "электроэнергетика",
                                              "преподавательница",
                                              "и",
                                              "в",
                                              "благотворительность",
                                              "высокопроизводительный",
                                              "взаимодействие",
                                              "самостоятельность",
                                              "не",
                                              "рентгеноэлектрокардиографического"};
    const std::vector<std::string> german = {"Benutzeroberfläche",
                                             "Überwachungsaufgaben",
                                             "Geschwindigkeitsbegrenzung",
                                             "Verantwortungsbewusstsein",
                                             "Datenschutzbeauftragte",
                                             "Zusammenarbeit",
                                             "Bundesverfassungsgericht",
                                             "und",
                                             "die",
                                             "der",
                                             "Rechtsschutzversicherung",
                                             "Wahrscheinlichkeitsrechnung",
                                             "Kraftfahrzeug"};
    auto fb2 = [](const std::vector<std::string>& words, const char* encoding) {
        std::string x = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                        "\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>"
                        "<title-info><book-title>Книга</book-title><lang>ru</lang></title-info></description>"
                        "<body><section><title><p>Глава</p></title>";
        for (const auto& p : prose(words)) x += "<p>" + p + "</p>";
        return x + "</section></body></FictionBook>";
    };
    auto html = [](const std::vector<std::string>& words, const char* lang) {
        std::string x = std::string("<!DOCTYPE html><html lang=\"") + lang +
                        "\"><head><meta charset=\"utf-8\"/><title>T</title></head><body><h1>T</h1>";
        for (const auto& p : prose(words)) x += "<p>" + p + "</p>";
        return x + "</body></html>";
    };
    // An RTF document in cp1251 whose text says it is Russian (\lang1049)
    // under an English default (\deflang1033), as Word writes one.
    auto rtf = [](const std::vector<std::string>& words) {
        std::string x = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1033{\\fonttbl{\\f0 Times;}}";
        for (const auto& p : prose(words)) {
            x += "\\pard\\plain\\lang1049 ";
            for (unsigned char c : in_cp1251(p)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, c < 0x80 ? "%c" : "\\'%02x", c);
                x += hex;
            }
            x += "\\par\n";
        }
        return x + "}";
    };
    struct Case {
        std::string name, bytes, dic, tag, lang;
    };
    std::vector<Case> cases = {
        {"ru-utf8.fb2", fb2(russian, "utf-8"), "hyph_ru_RU.dic", "ru-RU", "ru"},
        {"ru-cp1251.fb2", in_cp1251(fb2(russian, "windows-1251")), "hyph_ru_RU.dic", "ru-RU", "ru"},
        {"ru.html", html(russian, "ru"), "hyph_ru_RU.dic", "ru-RU", "ru"},
        {"de.html", html(german, "de"), "hyph_de_DE.dic", "de-DE", "de"},
        {"ru.rtf", rtf(russian), "hyph_ru_RU.dic", "ru-RU", "ru"},
    };
    TempDir d;
    // calibre's MOBI and AZW3 of the Russian page, which say their
    // language in their headers.
    if (have("ebook-convert")) {
        const std::string page = d.file("ru-source.html", html(russian, "ru"));
        for (const char* kind : {"mobi", "azw3"}) {
            const std::string out = (d.path / (std::string("ru.") + kind)).string();
            if (orvell_testing::run("ebook-convert " + orvell_testing::sh(page) + " " + orvell_testing::sh(out) +
                                    " --language ru >/dev/null 2>&1")) {
                std::ifstream in(out, std::ios::binary);
                cases.push_back({std::string("ru.") + kind, std::string{std::istreambuf_iterator<char>(in), {}},
                                 "hyph_ru_RU.dic", "ru-RU", "ru"});
            } else {
                ADD_FAILURE() << "ebook-convert made no " << kind;
            }
        }
    }
    TempDir fonts(d.path / "fonts");
    for (const char* f : {"NotoSerif-Regular", "NotoSerif-Bold", "NotoSerif-Italic", "NotoSerif-BoldItalic"})
        std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/noto/") + f + ".ttf",
                                        fonts.path / (std::string(f) + ".ttf"));
    const std::string script = d.file("check.py", kLibhyphenCheck);
    const int w = 1264, h = 1680, right = 92;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::string book = d.file(c.name, c.bytes);
        View v;
        ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
        ASSERT_EQ(cre_set_font_dir(v, fonts.str().c_str()), 0) << v.error();
        ASSERT_EQ(cre_set_page_size(v, w, h), 0);
        ASSERT_EQ(cre_set_dpi(v, 300), 0);
        ASSERT_EQ(cre_set_font_face(v, "Noto Serif", 0), 0);
        ASSERT_EQ(cre_set_font_size(v, 65), 0);
        ASSERT_EQ(cre_set_margins(v, 96, 221, right, 215), 0);
        ASSERT_EQ(cre_set_hyphenation_language(v, "en-GB"), 0) << v.error();
        ASSERT_EQ(cre_set_hyphenation_by_book(v, 1), 0) << v.error();
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        char tag[32] = {0}, why[256] = {0};
        std::size_t needed = 0;
        ASSERT_EQ(cre_get_hyphenation_language(v, tag, sizeof tag, &needed), 0) << v.error();
        EXPECT_EQ(std::string(tag), c.tag);
        ASSERT_EQ(cre_get_hyphenation_reason(v, why, sizeof why, &needed), 0) << v.error();
        EXPECT_EQ(std::string(why),
                  "this book is hyphenated by the " + c.tag + " patterns, its language being \"" + c.lang + "\"");
        const auto breaks = line_end_breaks(v);
        EXPECT_GT(breaks.size(), 20u) << "few words break at a line's end";
        std::string pairs;
        for (const auto& b : breaks) pairs += b + "\n";
        const std::string list = d.file("breaks-" + c.name + ".txt", pairs);
        const auto wrong = orvell_testing::run(
            std::string(orvell_testing::kPython) + " " + orvell_testing::sh(script) + " " +
            orvell_testing::sh(std::string(CRENGINE_DATA_DIR) + "/hyph/" + c.dic) + " " + orvell_testing::sh(list));
        ASSERT_TRUE(wrong) << "libhyphen would not check the breaks";
        EXPECT_EQ(*wrong, "") << "breaks the " << c.dic << " patterns do not allow";
        int pages = 0;
        ASSERT_EQ(cre_page_count(v, &pages), 0) << v.error();
        std::vector<unsigned char> px(std::size_t(w) * h);
        for (int p = 1; p <= std::min(pages, 4); ++p) {
            ASSERT_EQ(cre_go_to_page(v, p), 0) << v.error();
            ASSERT_EQ(cre_render_page(v, px.data(), px.size(), w, h, w), 0) << v.error();
            std::size_t past = 0;
            for (int y = 221; y + 215 < h; ++y)
                for (int x = w - right; x < w; ++x) past += px[std::size_t(y) * w + std::size_t(x)] < 128;
            EXPECT_EQ(past, 0u) << "page " << p << " drew past the right margin";
        }
    }
}

namespace {

// A PNG of w x h pixels, its left half black and its right half white.
std::string half_black_png(int w, int h) {
    std::vector<unsigned int> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = x < w / 2 ? 0 : 0xFFFFFF;
    unsigned char* png = nullptr;
    std::size_t len = 0;
    char err[MU_ERR_SIZE] = {0};
    if (mu_png_from_argb(crengine_shim::engine().mu, px.data(), w, h, &png, &len, err) != 0) return {};
    std::string out(reinterpret_cast<char*>(png), len);
    std::free(png);
    return out;
}

// The mean grey of a box of the page.
double mean_grey(const std::vector<unsigned char>& px, int pitch, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += px[std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
    return sum / std::max(1, (x1 - x0) * (y1 - y0));
}

}  // namespace

// Russian (in UTF-8, and as XHTML in cp1251) and German HTML pages with a
// picture and a linked stylesheet beside them, at the Kobo Libra 2's and the reMarkable 2's pages as the
// reading mode lays them out: hyphenated by the page's language (every
// break one libhyphen allows), a 32-letter word broken inside the text
// box, the picture drawn where its box is (its black half black, its
// white half white) and the stylesheet applied (its black band across the
// text box; a page without it has none).
TEST(Hyphenate, AnHtmlPageWithFilesBesideItIsHyphenatedAndShowsThem) {
    if (!orvell_testing::run(std::string(orvell_testing::kPython) +
                             " -c 'import ctypes; ctypes.CDLL(\"libhyphen.so.0\")'"))
        GTEST_SKIP() << "libhyphen0 checks the breaks";
    struct Language {
        std::string lang, dic, tag, long_word;
        std::vector<std::string> words;
        // Written as XHTML in cp1251, which the engine makes UTF-8.
        bool cp1251 = false;
    };
    const std::vector<std::string> russian = {
        "достопримечательность", "представительство",   "государственный", "ответственность",   "и", "в",
        "исследовательский",     "благотворительность", "взаимодействие",  "самостоятельность", "не"};
    const std::vector<Language> languages = {
        {"ru", "hyph_ru_RU.dic", "ru-RU", "рентгеноэлектрокардиографический", russian},
        {"ru", "hyph_ru_RU.dic", "ru-RU", "рентгеноэлектрокардиографический", russian, true},
        {"de",
         "hyph_de_DE.dic",
         "de-DE",
         "Rindfleischetikettierungsgesetze",
         {"Benutzeroberfläche", "Überwachungsaufgaben", "Geschwindigkeitsbegrenzung", "Verantwortungsbewusstsein",
          "und", "die", "der", "Datenschutzbeauftragte", "Zusammenarbeit", "Wahrscheinlichkeitsrechnung"}},
    };
    struct Page {
        int w, h, dpi, em;
    };
    const std::vector<Page> pages = {{1264, 1680, 300, 65}, {1404, 1872, 226, 49}};
    const int left = 96, top = 221, right = 92, bottom = 215;
    TempDir d;
    TempDir fonts(d.path / "fonts");
    for (const char* f : {"NotoSerif-Regular", "NotoSerif-Bold", "NotoSerif-Italic", "NotoSerif-BoldItalic"})
        std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/noto/") + f + ".ttf",
                                        fonts.path / (std::string(f) + ".ttf"));
    const std::string script = d.file("check.py", kLibhyphenCheck);
    View made;  // the engine, for the picture
    const std::string png = half_black_png(400, 300);
    ASSERT_FALSE(png.empty());
    for (const Language& l : languages) {
        for (const bool styled : {true, false}) {
            for (const Page& pg : pages) {
                const std::string variant = l.lang + (l.cp1251 ? " in cp1251" : "");
                SCOPED_TRACE(variant + (styled ? "" : " without its stylesheet") + " at " + std::to_string(pg.w) + "x" +
                             std::to_string(pg.h));
                // Each page in a folder of its own, the files beside it.
                const TempDir at(d.path / (variant + (styled ? "-styled" : "-plain")));
                at.file("pictures/half.png", png);
                if (styled) at.file("style.css", "p.band { background-color: #000000; color: #000000; }\n");
                const std::string end = l.cp1251 ? "/>" : ">";
                std::string html =
                    (l.cp1251 ? "<?xml version=\"1.0\" encoding=\"windows-1251\"?><html "
                                "xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" +
                                    l.lang +
                                    "\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                    "charset=windows-1251\"/>"
                              : "<!DOCTYPE html><html lang=\"" + l.lang + "\"><head><meta charset=\"utf-8\">") +
                    "<title>T</title><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"" + end +
                    "</head><body><h1>T</h1><p><img src=\"pictures/half.png\" alt=\"\"" + end +
                    "</p><p class=\"band\">" + l.words[0] + "</p><p>" + l.long_word + " " + l.long_word + "</p>";
                for (const auto& p : prose(l.words)) html += "<p>" + p + "</p>";
                html += "</body></html>";
                const std::string book = at.file("page.html", l.cp1251 ? in_cp1251(html) : html);
                View v;
                ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
                ASSERT_EQ(cre_set_font_dir(v, fonts.str().c_str()), 0) << v.error();
                ASSERT_EQ(cre_set_page_size(v, pg.w, pg.h), 0);
                ASSERT_EQ(cre_set_dpi(v, pg.dpi), 0);
                ASSERT_EQ(cre_set_font_face(v, "Noto Serif", 0), 0);
                ASSERT_EQ(cre_set_font_size(v, pg.em), 0);
                ASSERT_EQ(cre_set_margins(v, left, top, right, bottom), 0);
                ASSERT_EQ(cre_set_hyphenation_language(v, "en-GB"), 0) << v.error();
                ASSERT_EQ(cre_set_hyphenation_by_book(v, 1), 0) << v.error();
                ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
                char tag[32] = {0};
                std::size_t needed = 0;
                ASSERT_EQ(cre_get_hyphenation_language(v, tag, sizeof tag, &needed), 0) << v.error();
                EXPECT_EQ(std::string(tag), l.tag);
                const auto breaks = line_end_breaks(v);
                EXPECT_GT(breaks.size(), 20u) << "few words break at a line's end";
                std::string pairs;
                for (const auto& b : breaks) pairs += b + "\n";
                const std::string list = d.file("breaks-" + variant + ".txt", pairs);
                const auto wrong =
                    orvell_testing::run(std::string(orvell_testing::kPython) + " " + orvell_testing::sh(script) + " " +
                                        orvell_testing::sh(std::string(CRENGINE_DATA_DIR) + "/hyph/" + l.dic) + " " +
                                        orvell_testing::sh(list));
                ASSERT_TRUE(wrong) << "libhyphen would not check the breaks";
                EXPECT_EQ(*wrong, "") << "breaks the " << l.dic << " patterns do not allow";
                // The first page: the picture, the band and the long words.
                ASSERT_EQ(cre_go_to_page(v, 1), 0) << v.error();
                std::vector<unsigned char> px(std::size_t(pg.w) * std::size_t(pg.h));
                ASSERT_EQ(cre_render_page(v, px.data(), px.size(), pg.w, pg.h, pg.w), 0) << v.error();
                int rect[4 * 4] = {0}, count = 0;
                ASSERT_EQ(cre_page_image_rects(v, rect, 4, &count), 0) << v.error();
                ASSERT_EQ(count, 1) << "the picture beside the page is not on its first page";
                const int x = rect[0], y = rect[1], rw = rect[2], rh = rect[3];
                ASSERT_GT(rw, 100);
                ASSERT_GT(rh, 75);
                EXPECT_LT(mean_grey(px, pg.w, x + 4, y + 4, x + rw / 2 - 4, y + rh - 4), 16) << "its black half";
                EXPECT_GT(mean_grey(px, pg.w, x + rw / 2 + 4, y + 4, x + rw - 4, y + rh - 4), 240) << "its white half";
                int band_rows = 0;
                for (int row = top; row + bottom < pg.h; ++row)
                    band_rows += mean_grey(px, pg.w, left + 2, row, pg.w - right - 2, row + 1) < 16;
                if (styled)
                    EXPECT_GT(band_rows, pg.em / 2) << "the stylesheet's band is not drawn";
                else
                    EXPECT_EQ(band_rows, 0);
                int count_pages = 0;
                ASSERT_EQ(cre_page_count(v, &count_pages), 0) << v.error();
                for (int p = 1; p <= std::min(count_pages, 3); ++p) {
                    ASSERT_EQ(cre_go_to_page(v, p), 0) << v.error();
                    ASSERT_EQ(cre_render_page(v, px.data(), px.size(), pg.w, pg.h, pg.w), 0) << v.error();
                    std::size_t past = 0;
                    for (int row = top; row + bottom < pg.h; ++row)
                        for (int col = pg.w - right; col < pg.w; ++col)
                            past += px[std::size_t(row) * std::size_t(pg.w) + std::size_t(col)] < 128;
                    EXPECT_EQ(past, 0u) << "page " << p << " drew past the right margin";
                }
            }
        }
    }
}

// What the engine says of a book's hyphenation: whose patterns, and why.
TEST(Hyphenate, TheEngineSaysWhosePatternsAndWhy) {
    struct Case {
        const char* language;
        const char* tag;
        bool by_book;
        const char* said;
    };
    for (const Case& c : std::vector<Case>{
             {"de", "de-DE", true, "this book is hyphenated by the de-DE patterns, its language being \"de\""},
             {" fr-CA ", "fr", true, "this book is hyphenated by the fr patterns, its language being \"fr-CA\""},
             {"ja", "en-GB", true,
              "this book is hyphenated by the en-GB patterns, as none ship for its language, \"ja\""},
             {"", "en-GB", true, "this book is hyphenated by the en-GB patterns, as it names no language"},
             {"de", "", false, "this book is laid out without hyphenation"},
             {"tr", "", true,
              "this book is laid out without hyphenation, as no patterns ship for its language, \"tr\""},
             {"und", "", true, "this book is laid out without hyphenation"},
             {"C", "", true, "this book is laid out without hyphenation"},
             {"ru", "en-GB", false,
              "this book is hyphenated by the en-GB patterns, the ones set for every book, its language being \"ru\""},
         })
        EXPECT_EQ(crengine_shim::hyphenation_reason(c.language, c.tag, c.by_book), c.said) << c.language;
}

// A run no line could hold gets a zero-width space every few characters
// once it is longer than any word; shorter runs, runs broken by a space,
// hyphen or soft hyphen, and ideographs (which break by themselves) keep
// their bytes. A reference counts as one character.
TEST(Hyphenate, RunsNoLineCanHoldAreBrokenEveryFewCharacters) {
    const std::string zw = "\xE2\x80\x8B";
    auto run = [](const std::string& unit, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    using crengine_shim::kRunMost;
    using crengine_shim::kRunPiece;
    static_assert(kRunMost % kRunPiece == 0);
    const std::string piece = run("ж", kRunPiece);
    struct Case {
        std::string in, out;
    } cases[] = {
        {run("ж", kRunMost), run("ж", kRunMost)},
        {run("ж", kRunMost) + " " + run("ж", kRunMost), run("ж", kRunMost) + " " + run("ж", kRunMost)},
        {run("ж", kRunMost - 1) + "-" + run("ж", kRunMost - 1), run("ж", kRunMost - 1) + "-" + run("ж", kRunMost - 1)},
        {run("ж", kRunMost) + kShy + run("ж", kRunMost), run("ж", kRunMost) + kShy + run("ж", kRunMost)},
        {run("天", 5 * kRunMost), run("天", 5 * kRunMost)},
        {run("ж", kRunMost + 1), run(piece + zw, kRunMost / kRunPiece) + "ж"},
        {run("ж", 4 * kRunMost), run(piece + zw, 4 * kRunMost / kRunPiece - 1) + piece},
        {run("&amp;", kRunMost + 1), run(run("&amp;", kRunPiece) + zw, kRunMost / kRunPiece) + "&amp;"},
    };
    for (const Case& c : cases) EXPECT_EQ(crengine_shim::break_long_runs(c.in), c.out) << c.in;
}

// A text of one word of Russian letters with no space, in UTF-8 and in
// cp1251, at each device's page: it runs over many lines and pages, and
// no line is drawn past the text box's right edge.
TEST(Hyphenate, AWordLongerThanTheLineIsDrawnInsideTheTextBox) {
    // The 32 letters from U+0430, by a walk that repeats no short stretch.
    std::string utf8, cp1251;
    for (std::size_t i = 0; i < 6000; ++i) {
        const int k = int((i * 7 + i / 5) % 32);
        utf8 += k < 16 ? std::string{char(0xD0), char(0xB0 + k)} : std::string{char(0xD1), char(0x80 + k - 16)};
        cp1251 += char(0xE0 + k);
    }
    for (const Geometry& g : device_geometries()) {
        SCOPED_TRACE(g.devices);
        ReadingEngine r(g);
        ASSERT_TRUE(r.e);
        for (const auto& [name, bytes] :
             {std::pair<std::string, std::string>{"utf8.txt", utf8}, {"cp1251.txt", cp1251}}) {
            SCOPED_TRACE(name);
            auto doc = r.e->open(r.d.file(name, bytes));
            ASSERT_TRUE(doc) << doc.error().text();
            auto pages = doc->page_count();
            ASSERT_TRUE(pages);
            EXPECT_GT(*pages, 1u);
            std::vector<unsigned char> px(std::size_t(g.w) * g.h);
            for (std::uint32_t p = 1; p <= std::min<std::uint32_t>(*pages, 2); ++p) {
                ASSERT_TRUE(doc->go_to_page(p));
                ASSERT_TRUE(doc->render_page(px, g.w));
                std::size_t inside = 0, past = 0;
                // Between the header and footer bands.
                for (std::uint32_t y = 221; y + 215 < g.h; ++y)
                    for (std::uint32_t x = 0; x < g.w; ++x)
                        if (px[std::size_t(y) * g.w + x] < 128) (x < g.w - 92 ? inside : past) += 1;
                EXPECT_GT(inside, 10000u) << "page " << p << " drew no lines";
                EXPECT_EQ(past, 0u) << "page " << p << " drew past the right margin";
            }
        }
    }
}

// A script's own punctuation beside left-to-right letters goes in a span
// of that script's face; beside its own letters, or in a text without it,
// the text is as it was.
TEST(Hyphenate, PunctuationOfAScriptBesideLatinIsSetInItsFace) {
    using crengine_shim::set_marks_in_their_faces;
    const struct {
        const char* text;
        const char* set;
    } cases[] = {
        {"\u0628\u0631\u0645\u062C\u064A\u060C Acquire",
         "\u0628\u0631\u0645\u062C\u064A<span class=\"velmar-script-arab\">\u060C</span> Acquire"},
        {"Acquire \u061F", "Acquire <span class=\"velmar-script-arab\">\u061F</span>"},
        {"\u0628\u0631\u0645\u062C\u064A\u060C \u062B\u0645", "\u0628\u0631\u0645\u062C\u064A\u060C \u062B\u0645"},
        {"\u060C", "\u060C"},
        {"Hindi \u0964 ends", "Hindi <span class=\"velmar-script-deva\">\u0964</span> ends"},
        {"plain &amp; \u00e9t\u00e9 \u2014 words", "plain &amp; \u00e9t\u00e9 \u2014 words"},
    };
    for (const auto& c : cases) EXPECT_EQ(set_marks_in_their_faces(c.text), c.set) << c.text;
}
