// Fonts on the card: the name-table parser on made-up fonts and on real
// ones (checked against fc-scan), the walks, the manifest and the choice of
// faces.
#include "fonts/fonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "fontmaker.h"
#include "helpers.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using namespace velmar_reader::fonts;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using namespace reader_test::fontmaker;

// ---- The parser ----

TEST(FontNames, PicksTheBestScoredFamilyRecord) {
    // Each row gives the records in file order and the one name that has to win. Taken together
    // the rows fix the ranking: id 16 beats id 1 whatever the platform, and within id 1 Windows
    // beats Unicode, which beats Mac. A record that is blank or cannot be decoded drops out, so a
    // lower-ranked one is used instead.
    struct Case {
        const char* what;
        std::vector<NameRec> recs;
        const char* family;
    } cases[] = {
        {"windows family", {mac(1, "Mac"), win(1, "Win")}, "Win"},
        {"typographic beats family", {win(1, "Win"), win(16, "Typo")}, "Typo"},
        {"mac typographic beats windows family", {win(1, "Win"), mac(16, "MacTypo")}, "MacTypo"},
        {"unicode below windows", {uni(1, "Uni"), win(1, "Win")}, "Win"},
        {"unicode above mac", {mac(1, "Mac"), uni(1, "Uni")}, "Uni"},
        {"first among equals", {win(1, "First"), win(1, "Second")}, "First"},
        {"blank names are skipped", {win(16, "   "), win(1, " Trimmed ")}, "Trimmed"},
        {"other name ids are not families", {win(4, "Full Name"), win(1, "Fam")}, "Fam"},
        {"mac beyond ascii is not decoded", {mac(16, "Caf\xE9"), mac(1, "Cafe")}, "Cafe"},
        {"odd utf-16 is not decoded", {{3, 1, 16, std::string("\0A\0", 3)}, win(1, "Even")}, "Even"},
        {"other platforms are not used", {{2, 0, 16, "ISO"}, {1, 1, 16, "MacJapanese"}, win(1, "Win")}, "Win"},
        {"controls become one blank", {win(16, "Evil\n/card/x.ttf\t1\tMade\x7fUp")}, "Evil /card/x.ttf 1 Made Up"},
        {"controls only are blank", {mac(16, "\t\r\n"), win(1, "Plain")}, "Plain"},
    };
    for (const Case& c : cases) {
        auto got = family_at(sfnt(c.recs), 0);
        // The assertion has to come before the dereference below: a refused font holds an error
        // and no family. It also ends the whole table at the first refused row, while a wrong name
        // lets the later rows run.
        ASSERT_TRUE(got) << c.what << ": " << got.error().text();
        EXPECT_EQ(*got, c.family) << c.what;
    }
}

TEST(FontNames, RefusesWhatIsNotAFontWithASentence) {
    const std::string good = sfnt({win(1, "Fam")});
    std::string no_name = good;
    // sfnt writes a 12-byte header and then 16-byte directory entries, "head" first. The "name"
    // entry therefore starts at 12 + 16 = 28, and overwriting its four tag bytes leaves a
    // well-formed directory without a name table.
    no_name.replace(12 + 16, 4, "nome");
    std::string outside = good;
    // Within a directory entry the table's offset follows the tag and the checksum, so it sits at
    // 28 + 8 = 36. The new offset lies far past the end of these few bytes, and the length is left
    // as it was.
    outside.replace(12 + 16 + 8, 4, be32(0x7FFFFFF0));
    // With no records the name table is only its 6-byte header: present and inside the file, but
    // with nothing to choose from.
    std::string zero_count = sfnt({});
    struct Case {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"abc", "the file is too short to be a font"},
        {std::string("\0\0\xAB\xCD", 4) + "rest",
         "its first four bytes are 0x0000abcd, which is not a font this reader can read"},
        {std::string("OTTO\0", 5), "it has no table directory"},
        {no_name, "it carries no name table"},
        {outside, "its name table is outside the file"},
        {zero_count, "its name table names no family"},
        {sfnt({win(4, "Only a full name")}), "its name table names no family"},
    };
    for (const Case& c : cases) {
        auto got = family_at(c.bytes, 0);
        ASSERT_FALSE(got) << c.error;
        EXPECT_EQ(got.error().text(), c.error);
    }
    // These two tags are accepted besides the 00 01 00 00 that sfnt writes by default. That is why
    // the five-byte OTTO row above fails on its directory and not on its first four bytes.
    EXPECT_TRUE(family_at(sfnt({win(1, "T")}, 0, "true"), 0));
    EXPECT_TRUE(family_at(sfnt({win(1, "O")}, 0, "OTTO"), 0));
}

