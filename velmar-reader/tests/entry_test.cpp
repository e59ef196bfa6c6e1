// The program's entry: the mode table, the unknown-argument line and its
// status; the modes themselves have their own tests.
#include "helpers.h"
#include "modes/app.h"

namespace {

using reader_test::run_reader;

TEST(Entry, UnknownFirstArgumentsAreRefusedWholeAndExactly) {
    for (const std::string arg : {"/books/a book.epub", "--THUMB", "--thumb=a", " --words", "-h", ""}) {
        const auto r = run_reader({arg, "more"});
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(r.lines().front(), "velmar-reader: " + velmar_reader::app::unknown_argument(arg).substr(
                                                             0, velmar_reader::app::unknown_argument(arg).find('\n')))
            << arg;
        EXPECT_TRUE(r.out.empty());
    }
    const auto r = run_reader({"book\t\"x\".epub"});
    EXPECT_EQ(
        r.lines(),
        (std::vector<std::string>{
            R"(velmar-reader: "book\t\"x\".epub" is not an argument this reader takes. The book to open arrives in VELMAR_OPEN; the available modes include)",
            "  velmar-reader --preview BOOK POSITION OUT.png", "  velmar-reader --thumb BOOK OUT.pgm [WIDTH HEIGHT]",
            "  velmar-reader --words BOOK DIR", "  velmar-reader --fit IMAGE OUT.pgm",
            "  velmar-reader --relayout BOOK [TURNS] [--two] [--image PAGE DIR] [--tap]"}));
}

TEST(Entry, NoArgumentsReachTheReadingMode) {
    const auto r = run_reader({}, {{"VELMAR_OPEN", std::nullopt}, {"VELMAR_APP_READY_FILE", std::nullopt}});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) { return l.starts_with("velmar-reader: no VELMAR_OPEN"); }))
        << r.err;
}

TEST(Entry, ThePreviewWordReachesThePreviewMode) {
    const auto r = run_reader({"--preview", "no-such-book.epub", "1", "o.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.logged("velmar-reader: no-such-book.epub is not a file, so there is nothing to render.")) << r.err;
}

}  // namespace
