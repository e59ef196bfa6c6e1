// The reader's settings from the environment, and the fonts manifest they
// keep up to date.
#include "book/settings.h"

#include <sys/stat.h>

#include "fontmaker.h"
#include "helpers.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace {

using orvell_testing::said;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using velmar_reader::book::Settings;

// A reader's world in temporary folders: a fonts folder holding Noto Serif,
// a card folder, a state folder; every settings variable unset.
struct World {
    // Has to stay the first member: members are initialised in declaration order, and the
    // initialisers below build their paths from this folder.
    TempDir dir;
    ScopedEnv fonts{"VELMAR_READER_FONTS", (dir / "fonts").string()};
    ScopedEnv card{"VELMAR_READER_CARD_FONTS", (dir / "card").string()};
    ScopedEnv state{"VELMAR_READER_STATE_DIR", (dir / "state").string()};
    // A null value leaves the variable unset, which is not the same as setting it to "": an unset
    // font size gives the default, while an empty one is refused in NumberVariables.
    ScopedEnv data{"VELMAR_READER_DATA", nullptr};
    ScopedEnv no_cache{"VELMAR_READER_NO_CACHE", nullptr};
    ScopedEnv px{"VELMAR_READER_FONT_PX", nullptr};
    ScopedEnv mb{"VELMAR_READER_STORAGE_MB", nullptr};
    // The font file is empty and the reads below still find Noto Serif, so a family in the fonts
    // folder is known by its file name, not its contents. Fonts on the card are opened instead.
    World() { dir.file("fonts/NotoSerif-Regular.ttf", ""); }
    std::filesystem::path manifest() const { return dir / "state/fonts.manifest"; }
};

TEST(ReaderSettings, DefaultsAndPaths) {
    World w;
    Settings s;
    // said runs the lambda and hands back the lines logged meanwhile, so the settings have to
    // leave it through the captured s.
    said([&] { s = Settings::read(1264, 1680).value(); });
    EXPECT_EQ(s.fonts, w.dir / "fonts");
    EXPECT_EQ(s.data, VELMAR_READER_DEFAULT_DATA);
    EXPECT_TRUE(std::filesystem::path(VELMAR_READER_DEFAULT_DATA).is_absolute());
    EXPECT_EQ(s.card, w.dir / "card");
    EXPECT_EQ(s.cache, w.dir / "state/doccache");
    EXPECT_EQ(s.storage_mb, 10u);
    EXPECT_EQ(s.font_px, std::nullopt);
    EXPECT_EQ(s.fallback_face, "Noto Serif");
    EXPECT_EQ(s.faces, std::vector<std::string>{"Noto Serif"});
    EXPECT_EQ(s.width, 1264u);
    EXPECT_EQ(s.height, 1680u);
    EXPECT_FALSE(std::filesystem::exists(w.dir / "state/doccache")) << "the cache folder is made by the engine start";

    // Overrides the World's value for the rest of the test. An empty folder name falls back to the
    // built-in one, as the error below shows; the check counts on that folder not being readable
    // on the machine running the test.
    ScopedEnv empty("VELMAR_READER_FONTS", "");
    auto r = Settings::read(1, 1);
    ASSERT_FALSE(r);
    // rfind with position 0 can match only at the very start, so npos here means the message does
    // not open with the bare path. The next check wants the whole sentence around the path and
    // leaves the system's reason after the colon open.
    EXPECT_EQ(r.error().text().rfind("/usr/share/fonts/reader", 0), std::string::npos);
    EXPECT_NE(r.error().text().find("cannot read the font directory /usr/share/fonts/reader: "), std::string::npos);
}

TEST(ReaderSettings, OnlyExactlyOneTurnsTheCacheOff) {
    World w;
    // The value is compared as it stands: "1 " with its trailing space leaves the cache on,
    // although the number variables accept spaces around their digits.
    for (const char* value : {"1 ", "true", "0", ""}) {
        ScopedEnv v("VELMAR_READER_NO_CACHE", value);
        Settings s;
        said([&] { s = Settings::read(1, 1).value(); });
        EXPECT_TRUE(s.cache.has_value()) << '"' << value << '"';
    }
    ScopedEnv v("VELMAR_READER_NO_CACHE", "1");
    Settings s;
    said([&] { s = Settings::read(1, 1).value(); });
    EXPECT_FALSE(s.cache.has_value());
}