TEST(FontNames, CollectionsGiveEachNewFamilyOnce) {
    // Two faces share the family A, which is listed once, at the place where it first appeared.
    auto three = families_in(ttc({{win(1, "A")}, {win(1, "A")}, {win(1, "B")}}));
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<std::string>{"A", "B"}));

    // The empty entry becomes twelve bytes of JUNK. One unreadable face is passed over and the
    // faces after it are still read.
    auto middle_damaged = families_in(ttc({{win(1, "A")}, {}, {win(1, "C")}}));
    ASSERT_TRUE(middle_damaged);
    EXPECT_EQ(*middle_damaged, (std::vector<std::string>{"A", "C"}));

    // Only when no face can be read does the collection as a whole fail. The number 0x4a554e4b in
    // the message is the ASCII of JUNK, the damaged face's own first four bytes.
    auto all_damaged = families_in(ttc({{}, {}, {}}));
    ASSERT_FALSE(all_damaged);
    EXPECT_EQ(
        all_damaged.error().text(),
        "its first four bytes are 0x4a554e4b, which is not a font this reader can read (face 2 of the collection)");

    // The explicit length keeps the zero bytes, which would otherwise end the string after the
    // tag. Eight bytes hold the tag and the version but not the count.
    EXPECT_EQ(families_in(std::string("ttcf\0\1\0\0", 8)).error().text(), "its collection header is truncated");
    EXPECT_EQ(families_in(std::string("ttcf") + be32(0x10000) + be32(0)).error().text(),
              "it is a collection with no font in it");
    // Five fonts promised, the file ends after two offsets.
    const std::string cut = std::string("ttcf") + be32(0x10000) + be32(5) + be32(12) + be32(16);
    // The file is 12 + 2 * 4 = 20 bytes long where five offsets would need 32. The missing offsets
    // are reported, not the two present ones, which point at no font.
    EXPECT_EQ(families_in(cut).error().text(), "it says it holds 5 fonts and stops after 2");
}

TEST(FontNames, Utf16AndMacRoman) {
    // A surrogate pair is joined into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
    // four bytes in UTF-8.
    EXPECT_EQ(utf16be(std::string("\xD8\x3D\xDE\x00", 4)), "\xF0\x9F\x98\x80");
    // A high surrogate followed by a plain A, or a low one on its own below, refuses the whole
    // string; no replacement character is put in.
    EXPECT_EQ(utf16be(std::string("\xD8\x3D\x00\x41", 4)), std::nullopt);
    EXPECT_EQ(utf16be(std::string("\xDE\x00", 2)), std::nullopt);
    EXPECT_EQ(utf16be(std::string("\x00\xE9", 2)), "\xC3\xA9");
    EXPECT_EQ(mac_roman("Plain"), "Plain");
    EXPECT_EQ(mac_roman("\x8E"), std::nullopt);
}

