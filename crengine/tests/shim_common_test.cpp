// What the C interface's functions share, and its settings: refusals,
// messages, the buffer protocol and the stylesheet the shim assembles.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "helpers.h"
#include "hyphenate.h"
#include "shim.h"

using namespace crengine_test;

namespace {

// With no view to hold an error, a refusal is recorded in one process-wide text, read back through
// cre_last_error(nullptr). Each new refusal replaces it: "no view" gives way to the message from
// cre_create. The view built afterwards empties it, so the last check can tell a view's own
// failure from a process-wide one.
TEST(ShimCommon, NullViewsAreRefusedAndRecordedProcessWide) {
    EXPECT_EQ(cre_set_page_size(nullptr, 10, 10), CRE_ERR_ARG);
    EXPECT_STREQ(cre_last_error(nullptr), "no view");
    EXPECT_EQ(cre_create(nullptr), CRE_ERR_ARG);
    EXPECT_STREQ(cre_last_error(nullptr), "cre_create needs somewhere to put the view");
    // A failure on a view leaves the process-wide text as it was.
    View v;
    EXPECT_EQ(cre_set_dpi(v, 0), CRE_ERR_ARG);
    EXPECT_STREQ(cre_last_error(nullptr), "");  // cre_create cleared it
    // Nothing is compared here: the line holds as long as destroying a null view returns normally.
    cre_destroy(nullptr);
}

// The size reported counts the terminating zero, so the six characters of "0.9.13" need 7 bytes. A
// caller can ask for the size with a null buffer: that call still returns CRE_ERR_ARG, but fills
// in needed first.
TEST(ShimCommon, VersionUsesTheBufferProtocol) {
    char buf[16];
    size_t needed = 0;
    EXPECT_EQ(cre_engine_version(nullptr, 0, &needed), CRE_ERR_ARG);
    EXPECT_EQ(needed, 7u);
    EXPECT_STREQ(cre_last_error(nullptr), "no output buffer given");
    // The fill makes a partial write visible. Six bytes would hold the characters but not the
    // terminator, so the call must refuse and leave the first 'x' alone instead of cutting the
    // text short.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(cre_engine_version(buf, 6, &needed), CRE_ERR_RANGE);
    EXPECT_STREQ(cre_last_error(nullptr), "buffer is 6 bytes, 7 are needed");
    EXPECT_EQ(buf[0], 'x');
    // An exact fit succeeds, and the size output is optional: null is accepted for it.
    EXPECT_EQ(cre_engine_version(buf, 7, nullptr), 0);
    EXPECT_STREQ(buf, "0.9.13");
}

// One row of the table below: a call that must fail, with the exact code and text it must leave on
// the view. The name serves only to label a failing row.
struct Refusal {
    const char* name;
    std::function<int(cre_view*)> call;
    int code;
    const char* message;
};

// Several rows break two rules at once and so pin which check comes first. An empty path is
// refused as an argument although no page size is set either; rendering with no pixels reports the
// missing book, not the missing buffer; cre_inline_borders reports the missing output although no
// book is open. Reordering the checks in the shim changes these results. The "/tmp" row also needs
// a machine where /tmp holds no hyph folder.
TEST(ShimCommon, SettingsRefuseBadValuesWithTheirMessages) {
    const Refusal cases[] = {
        {"page size", [](cre_view* v) { return cre_set_page_size(v, 0, 10); }, CRE_ERR_ARG,
         "page size 0x10 is not a page"},
        {"dpi", [](cre_view* v) { return cre_set_dpi(v, -3); }, CRE_ERR_ARG, "dpi -3 is not a dpi"},
        {"face", [](cre_view* v) { return cre_set_font_face(v, "", 1); }, CRE_ERR_ARG, "no font face given"},
        {"null face", [](cre_view* v) { return cre_set_font_face(v, nullptr, 0); }, CRE_ERR_ARG, "no font face given"},
        {"size", [](cre_view* v) { return cre_set_font_size(v, 0); }, CRE_ERR_ARG, "font size 0 is not a size"},
        {"spacing", [](cre_view* v) { return cre_set_line_spacing(v, -1); }, CRE_ERR_ARG,
         "line spacing -1% is not a spacing"},
        {"margins", [](cre_view* v) { return cre_set_margins(v, 0, 0, 0, -1); }, CRE_ERR_ARG,
         "a margin cannot be negative (0 0 0 -1)"},
        {"weight low", [](cre_view* v) { return cre_set_font_weight(v, 0); }, CRE_ERR_ARG,
         "base weight 0 is outside 1 to 999"},
        {"weight high", [](cre_view* v) { return cre_set_font_weight(v, 1000); }, CRE_ERR_ARG,
         "base weight 1000 is outside 1 to 999"},
        {"gamma low", [](cre_view* v) { return cre_set_font_gamma(v, 29); }, CRE_ERR_ARG,
         "gamma 29 hundredths is outside 30 to 400"},
        {"gamma high", [](cre_view* v) { return cre_set_font_gamma(v, 401); }, CRE_ERR_ARG,
         "gamma 401 hundredths is outside 30 to 400"},
        {"storage low", [](cre_view* v) { return cre_set_storage_mb(v, 0); }, CRE_ERR_ARG,
         "a node storage budget of 0 MB is outside the engine's own 1 to 2047"},
        {"storage high", [](cre_view* v) { return cre_set_storage_mb(v, 2048); }, CRE_ERR_ARG,
         "a node storage budget of 2048 MB is outside the engine's own 1 to 2047"},
        {"data dir", [](cre_view* v) { return cre_set_data_dir(v, ""); }, CRE_ERR_ARG, "no data directory given"},
        {"data dir missing", [](cre_view* v) { return cre_set_data_dir(v, "/nonexistent/data"); }, CRE_ERR_IO,
         "no such data directory: /nonexistent/data"},
        {"no hyph", [](cre_view* v) { return cre_set_data_dir(v, "/tmp"); }, CRE_ERR_IO,
         "the data directory has no hyph/: /tmp"},
        {"language", [](cre_view* v) { return cre_set_hyphenation_language(v, ""); }, CRE_ERR_ARG,
         "no language tag given"},
        {"cache dir", [](cre_view* v) { return cre_set_cache_dir(v, nullptr, 10); }, CRE_ERR_ARG,
         "no cache directory given"},
        {"cache budget", [](cre_view* v) { return cre_set_cache_dir(v, "/tmp/x", 0); }, CRE_ERR_ARG,
         "a cache budget of 0 MB is not a budget"},
        {"cache unmakeable", [](cre_view* v) { return cre_set_cache_dir(v, "/proc/nope", 5); }, CRE_ERR_IO,
         "the engine would not open a document cache in /proc/nope: the directory could not be made, or its index "
         "could not be written"},
        {"font dir", [](cre_view* v) { return cre_set_font_dir(v, ""); }, CRE_ERR_ARG, "no font directory given"},
        {"font dir missing", [](cre_view* v) { return cre_set_font_dir(v, "/nonexistent/fonts"); }, CRE_ERR_IO,
         "no such font directory: /nonexistent/fonts"},
        {"open without page", [](cre_view* v) { return cre_open_file(v, "/x.epub"); }, CRE_ERR_STATE,
         "set the page size before opening a book"},
        {"open no path", [](cre_view* v) { return cre_open_file(v, ""); }, CRE_ERR_ARG, "no path given"},
        {"render no book", [](cre_view* v) { return cre_render_page(v, nullptr, 0, 1, 1, 1); }, CRE_ERR_STATE,
         "no document is open"},
        {"page count no book",
         [](cre_view* v) {
             // Only the address matters here. The row checks the code and the message, never the
             // number.
             int n;
             return cre_page_count(v, &n);
         },
         CRE_ERR_STATE, "no document is open"},
        {"cover no book", [](cre_view* v) { return cre_cover_image(v, nullptr, 0, 1, 1, 1, nullptr, nullptr); },
         CRE_ERR_STATE, "no document is open"},
        {"finish no book", [](cre_view* v) { return cre_finish_cache(v, nullptr); }, CRE_ERR_STATE,
         "no document is open"},
        {"inline borders", [](cre_view* v) { return cre_inline_borders(v, nullptr); }, CRE_ERR_ARG, "no output given"},
    };
    for (const auto& c : cases) {
        // Each row gets a new view, so no setting or message carries over from the row before. The
        // row that opens a book without a page size depends on this.
        View v;
        EXPECT_EQ(c.call(v), c.code) << c.name;
        EXPECT_EQ(v.error(), c.message) << c.name;
    }
}

// Both ends of each range are accepted, where the refusal table tries the values just outside
// them. The gamma of 29 is refused first on purpose: it leaves a message on the view, which the
// accepted 30 must then empty.
TEST(ShimCommon, BoundsAreInclusiveAndSuccessClearsTheError) {
    View v;
    EXPECT_EQ(cre_set_font_gamma(v, 29), CRE_ERR_ARG);
    EXPECT_EQ(cre_set_font_gamma(v, 30), 0);
    EXPECT_EQ(v.error(), "");
    EXPECT_EQ(cre_set_font_gamma(v, 400), 0);
    EXPECT_EQ(cre_set_storage_mb(v, 1), 0);
    EXPECT_EQ(cre_set_storage_mb(v, 2047), 0);
    // The budget is given in megabytes and kept in bytes: 2047 * 1048576 = 2146435072, one
    // megabyte short of 2^31.
    EXPECT_EQ(crengine_shim::node_storage_size(), 2047u * 1048576u);
    EXPECT_EQ(cre_set_font_weight(v, 1), 0);
    EXPECT_EQ(cre_set_font_weight(v, 999), 0);
    // Leaves the weight at 400 and not at 999, the last bound tried.
    cre_set_font_weight(v, 400);
}

// A setter with several values must check them all before storing any. In the margins call only
// the left value is bad, yet the bottom margin must stay 4 and not become the acceptable 0 passed
// with it.
TEST(ShimCommon, RefusalsKeepTheStoredSetting) {
    View v;
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    EXPECT_EQ(cre_set_page_size(v, 600, -1), CRE_ERR_ARG);
    EXPECT_EQ(v.v->page_width, 600);
    EXPECT_EQ(v.v->page_height, 800);
    ASSERT_EQ(cre_set_margins(v, 1, 2, 3, 4), 0);
    EXPECT_EQ(cre_set_margins(v, -1, 0, 0, 0), CRE_ERR_ARG);
    EXPECT_EQ(v.v->margin_left, 1);
    EXPECT_EQ(v.v->margin_bottom, 4);
}

// Out-of-range switches are folded, not refused. Justify keeps only the sign, so -7 is stored as
// -1 and 2 as 1; the on/off settings store 1 for the nonzero values tried, 5 and 9.
TEST(ShimCommon, JustifyAndSwitchesAreNormalised) {
    View v;
    const std::pair<int, int> justify[] = {{-7, -1}, {0, 0}, {2, 1}, {1, 1}};
    for (auto [in, stored] : justify) {
        EXPECT_EQ(cre_set_justify(v, in), 0);
        EXPECT_EQ(v.v->justify, stored) << in;
    }
    cre_set_embedded_styles(v, 5);
    EXPECT_EQ(v.v->embedded_styles, 1);
    cre_set_document_cache(v, 0);
    EXPECT_EQ(v.v->document_cache_allowed, 0);
    cre_set_font_face(v, "Some Face", 9);
    EXPECT_EQ(v.v->face_forced, 1);
}

// The order is the fixed html rule, the format's own stylesheet, the face rule, then the alignment
// rules. It matters because in CSS the later of two equally strong rules wins. A new view has
// neither a face nor an alignment rule.
TEST(ShimCommon, StylesheetIsAssembledInItsOrder) {
    View v;
    EXPECT_EQ(crengine_shim::assemble_stylesheet(v), "html { page-break-inside: auto; }\n");
    v.v->format_stylesheet = "p { margin: 0 }\n";
    // The name passed is A "Quoted\" Face. Its quotes and backslash are dropped, since inside the
    // quoted CSS family name they would end the string early or escape its closing quote.
    cre_set_font_face(v, "A \"Quoted\\\" Face", 1);
    cre_set_justify(v, 1);
    EXPECT_EQ(crengine_shim::assemble_stylesheet(v),
              "html { page-break-inside: auto; }\n"
              "p { margin: 0 }\n"
              "\nbody, p { font-family: \"A Quoted Face\" !important; }\n"
              "\nbody, p:-velmar-prose, li:-velmar-prose { text-align: justify !important; }\n"
              "p.velmar-rtl, li.velmar-rtl { text-align: left !important; }\n");
    // A face that is not forced adds no rule, so "Plain" appears nowhere in the result. Justify 0
    // still writes a left-aligning rule, but without the separate velmar-rtl line that goes with
    // justify 1.
    cre_set_font_face(v, "Plain", 0);
    cre_set_justify(v, 0);
    EXPECT_EQ(crengine_shim::assemble_stylesheet(v),
              "html { page-break-inside: auto; }\n"
              "p { margin: 0 }\n"
              "\nbody, p:-velmar-prose, li:-velmar-prose { text-align: left !important; }\n");
    // Stored as -1, this removes the alignment rule altogether, unlike 0, which forces left.
    cre_set_justify(v, -7);
    EXPECT_EQ(crengine_shim::assemble_stylesheet(v), "html { page-break-inside: auto; }\np { margin: 0 }\n");
}

// Dictionaries are read when the data directory is set, so choosing a language before that is a
// state error. The folder is stored with a final "/", which lets the same path with and without
// one count as the same folder.
TEST(ShimCommon, DataDirectoryLoadsDictionariesOnce) {
    TempDir d;
    make_data_dir(d);
    View v;
    EXPECT_EQ(cre_set_hyphenation_language(v, "en"), CRE_ERR_STATE);
    EXPECT_EQ(v.error(), "no hyphenation dictionaries: call cre_set_data_dir first");
    ASSERT_EQ(cre_set_data_dir(v, d.str().c_str()), 0) << v.error();
    EXPECT_EQ(v.v->data_dir, d.str() + "/");
    EXPECT_EQ(crengine_shim::engine().hyph_dir, d.str() + "/hyph/");
    // The same folder again reloads nothing, even when its dictionaries
    // are gone by now.
    std::filesystem::remove_all(d.path / "hyph");
    // The empty folder is put back because a data directory without hyph/ is refused. A reload
    // would now find no dictionary and fail as the second folder does below, so success shows that
    // nothing was read again.
    std::filesystem::create_directory(d.path / "hyph");
    EXPECT_EQ(cre_set_data_dir(v, (d.str() + "/").c_str()), 0) << v.error();

    TempDir empty;
    empty.file("hyph/readme.txt", "no dictionaries here");
    EXPECT_EQ(cre_set_data_dir(v, empty.str().c_str()), CRE_ERR_IO);
    EXPECT_EQ(v.error(), "no hyphenation dictionary read from " + empty.str() + "/hyph/");
}

// An exact tag match ignores case, so "en-gb" finds en-GB.pattern. Failing that, the language part
// decides: "de-AT" is served by "de". The extra files are written before cre_set_data_dir because
// that call reads them.
TEST(ShimCommon, HyphenationLanguageMatchesExactlyThenByLanguage) {
    TempDir d;
    make_data_dir(d);
    d.file("hyph/en-GB.pattern", "<pattern>1ba</pattern>");
    d.file("hyph/fr.dic", "UTF-8\n% nothing but a comment\n");
    View v;
    ASSERT_EQ(cre_set_data_dir(v, d.str().c_str()), 0) << v.error();
    const std::pair<const char*, int> cases[] = {{"en-gb", 0},
                                                 {"EN-US", 0},
                                                 {"en", 0},
                                                 {"en-AU", 0},
                                                 {"de", 0},
                                                 {"de-AT", 0},
                                                 {"it", CRE_ERR_NOTFOUND},
                                                 {"-x", CRE_ERR_NOTFOUND}};
    // The order of the cases carries the checks that follow: "-x" is the last refusal, so its
    // message remains, and "de-AT" the last success, so it stays stored. The view keeps the tag as
    // asked for, while the active tag is the dictionary's own, "de".
    for (auto [tag, code] : cases) EXPECT_EQ(cre_set_hyphenation_language(v, tag), code) << tag;
    EXPECT_EQ(v.error(), "no hyphenation dictionary for -x");
    EXPECT_EQ(v.v->hyphenation_language, "de-AT");
    EXPECT_EQ(crengine_shim::active_hyphenation_tag(), "de");
    // The tag does match fr.dic, but that file holds no patterns, so the failure is
    // CRE_ERR_INTERNAL and not CRE_ERR_NOTFOUND. The dictionary active before must remain in use.
    EXPECT_EQ(cre_set_hyphenation_language(v, "fr-CA"), CRE_ERR_INTERNAL);
    EXPECT_EQ(v.error(), "the dictionary for fr-CA would not activate");
    EXPECT_EQ(crengine_shim::active_hyphenation_tag(), "de");
}

// The deleted index file serves as the marker: opening the cache writes it, so its absence after a
// call shows that the cache was not opened again. Changing only the budget, from 8 to 9, is enough
// to reopen it.
TEST(ShimCommon, CacheDirectoryIsKeptWhenNothingChanged) {
    TempDir d;
    View v;
    std::string dir = d.str() + "/cache";
    ASSERT_EQ(cre_set_cache_dir(v, dir.c_str(), 8), 0) << v.error();
    EXPECT_TRUE(std::filesystem::exists(dir + "/cache.index"));
    std::filesystem::remove(dir + "/cache.index");
    // Same folder (with or without the final "/") and budget: nothing done.
    EXPECT_EQ(cre_set_cache_dir(v, (dir + "/").c_str(), 8), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/cache.index"));
    EXPECT_EQ(cre_set_cache_dir(v, dir.c_str(), 9), 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/cache.index"));
}

// Directories, cache budget and dictionaries belong to the engine, which all views share, and go
// when the count of views reaches zero. The inner block ends both views before the checks. The
// exact counts need the views of earlier tests to be gone already.
TEST(ShimCommon, LastViewShutsTheEngineDown) {
    TempDir d;
    make_data_dir(d);
    {
        View a;
        ASSERT_EQ(cre_set_data_dir(a, d.str().c_str()), 0);
        ASSERT_EQ(cre_set_cache_dir(a, (d.str() + "/c").c_str(), 3), 0);
        View b;
        EXPECT_EQ(crengine_shim::engine().views, 2);
    }
    EXPECT_EQ(crengine_shim::engine().views, 0);
    EXPECT_EQ(crengine_shim::engine().hyph_dir, "");
    EXPECT_EQ(crengine_shim::engine().cache_dir, "");
    EXPECT_EQ(crengine_shim::engine().cache_mb, 0);
    EXPECT_FALSE(crengine_shim::hyph_dictionaries_present());
}

// A paragraph or list item gets the class unless it, or something around it, rules it out: here a
// poem, a table, a header, or "bridgehead" as one word among several in its type. A quotation does
// not. An existing class is kept and added to, and in a self-closed tag the attribute goes before
// the slash.
TEST(ShimCommon, ProseClassFollowsTheRule) {
    const std::string chapter =
        "<html><head><title>t</title></head><body>"
        "<blockquote><p>quoted</p></blockquote>"
        "<div epub:type=\"z3998:poem\"><p>verse</p></div>"
        "<table><tr><td><p>cell</p></td></tr></table>"
        "<ul><li type=\"x bridgehead y\">head</li><li class=\"a\">item</li></ul>"
        "<header><p>top</p></header><p/></body></html>";
    auto out = crengine_shim::prepare_chapter(chapter, "../orvell-engine.css");
    EXPECT_NE(out.find("<head><link rel=\"stylesheet\" type=\"text/css\" href=\"../orvell-engine.css\"/><title>"),
              std::string::npos);
    EXPECT_NE(out.find("<p class=\"velmar-prose\">quoted</p>"), std::string::npos);
    EXPECT_NE(out.find("<p>verse</p>"), std::string::npos);
    EXPECT_NE(out.find("<p>cell</p>"), std::string::npos);
    EXPECT_NE(out.find("<li type=\"x bridgehead y\">head</li>"), std::string::npos);
    EXPECT_NE(out.find("<li class=\"a velmar-prose\">item</li>"), std::string::npos);
    EXPECT_NE(out.find("<p>top</p>"), std::string::npos);
    EXPECT_NE(out.find("<p class=\"velmar-prose\"/>"), std::string::npos);
}

}  // namespace
