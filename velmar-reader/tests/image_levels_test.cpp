// The grey-level diagnostics on a real book with a picture.
#include "modes/measure.h"

#include "crengine/document.h"
#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/services/face.h"

namespace {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::said;
using orvell_testing::slurp;
using reader_test::EngineWorld;

// The engine's page size and the size handed to image_levels are both W by H, which is why the
// full-page PGMs can be checked against the same two numbers.
constexpr std::uint32_t W = 1264, H = 1680;

// Keeps a scratch world, an engine and small.epub together for one test. The engine takes its
// fonts and data folder from the world, and the document comes from the engine, so they are built
// in that order.
struct OpenBook {
    EngineWorld world;
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    OpenBook() {
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        EXPECT_TRUE(engine->set_page_size(W, H));
        doc.emplace(engine->open(reader_test::books() / "small.epub").value());
    }
    // The document goes first, then the engine that opened it; the world goes last, as a member
    // destroyed after this body has run.
    ~OpenBook() {
        doc.reset();
        engine.reset();
    }
};

TEST(ImageLevels, FindsThePictureAndWritesSixPgms) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    OpenBook b;
    const auto out = b.world.dir / "levels";
    int status = -1;
    auto lines = said([&] { status = velmar_reader::app::image_levels(*b.doc, "small.epub", "2", out, W, H); });
    ASSERT_EQ(status, 0) << ::testing::PrintToString(lines);
    ASSERT_GE(lines.size(), 7u);
    // rfind with position 0 can match at the start alone, so a result of 0 means "starts with";
    // the page number that follows is left open.
    EXPECT_EQ(
        lines[0].rfind("velmar-reader: page 2 carries no picture; the first that does, at or after it, is page ", 0),
        0u)
        << lines[0];
    EXPECT_NE(lines[1].find(" picture(s) cost "), std::string::npos);
    EXPECT_EQ(lines[2].rfind("velmar-reader:   as the engine drew it: the picture is ", 0), 0u);
    EXPECT_EQ(lines[2].find(", in "), std::string::npos) << "the raw report carries no time";
    EXPECT_EQ(lines[3].rfind("velmar-reader:   through the body's eight levels: ", 0), 0u);
    EXPECT_NE(lines[3].find(" ms"), std::string::npos);
    EXPECT_EQ(lines[4].rfind("velmar-reader:   through round 64's dither: ", 0), 0u);
    EXPECT_EQ(lines.back(), "velmar-reader: six PGMs in " + out.string());

    for (const char* stem : {"raw", "old", "now"}) {
        auto page = orvell_formats::face::read_pgm(slurp(out / (std::string(stem) + ".pgm")));
        ASSERT_TRUE(page) << stem;
        EXPECT_EQ(page->width, W);
        EXPECT_EQ(page->height, H);
        auto pic = orvell_formats::face::read_pgm(slurp(out / (std::string(stem) + ".pic.pgm")));
        ASSERT_TRUE(pic) << stem;
        EXPECT_GT(pic->width, 10u);
        // Netpbm is optional here: where pamfile is installed, it must read the same width and
        // height from the file as read_pgm did.
        if (have("pamfile")) {
            auto said_by_netpbm = run("pamfile '" + (out / (std::string(stem) + ".pic.pgm")).string() + "'");
            ASSERT_TRUE(said_by_netpbm);
            EXPECT_NE(
                said_by_netpbm->find(", " + std::to_string(pic->width) + " by " + std::to_string(pic->height) + " "),
                std::string::npos)
                << *said_by_netpbm;
        }
    }
    // After the grey steps every byte is one of the panel's sixteen levels.
    for (const char* stem : {"old.pgm", "now.pgm"}) {
        const auto page = orvell_formats::face::read_pgm(slurp(out / stem)).value();
        // Sixteen levels spread over 0 to 255 lie 255 / 15 = 17 apart: 0, 17, 34 and so on to 255.
        // A byte of 35 gives 35 % 17 = 1 and fails.
        EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](std::uint8_t v) { return v % 17 == 0; }));
    }
}

TEST(ImageLevels, RefusalsAndPagesWithoutPictures) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    OpenBook b;
    // Zero, a negative number, a word, nothing and a lone sign are all refused before any search;
    // a sign with digits, as in "+50" below, is read as 50.
    for (const char* bad : {"0", "-2", "two", "", "+"}) {
        // Starts at 0 so that the 1 expected below has to come from the call.
        int status = 0;
        auto lines = said(
            [&] { status = velmar_reader::app::image_levels(*b.doc, "small.epub", bad, b.world.dir / "x", W, H); });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: \"" + std::string(bad) + "\" is not a page number."});
    }
    int status = 0;
    auto lines =
        said([&] { status = velmar_reader::app::image_levels(*b.doc, "small.epub", "+50", b.world.dir / "y", W, H); });
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("velmar-reader: this book has no page 50: ", 0), 0u) << lines[0];
    // The search for a picture is bounded: from page 50 it reaches 400 pages on, to 450, even
    // though the book is shorter than 50 pages.
    EXPECT_EQ(lines[1],
              "velmar-reader: no page of small.epub between 50 and 450 carries a picture, so there is nothing "
              "here to measure.");
}

}  // namespace