// Every font of fonts-noto-core, and every face of a Noto collection, is
// named as fontconfig names it first.
TEST(FontNames, AgreeWithFcScanOnRealFonts) {
    if (!have("fc-scan")) GTEST_SKIP() << "fc-scan is not installed";
    std::vector<std::string> sources = {"/usr/share/fonts/truetype/noto"};
    for (const char* ttc_file : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                 "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"}) {
        if (std::filesystem::exists(ttc_file)) sources.push_back(ttc_file);
    }
    // The first source is listed without a look at the disk, so it is checked here. Either one of
    // the two collections is enough to go on.
    if (sources.size() < 2 || !std::filesystem::exists(sources[0])) {
        GTEST_SKIP() << "fonts-noto-core and fonts-noto-cjk are needed";
    }
    std::size_t checked = 0, collections = 0;
    for (const std::string& src : sources) {
        // fc-scan prints one line per face, so a collection gives several lines for the same file.
        // The doubled backslash leaves the \n for fc-scan itself to turn into a line end.
        auto listing = run("fc-scan --format '%{file}|%{index}|%{family[0]}\\n' '" + src + "'");
        ASSERT_TRUE(listing) << src;
        std::map<std::string, std::set<std::string>> expected;
        std::istringstream lines(*listing);
        for (std::string line; std::getline(lines, line);) {
            // The first and the last bar cut out the index between them: "/x/a.ttc|0|Noto" gives
            // the file "/x/a.ttc" and the family "Noto".
            const auto a = line.find('|'), b = line.rfind('|');
            expected[line.substr(0, a)].insert(line.substr(b + 1));
        }
        for (const auto& [file, families] : expected) {
            auto got = families_in(slurp(file));
            ASSERT_TRUE(got) << file << ": " << got.error().text();
            // Compared as sets, because faces of one family repeat in the listing and the order of
            // families is not at issue here.
            EXPECT_EQ(std::set<std::string>(got->begin(), got->end()), families) << file;
            ++checked;
            if (file.ends_with(".ttc")) ++collections;
        }
    }
    // Without a lower bound an empty listing would run the loops zero times and pass.
    EXPECT_GT(checked, 100u);
    EXPECT_GE(collections, 1u);
}

// ---- Names, walks, manifest ----

TEST(FontFiles, NamesAndPresentFamilies) {
    // The ending counts in any case and needs its dot: ".ttf" is accepted with nothing before it,
    // "ttf" is not.
    for (const char* yes : {"a.ttf", "B.TTC", "x.Otf", "y.pfa", "z.PFB", ".ttf"}) EXPECT_TRUE(is_font_file(yes)) << yes;
    for (const char* no : {"a.woff", "ttf", "a.ttfx", "a.woff2"}) EXPECT_FALSE(is_font_file(no)) << no;
    EXPECT_TRUE(is_card_font_file("C.OTF"));
    // The card takes fewer formats than the fonts folder: a .pfb passes is_font_file above but is
    // refused here.
    EXPECT_FALSE(is_card_font_file("c.pfb"));

    // The result does not follow the order of the input: Noto Serif comes before Noto Sans
    // although its file is given last.
    EXPECT_EQ(present({"Literata.TTF", "Gelasio.woff", "readme.txt", "NotoSans-Bold.ttf", "NotoSerif-Regular.ttf"}),
              (std::vector<std::string_view>{"Literata", "Noto Serif", "Noto Sans"}));
}

TEST(FontFiles, OfferedAndFallback) {
    const std::vector<std::string> dir = {"NotoSans-Regular.ttf", "Literata-Regular.ttf"};
    const std::vector<CardFamily> card = {{"Alegreya", 1}, {"Literata", 2}};
    // Families from the folder come first and those found only on the card after them. Literata is
    // in both and appears once.
    EXPECT_EQ(offered(dir, card), (std::vector<std::string>{"Literata", "Noto Sans", "Alegreya"}));
    EXPECT_EQ(pick_offered(dir, card), "Literata");
    // Georgia wins although Alegreya stands first, so some families are preferred over list order.
    // With none of those at hand, as in the next line, the first one offered is taken.
    EXPECT_EQ(pick_offered(dir, {{"Alegreya", 1}, {"Georgia", 1}}), "Georgia");
    EXPECT_EQ(pick_offered({"unknown.ttf"}, {{"Alegreya", 1}, {"Bitter", 1}}), "Alegreya");
    EXPECT_EQ(pick_offered({"unknown.ttf"}, {}), std::nullopt);
}

TEST(FontFiles, WalkLooksOneLevelDownAndNotIntoFallback) {
    TempDir d;
    d.file("top.ttf", "");
    d.file("family/inner.ttf", "");
    d.file("family/deeper/deep.ttf", "");
    d.file("fallback/fb.ttf", "");
    TempDir other;
    other.file("linked.ttf", "");
    std::filesystem::create_directory_symlink(other.path, d / "link");
    auto names = walk(d.path);
    ASSERT_TRUE(names);
    std::set<std::string> got(names->begin(), names->end());
    // The linked folder comes back under its own name and is not entered, so linked.ttf is absent.
    // Nothing from fallback or from the second level down appears either.
    EXPECT_EQ(got, (std::set<std::string>{"top.ttf", "inner.ttf", "link"}));

    auto missing = walk(d / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(),
              "cannot read the font directory " + (d / "nope").string() + ": No such file or directory (os error 2)");
}