TEST(ReaderSettings, NumberVariables) {
    World w;
    // One row sets both variables, null meaning unset. Spaces, a tab and a leading plus are
    // accepted around a number, so " 24\t" and "+24" both give 24. The largest 32-bit value,
    // 4294967295, passes, and 4294967296 is refused as no number instead of wrapping round to 0.
    struct Case {
        const char* font_px;
        const char* storage_mb;
        std::optional<std::uint32_t> px;
        std::uint32_t mb;
        // Null when the read must succeed. Otherwise the complete error text, and px and mb of
        // that row are not looked at. The text quotes the value untrimmed, with quotes and tabs
        // escaped: " ten " keeps its spaces.
        const char* error;
    } cases[] = {
        {" 24\t", nullptr, 24, 10, nullptr},
        {"+24", "+64", 24, 64, nullptr},
        {"4294967295", "1", 4294967295u, 1, nullptr},
        {"0", nullptr, {}, 0, "VELMAR_READER_FONT_PX is 0, which is not a font size"},
        {"-3", nullptr, {}, 0, R"(VELMAR_READER_FONT_PX is "-3", which is not a number of pixels)"},
        {"24px", nullptr, {}, 0, R"(VELMAR_READER_FONT_PX is "24px", which is not a number of pixels)"},
        {"", nullptr, {}, 0, R"(VELMAR_READER_FONT_PX is "", which is not a number of pixels)"},
        {"+", nullptr, {}, 0, R"(VELMAR_READER_FONT_PX is "+", which is not a number of pixels)"},
        {"4294967296", nullptr, {}, 0, R"(VELMAR_READER_FONT_PX is "4294967296", which is not a number of pixels)"},
        {"a\"\tb", nullptr, {}, 0, R"(VELMAR_READER_FONT_PX is "a\"\tb", which is not a number of pixels)"},
        {nullptr, "0", {}, 0, "VELMAR_READER_STORAGE_MB is 0, which is not a storage budget"},
        {nullptr, " ten ", {}, 0, R"(VELMAR_READER_STORAGE_MB is " ten ", which is not a number of megabytes)"},
    };
    for (const Case& c : cases) {
        ScopedEnv px("VELMAR_READER_FONT_PX", c.font_px);
        ScopedEnv mb("VELMAR_READER_STORAGE_MB", c.storage_mb);
        orvell_platform::Result<Settings> r;
        said([&] { r = Settings::read(1, 1); });
        if (c.error) {
            // An assertion, because error() on the next line needs a failed result. It stands
            // outside the lambda, where a failed ASSERT would leave only the lambda and not the
            // test.
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(r.error().text(), c.error);
        } else {
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(r->font_px, c.px);
            EXPECT_EQ(r->storage_mb, c.mb);
        }
    }
}

TEST(ReaderSettings, ManifestIsWrittenOnlyWhenItChanges) {
    World w;
    // First start, no card, no manifest: a header-only manifest, no summary.
    auto lines = said([] { ASSERT_TRUE(Settings::read(1, 1)); });
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(slurp(w.manifest()), "# velmar-reader: the fonts on the card, as they were read\n");

    // Second start: nothing written, the summary line with zeros.
    struct stat before {};
    ::stat(w.manifest().c_str(), &before);
    // The card folder is still missing; what has changed is that the first start left a manifest,
    // and with one in place the summary is logged even when all its counts are zero.
    lines = said([] { ASSERT_TRUE(Settings::read(1, 1)); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: 0 family(ies) on the card under " +
                                              (w.dir / "card").string() + ", 0 file(s) opened and 0 remembered"});
    struct stat after {};
    ::stat(w.manifest().c_str(), &after);
    // A file put in place by a rename brings a new inode, so equal numbers show that this is still
    // the file the first start wrote.
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged manifest is not rewritten";

    // A broken font on the card: one warning, then the summary.
    w.dir.file("card/Bad.ttf", "ju");
    lines = said([] { ASSERT_TRUE(Settings::read(1, 1)); });
    // Stops the test here if a line is missing, since both are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: " + (w.dir / "card/Bad.ttf").string() +
                            ": the file is too short to be a font. That file is not offered as a face; every other "
                            "font on the card is unaffected.");
    // The broken file counts as opened although it yields no family: 0 families, 1 file opened.
    EXPECT_EQ(lines[1], "velmar-reader: 0 family(ies) on the card under " + (w.dir / "card").string() +
                            ", 1 file(s) opened and 0 remembered");
}

