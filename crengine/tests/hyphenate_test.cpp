// Hyphenation by patterns, and its soft hyphens in the prepared copy.
#include <gtest/gtest.h>

#include <vector>

#include "helpers.h"
#include "hyphenate.h"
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