TEST(FontFiles, CardWalkSkipsLinksAndSorts) {
    TempDir d;
    d.file("b/Two.ttf", "22");
    d.file("a/One.otf", "1");
    d.file("a/notes.txt", "x");
    d.file("Top.TTC", "333");
    TempDir outside;
    outside.file("Far.ttf", "4444");
    std::filesystem::create_directory_symlink(outside.path, d / "linked-dir");
    std::filesystem::create_symlink(outside / "Far.ttf", d / "Linked.ttf");
    auto found = walk_card(d.path);
    // Each number is the file's size in bytes. Neither the link to a folder nor the link to a file
    // is listed, though the latter has a font's ending.
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> want = {
        {d / "Top.TTC", 3}, {d / "a/One.otf", 1}, {d / "b/Two.ttf", 2}};
    // Only the expected list is sorted. The walk's own result is compared as it came, so its order
    // is part of the test.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);
}

TEST(FontFiles, ManifestReadingIsStrict) {
    const std::string head = "# velmar-reader: the fonts on the card, as they were read\n";
    // A line is the path, the size and then any number of names, separated by tabs. A file without
    // names, like b.ttf, is a valid record.
    const std::string good = head + "/c/a.ttf\t10\tAlpha\tBeta\n/c/b.ttf\t0\n/c/c.ttf\t7\tGamma\n";
    EXPECT_EQ(
        read_manifest(good),
        (std::vector<Record>{{"/c/a.ttf", 10, {"Alpha", "Beta"}}, {"/c/b.ttf", 0, {}}, {"/c/c.ttf", 7, {"Gamma"}}}));
    EXPECT_TRUE(read_manifest(head).empty());
    // One odd line and nothing of the file is trusted.
    for (const std::string& bad : {
             std::string("/c/a.ttf\t10\tAlpha\n"),  // no header
             head + "/c/a.ttf\t10\tAlpha\r\n",      // carriage return
             head + "/c/a.ttf\t10\tAlpha",          // last line unended
             head + "\n",                           // blank line
             head + "# comment\n",                  // comment
             head + "no tab here\n",
             head + "c/a.ttf\t10\n",  // relative path
             head + "/c/a.ttf\t12x\tBad\n", head + "/c/a.ttf\t+7\n", head + "/c/a.ttf\t\n",
             head + "/c/a.ttf\t5\t\tDelta\n",            // empty name
             head + "/c/a.ttf\t5\tDel\x01ta\n",          // control in a name
             head + "/c/b.ttf\t1\tB\n/c/a.ttf\t1\tA\n",  // out of order
             head + "/c/a.ttf\t1\tA\n/c/a.ttf\t2\tA\n",  // twice
         })
        EXPECT_TRUE(read_manifest(bad).empty()) << bad;
}

// A name-table string with a newline and a tab cannot write a line of its
// own into the manifest, and a later scan remembers nothing it did not read.
TEST(FontFiles, ANameWithControlsStaysOnItsLine) {
    TempDir d;
    const std::string forged = (d / "b/Other.ttf").string();
    // Written out raw, this name would end its own line and add a well-formed one that gives
    // Other.ttf its true size of 1 and a family it does not have.
    d.file("a/Evil.ttf", sfnt({win(1, "Evil\n" + forged + "\t1\tMadeUp")}));
    d.file("b/Other.ttf", "x");
    CardScan first = scan_card(d.path, "");
    EXPECT_EQ(first.families, (std::vector<CardFamily>{{"Evil " + forged + " 1 MadeUp", 1}}));
    const auto records = read_manifest(first.manifest);
    ASSERT_EQ(records.size(), 2u) << first.manifest;
    // Other.ttf is no font, so its record must carry no name; MadeUp here would mean the forged
    // line had been taken up.
    EXPECT_TRUE(records[1].names.empty());
    CardScan again = scan_card(d.path, first.manifest);
    EXPECT_EQ(again.remembered, 2u);
    EXPECT_EQ(again.families, first.families);
}

