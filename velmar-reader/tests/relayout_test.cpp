// The relayout mode's arguments, its set-up and the grey-level diagnostics
// it runs; reader.conf written whole.
#include "engine_world.h"
#include "modes/app.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_ui/services/face.h"

namespace {

using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using reader_test::EngineWorld;
using reader_test::run_reader;

// Wrong arguments are answered with their reason and then this text, compared in full; a book that
// is not there gets its reason alone.
const std::string kUsage = "usage: velmar-reader --relayout BOOK [TURNS] [--two] [--image PAGE DIR] [--tap] [--resume]";

// These runs get no engine environment and the test does not skip without fonts, so a refusal has
// to come before the engine is needed.
TEST(RelayoutMode, ArgumentRefusals) {
    // A book that exists, so that a refusal in the cases using it is about the other arguments.
    const std::string book = (reader_test::books() / "small.epub").string();
    struct Case {
        std::vector<std::string> args;
        // The whole expected output, so an extra line fails the case too. The counts in it leave
        // out the options: a book, "3" and "more" are 3, and "--two" is not counted, which is why
        // "x" is then read as the turns. "0" is refused just like a word.
        std::vector<std::string> lines;
    } cases[] = {
        {{"--relayout"},
         {"velmar-reader: --relayout takes a book and an optional number of turns, and was given 0.", kUsage}},
        {{"--relayout", book, "3", "more"},
         {"velmar-reader: --relayout takes a book and an optional number of turns, and was given 3.", kUsage}},
        {{"--relayout", book, "0"}, {"velmar-reader: \"0\" is not a number of turns.", kUsage}},
        {{"--relayout", "--two", book, "x"}, {"velmar-reader: \"x\" is not a number of turns.", kUsage}},
        {{"--relayout", book, "--image", "3"}, {"velmar-reader: --image takes a page number and a directory.", kUsage}},
        {{"--relayout", "/no/such.epub"}, {"velmar-reader: /no/such.epub is not a file, so there is nothing to turn."}},
    };
    for (const Case& c : cases) {
        auto r = run_reader(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.lines(), c.lines);
    }
}

// The page number is given as " +2 ", so white space around it and a plus sign must be accepted.
// The book comes after --image here and before it in the second run; both orders work.
TEST(RelayoutMode, ImageDiagnosticsOfABookPage) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    // Not created here: the run has to make the directory itself before it writes the images.
    const auto dir = w.dir / "levels";
    // The arguments after --image are not counted as plain ones.
    auto r = run_reader({"--relayout", "--image", " +2 ", dir.string(), (reader_test::books() / "small.epub").string()},
                        w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    // The 65 pixels fit the rule in the next test, 38 + 3 x the font size, for a font size of 9.
    const std::string expected_start = "velmar-reader: relayout " + (reader_test::books() / "small.epub").string() +
                                       " at 1264x1680, Noto Serif at 65 px, storage 10 MB, cache " +
                                       (w.dir / "state/doccache").string();
    EXPECT_TRUE(r.logged(expected_start)) << r.err;
    // The middle of this line holds the time taken, which differs from run to run, so just its two
    // ends are compared.
    EXPECT_TRUE(r.any_line([](const std::string& l) {
        return l.starts_with("velmar-reader: opened in ") && l.ends_with(" pages, parsed");
    })) << r.err;
    EXPECT_TRUE(r.logged("velmar-reader: six PGMs in " + dir.string())) << r.err;
    // Reading each file back as a PGM catches an empty or cut-off image, which a check that the
    // file exists would miss.
    for (const char* f : {"raw.pgm", "raw.pic.pgm", "old.pgm", "old.pic.pgm", "now.pgm", "now.pic.pgm"})
        EXPECT_TRUE(orvell_formats::face::read_pgm(slurp(dir / f))) << f;

    // A page number that is not one.
    r = run_reader({"--relayout", (reader_test::books() / "small.epub").string(), "--image", "p5", dir.string()},
                   w.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines().back(), "velmar-reader: \"p5\" is not a page number.");
}

TEST(RelayoutMode, TypographyFromReaderConfAndTheBook) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    // Written before the run starts, since the size shows up in the line the reader logs about its
    // set-up.
    w.dir.file("readerdata/reader.conf", "font-size=12\nweight=4\n");
    auto r = run_reader(
        {"--relayout", (reader_test::books() / "small.epub").string(), "--image", "1", (w.dir / "l").string()},
        w.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) {
        return l.find("at 1264x1680, Noto Serif at 74 px") != std::string::npos;  // 38 + 3 x 12
    })) << r.err;

    // An unreadable reader.conf ends the run.
    std::filesystem::remove(w.dir / "readerdata/reader.conf");
    // A directory under the file's name cannot be read as a file whoever runs the test, while
    // taking away permissions would not stop root. The real file has to be removed first to free
    // the name.
    std::filesystem::create_directory(w.dir / "readerdata/reader.conf");
    r = run_reader({"--relayout", (reader_test::books() / "small.epub").string()}, w.env());
    EXPECT_EQ(r.status, 1);
    // Looking for the text at position 0 tests how the line begins; the system's own reason after
    // the colon is left open.
    EXPECT_EQ(
        r.lines().back().rfind("velmar-reader: cannot read " + (w.dir / "readerdata/reader.conf").string() + ": ", 0),
        0u)
        << r.err;
}

// A failure to save is logged in one line and the call returns, so the reader can go on without
// its settings being kept.
TEST(SaveConf, WholeFileAndLoggedFailures) {
    TempDir d;
    velmar_ui::conf::Conf c;
    c.dark = true;
    // Neither "deep" nor "er" exists yet, so saving has to create the missing directories as well.
    auto lines = said([&] { velmar_reader::app::save_conf(d / "deep/er/reader.conf", c); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(velmar_ui::conf::Conf::parse(slurp(d / "deep/er/reader.conf")), c);
    // The .new file is the temporary one; once the save succeeds it must have been moved to the
    // real name, not left beside it.
    EXPECT_FALSE(std::filesystem::exists(d / "deep/er/reader.conf.new"));

    // A plain file where the directory should be makes creating the directory fail, the first of
    // the two faults tried.
    d.file("file", "");
    lines = said([&] { velmar_reader::app::save_conf(d / "file/reader.conf", c); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("velmar-reader: cannot make " + (d / "file").string() + ": ", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with(". The settings will not be remembered."));

    // Here the directory exists, but the target name is taken by a directory that is not empty,
    // which a file cannot replace, so the fault comes at the last step.
    std::filesystem::create_directories(d / "busy/reader.conf/inside");
    lines = said([&] { velmar_reader::app::save_conf(d / "busy/reader.conf", c); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("velmar-reader: cannot put " + (d / "busy/reader.conf").string() + " in place: ", 0), 0u)
        << lines[0];
}

}  // namespace