TEST(ReaderSettings, CardFontsJoinTheListAndGeorgiaWins) {
    World w;
    if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"))
        GTEST_SKIP() << "fonts-noto-core is needed";
    // A real font file under a card folder: its family comes from its name
    // table, whatever the file is called.
    std::filesystem::create_directories(w.dir / "card/sans");
    std::filesystem::copy_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", w.dir / "card/sans/X.ttf");
    Settings s;
    said([&] { s = Settings::read(1, 1).value(); });
    // The fonts folder's face leads the list and the card's follow it.
    EXPECT_EQ(s.faces, (std::vector<std::string>{"Noto Serif", "Noto Sans"}));
    EXPECT_EQ(s.fallback_face, "Noto Serif");
    // Lists the folder that holds the font, not the card's root.
    EXPECT_EQ(s.card_dirs, std::vector<std::filesystem::path>{w.dir / "card/sans"});

    // A card face named Georgia is the fallback whatever the fonts folder holds.
    using namespace reader_test::fontmaker;
    // The file name says nothing of Georgia, so the family can come only from the bytes inside.
    w.dir.file("card/g/Whatever.otf", sfnt({win(1, "Georgia")}));
    said([&] { s = Settings::read(1, 1).value(); });
    EXPECT_EQ(s.fallback_face, "Georgia");
    // Being the fallback does not move Georgia to the front: Noto Serif stays first, then the
    // card's faces.
    EXPECT_EQ(s.faces, (std::vector<std::string>{"Noto Serif", "Georgia", "Noto Sans"}));
    EXPECT_EQ(s.card_dirs, (std::vector<std::filesystem::path>{w.dir / "card/g", w.dir / "card/sans"}));
}

TEST(ReaderSettings, NoUsableFaceNamesTheCounts) {
    World w;
    // The World puts this font there, and with it the read would succeed.
    std::filesystem::remove(w.dir / "fonts/NotoSerif-Regular.ttf");
    w.dir.file("fonts/Mystery-Regular.ttf", "");
    w.dir.file("fonts/readme.txt", "");
    // One level down is still searched. The error's "3 files, 2 of them fonts" is this file,
    // Mystery-Regular.ttf and readme.txt, with the text file counted only in the 3. All are empty,
    // so they are told apart by name.
    w.dir.file("fonts/sub/Other.otf", "");
    orvell_platform::Result<Settings> r;
    said([&] { r = Settings::read(1, 1); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), (w.dir / "fonts").string() +
                                    " holds no font this reader knows the family name of, at the top of it or in any "
                                    "directory directly under it, and " +
                                    (w.dir / "card").string() +
                                    " holds none either (3 files, 2 of them fonts the engine would register). See "
                                    "src/reader/fonts for the families it knows.");
}

TEST(ReaderSettings, UnlistableFontsFolderLeavesTheManifestAlone) {
    World w;
    // The variable still names the folder, so the read meets a path that does not exist, which
    // Linux reports as error 2.
    std::filesystem::remove_all(w.dir / "fonts");
    orvell_platform::Result<Settings> r;
    said([&] { r = Settings::read(1, 1); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "cannot read the font directory " + (w.dir / "fonts").string() +
                                    ": No such file or directory (os error 2)");
    // The World starts without a manifest and a successful first read writes one even with no
    // card, so its absence shows that the read gave up before that step.
    EXPECT_FALSE(std::filesystem::exists(w.manifest()));
}

}  // namespace