TEST(FontFiles, ScanRemembersUnchangedFilesAndReadsChangedOnes) {
    TempDir d;
    const auto a = d.file("serif/A.ttf", sfnt({win(1, "Alpha")}));
    // Two records with the same name still count as one: the 2 expected for Alpha below is the
    // number of files, A and B.
    const auto b = d.file("more/B.ttf", sfnt({win(1, "Alpha"), win(16, "Alpha")}));
    d.file("junk/Broken.ttf", "not a font");

    CardScan first = scan_card(d.path, "");
    EXPECT_EQ(first.opened, 3u);
    EXPECT_EQ(first.remembered, 0u);
    EXPECT_EQ(first.families, (std::vector<CardFamily>{{"Alpha", 2}}));
    // Only folders that hold a font with a family are listed, in path order, so junk is left out.
    EXPECT_EQ(first.dirs, (std::vector<std::filesystem::path>{d / "more", d / "serif"}));
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_EQ(first.warnings[0], (d / "junk/Broken.ttf").string() +
                                     ": its first four bytes are 0x6e6f7420, which is not a font this reader can read");
    // The broken file is recorded too, with its 10 bytes and no names. That record is what keeps
    // the next scan from opening it and warning again.
    EXPECT_NE(first.manifest.find((d / "junk/Broken.ttf").string() + "\t10\n"), std::string::npos);
    EXPECT_EQ(first.manifest.rfind("# velmar-reader: the fonts on the card, as they were read\n", 0), 0u);

    // Nothing changed: nothing is opened, the text is the same, and the
    // broken file no longer warns.
    CardScan again = scan_card(d.path, first.manifest);
    EXPECT_EQ(again.opened, 0u);
    EXPECT_EQ(again.remembered, 3u);
    EXPECT_EQ(again.manifest, first.manifest);
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_EQ(again.families, first.families);

    // Same size, other content: trusted from the manifest. Other size: read.
    std::ofstream(a, std::ios::binary) << sfnt({win(1, "Gamma")});  // "Gamma" is as long as "Alpha"
    // B shrinks from 98 bytes with two records to 80 with one, so it is read again. A keeps its 76
    // bytes and therefore still counts as Alpha below.
    std::ofstream(b, std::ios::binary) << sfnt({win(1, "Betamax")});
    CardScan third = scan_card(d.path, first.manifest);
    EXPECT_EQ(third.opened, 1u);
    EXPECT_EQ(third.remembered, 2u);
    EXPECT_EQ(third.families, (std::vector<CardFamily>{{"Alpha", 1}, {"Betamax", 1}}));
}

TEST(FontFiles, ACardFileWithNoNameRegistersNothing) {
    TempDir d;
    d.file("x/Empty.ttf", sfnt({win(4, "Only a full name")}));
    CardScan s = scan_card(d.path, "");
    EXPECT_TRUE(s.families.empty());
    EXPECT_TRUE(s.dirs.empty());
    // A font without a family still gets its manifest line, although it adds neither a family nor
    // a folder.
    EXPECT_NE(s.manifest.find((d / "x/Empty.ttf").string() + "\t"), std::string::npos);
    EXPECT_EQ(s.warnings.size(), 1u);
}

TEST(FontFiles, CardFontsAreReadWithinABound) {
    TempDir d;
    const auto big = d / "Huge.ttf";
    { std::ofstream f(big, std::ios::binary); }
    // Extending the empty file gives it a size one byte over the limit without writing that much
    // data.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kLargestCardFont + 1)), 0);
    // Opening a pipe for reading normally waits for a writer, and none comes here. A scan that
    // opened it that way would hang instead of failing.
    ASSERT_EQ(::mkfifo((d / "Pipe.ttf").c_str(), 0600), 0);
    CardScan s = scan_card(d.path, "");
    ASSERT_EQ(s.warnings.size(), 2u);
    // The warnings come in path order, Huge before Pipe, and each refused file gets its own while
    // the scan goes on.
    EXPECT_EQ(s.warnings[0], big.string() + ": it is " + std::to_string(kLargestCardFont + 1) +
                                 " bytes, more than the " + std::to_string(kLargestCardFont) +
                                 " a font file is read up to");
    EXPECT_EQ(s.warnings[1], (d / "Pipe.ttf").string() + ": it is not a regular file");
}

}  // namespace
