// The thumbnail and fit modes, run as the session runs them.
#include "books.h"
#include "calibre_kept_file.h"
#include "engine_world.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/services/face.h"

namespace {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using reader_test::EngineWorld;
using reader_test::run_reader;

std::pair<std::uint32_t, std::uint32_t> pgm_size(const std::filesystem::path& p) {
    auto g = orvell_formats::face::read_pgm(slurp(p));
    if (!g) return {0, 0};
    return {g->width, g->height};
}

// What netpbm says the file is: "{w} by {h}" of a PGM raw file.
void expect_netpbm_reads(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h) {
    if (!have("pamfile")) return;
    auto said = run("pamfile '" + p.string() + "'");
    ASSERT_TRUE(said) << p;
    EXPECT_NE(said->find("PGM raw, " + std::to_string(w) + " by " + std::to_string(h) + "  maxval 255"),
              std::string::npos)
        << *said;
}

TEST(ThumbMode, RefusesBadArgumentsAndFolders) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--thumb", "b.epub", "o.pgm", "0", "100"}, "Cover dimensions must be between 1 and 2048 pixels"},
        {{"--thumb", "b.epub", "o.pgm", "-5", "10"}, "Invalid cover width"},
        {{"--thumb", "b.epub", "o.pgm", "10"}, "Expected BOOK OUT.pgm [WIDTH HEIGHT]"},
    };
    for (const Case& c : cases) {
        auto r = run_reader(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.lines(), std::vector<std::string>{"velmar-reader: " + std::string(c.error) +
                                                      "; usage: --thumb BOOK OUT.pgm [WIDTH HEIGHT]"});
    }
    TempDir d;
    auto r = run_reader({"--thumb", d.path.string(), (d / "o.pgm").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.lines(), std::vector<std::string>{"velmar-reader: " + d.path.string() +
                                                  " is not a file, so there is no cover to make."});
}

TEST(ThumbMode, DirectCoversFitTheBox) {
    EngineWorld w;
    // The committed pandoc book has a 600 x 800 cover.
    const auto out = w.dir / "thumbs/small.pgm";
    auto r = run_reader({"--thumb", (reader_test::books() / "small.epub").string(), out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pgm_size(out), std::make_pair(254u, 339u));
    expect_netpbm_reads(out, 254, 339);
    ASSERT_EQ(r.lines().size(), 1u) << r.err;
    EXPECT_TRUE(r.lines()[0].starts_with("velmar-reader: direct cover 254x339 in ")) << r.err;

    // A wide cover made here.
    if (!reader_test::make_png(w.dir / "wide.png", 1000, 200) ||
        !reader_test::pandoc_epub(w.dir / "wide.epub", w.dir / "wide.png"))
        GTEST_SKIP() << "pandoc and Pillow are needed";
    r = run_reader({"--thumb", (w.dir / "wide.epub").string(), out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pgm_size(out), std::make_pair(256u, 51u));
    r = run_reader({"--thumb", (w.dir / "wide.epub").string(), out.string(), "2048", "2048"}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pgm_size(out), std::make_pair(2048u, 409u));
    expect_netpbm_reads(out, 2048, 409);
}

TEST(ThumbMode, CalibreAndDebianBooks) {
    EngineWorld w;
    std::vector<std::filesystem::path> books;
    if (reader_test::calibre_epub(reader_test::books() / "small.epub", w.dir / "calibre.epub"))
        books.push_back(w.dir / "calibre.epub");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/calibre/quick_start", ec))
        if (e.path().extension() == ".epub") books.push_back(e.path());
    if (books.empty()) GTEST_SKIP() << "calibre is needed";
    for (const auto& book : books) {
        const auto out = w.dir / (book.stem().string() + ".pgm");
        auto r = run_reader({"--thumb", book.string(), out.string()}, w.env());
        ASSERT_EQ(r.status, 0) << book << "\n" << r.err;
        const auto [tw, th] = pgm_size(out);
        EXPECT_TRUE((tw == 256 && th <= 339) || (th == 339 && tw <= 256)) << book << ": " << tw << "x" << th;
        expect_netpbm_reads(out, tw, th);
    }
}

TEST(ThumbMode, EngineRoadAndBooksWithoutArtwork) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const auto out = w.dir / "none.pgm";
    // No declared cover: the engine opens the book, finds no artwork, and
    // a stale thumbnail is removed.
    if (!reader_test::pandoc_epub(w.dir / "plain.epub", {})) GTEST_SKIP() << "pandoc is needed";
    w.dir.file("none.pgm", "stale");
    auto r = run_reader({"--thumb", (w.dir / "plain.epub").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(r.logged("velmar-reader: " + (w.dir / "plain.epub").string() +
                         " carries no artwork, so there is no cover to write."))
        << r.err;
    EXPECT_TRUE(
        r.logged("velmar-reader: the document cache is off for this run (a job that must not write under a "
                 "reader), so this open parses and lays the whole book out"))
        << r.err;

    // An FB2 book made by calibre keeps its cover inside: the engine draws
    // it, into a folder made for it.
    if (reader_test::calibre_epub(reader_test::books() / "small.epub", w.dir / "calibre.fb2")) {
        const auto fb2 = w.dir / "covers/deeper/fb2.pgm";
        r = run_reader({"--thumb", (w.dir / "calibre.fb2").string(), fb2.string()}, w.env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pgm_size(fb2), std::make_pair(254u, 339u));
        expect_netpbm_reads(fb2, 254, 339);
        EXPECT_TRUE(r.logged("velmar-reader: wrote 254 by 339 of cover to " + fb2.string())) << r.err;
    }

    // A cover the engine will not decode: a PNG cut short in its data.
    const std::string png = orvell_testing::slurp(reader_test::books() / "picture.png");
    w.dir.file("cut.png", png.substr(0, 300));
    reader_test::pandoc_epub(w.dir / "cut.epub", w.dir / "cut.png");
    r = run_reader({"--thumb", (w.dir / "cut.epub").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines().back().rfind("velmar-reader: the engine would not give the cover (", 0), 0u) << r.err;

    // A book the engine cannot open.
    w.dir.file("broken.epub", "PK not really");
    r = run_reader({"--thumb", (w.dir / "broken.epub").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines().back().rfind("velmar-reader: " + (w.dir / "broken.epub").string() + " would not open: ", 0), 0u)
        << r.err;
}

// The session's library takes a FictionBook's cover through --thumb: the
// same picture as the EPUB the FictionBook was made beside, whether its
// base64 is one run (pandoc) or lines (calibre), zipped or not. A cover
// with a byte outside base64 in it is refused there (not drawn shifted
// from the byte on), and the reader's engine leaves it off the cover page
// too.
TEST(ThumbMode, AFictionBooksCoverIsTheSameCoverAsItsEpubs) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc") || !have("ebook-convert") || !have("zip")) GTEST_SKIP() << "pandoc, calibre and zip are needed";
    EngineWorld w;
    const auto cover = reader_test::books() / "picture.jpg";  // 400 x 300
    const auto md = w.dir / "made.md";
    orvell_testing::put(md, "---\ntitle: Made Here\nauthor: Pan Doc\n---\n\n# First\n\nWords.\n");
    const auto epub = w.dir / "made.epub";
    ASSERT_TRUE(run("pandoc --quiet " + orvell_testing::sh(md.string()) + " -o " + orvell_testing::sh(epub.string()) +
                    " --epub-cover-image=" + orvell_testing::sh(cover.string())));
    ASSERT_TRUE(run("pandoc --quiet " + orvell_testing::sh(md.string()) + " -o " +
                    orvell_testing::sh((w.dir / "pandoc.fb2").string()) +
                    " -M cover-image=" + orvell_testing::sh(cover.string())));
    ASSERT_TRUE(run("ebook-convert " + orvell_testing::sh(epub.string()) + " " +
                    orvell_testing::sh((w.dir / "calibre.fb2").string()) + " >/dev/null 2>&1"));
    const std::string calibre = slurp(w.dir / "calibre.fb2");
    const std::size_t binary = calibre.find("<binary");
    ASSERT_NE(binary, std::string::npos);
    ASSERT_NE(calibre.find('\n', calibre.find('>', binary) + 1), calibre.find("</binary>", binary)) << "one line";
    ASSERT_TRUE(run("cd " + orvell_testing::sh(w.dir.path.string()) + " && zip -q calibre.fb2.zip calibre.fb2"));

    const auto thumb = [&](const std::filesystem::path& book) {
        const auto out = w.dir / (book.filename().string() + ".pgm");
        const auto r = run_reader({"--thumb", book.string(), out.string()}, w.env());
        EXPECT_EQ(r.status, 0) << book << "\n" << r.err;
        return std::filesystem::exists(out) ? slurp(out) : std::string();
    };
    const std::string from_epub = thumb(epub);
    ASSERT_EQ(pgm_size(w.dir / "made.epub.pgm"), std::make_pair(256u, 192u));
    for (const char* name : {"pandoc.fb2", "calibre.fb2", "calibre.fb2.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(thumb(w.dir / name), from_epub);
    }

    // One byte outside the alphabet inside the cover's lines.
    std::string damaged = calibre;
    const std::size_t id = damaged.find("\"", damaged.find("href=", damaged.find("<coverpage")));
    const std::string cover_id = damaged.substr(id + 2, damaged.find('"', id + 1) - id - 2);
    const std::size_t at = damaged.find("<binary id=\"" + cover_id + "\"");
    ASSERT_NE(at, std::string::npos) << cover_id;
    damaged.insert(damaged.find('>', at) + 100, "*");
    const auto bad = w.dir / "damaged.fb2";
    orvell_testing::put(bad, damaged);
    const auto out = w.dir / "damaged.pgm";
    const auto r = run_reader({"--thumb", bad.string(), out.string()}, w.env());
    EXPECT_FALSE(std::filesystem::exists(out)) << r.err;
    EXPECT_TRUE(
        r.logged("crengine: " + bad.string() + ": the picture \"" + cover_id + "\" is not base64, so it is left out"))
        << r.err;
}

// A book calibre sent whose file carries no artwork takes the cover calibre
// sent with it; a book with a cover of its own keeps it, and so does a book
// copied by hand over the one calibre sent.
TEST(ThumbMode, ABookWithoutArtworkTakesTheCoverCalibreSent) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    if (!reader_test::pandoc_epub(w.dir / "plain.epub", {})) GTEST_SKIP() << "pandoc is needed";
    std::filesystem::copy_file(reader_test::books() / "small.epub", w.dir / "own cover.epub");
    const auto jpeg = run("base64 -w0 " + orvell_testing::sh((reader_test::books() / "picture.jpg").string()));
    ASSERT_TRUE(jpeg);  // a 400 x 300 JPEG, as calibre sends its thumbnails
    const auto size_of = [&](const char* name) {
        return static_cast<std::uint64_t>(std::filesystem::file_size(w.dir / name));
    };
    calibre_kept::put(w.dir.path, {{"plain.epub", size_of("plain.epub"), "Plain", {"A"}, "", {}, *jpeg},
                                   {"own cover.epub", size_of("own cover.epub"), "Own", {"A"}, "", {}, *jpeg}});
    const auto out = w.dir / "sent.pgm";
    auto r = run_reader({"--thumb", (w.dir / "plain.epub").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pgm_size(out), std::make_pair(256u, 192u));  // 400 x 300 in the 256-wide box
    EXPECT_TRUE(r.logged("velmar-reader: wrote the cover calibre sent to " + out.string())) << r.err;

    r = run_reader({"--thumb", (w.dir / "own cover.epub").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pgm_size(out), std::make_pair(254u, 339u));  // its own 600 x 800 cover

    // The file replaced by hand: calibre's record is of another file.
    orvell_testing::put(w.dir / "plain.epub", orvell_testing::slurp(w.dir / "plain.epub") + std::string(16, '\0'));
    std::filesystem::remove(out);
    r = run_reader({"--thumb", (w.dir / "plain.epub").string(), out.string()}, w.env());
    EXPECT_FALSE(std::filesystem::exists(out)) << r.err;
}

// A database planted at the daemon's name beside a book without artwork:
// a view of a query that never ends, and a pipe at its journal's name,
// held --thumb for ever. It is passed over: the book carries no artwork.
TEST(ThumbMode, ADatabasePlantedBesideTheBookIsPassedOver) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    for (const auto planted : {calibre_kept::Planted::EndlessView, calibre_kept::Planted::JournalPipe}) {
        SCOPED_TRACE(calibre_kept::planted_name(planted));
        EngineWorld w;
        if (!reader_test::pandoc_epub(w.dir / "plain.epub", {})) GTEST_SKIP() << "pandoc is needed";
        const auto jpeg = run("base64 -w0 " + orvell_testing::sh((reader_test::books() / "picture.jpg").string()));
        ASSERT_TRUE(jpeg);
        calibre_kept::Record record{"plain.epub", static_cast<std::uint64_t>(std::filesystem::file_size(w.dir / "plain.epub")),
                                    "Plain", {"A"}, "", {}, *jpeg};
        calibre_kept::plant(w.dir.path, planted, record);
        const auto out = w.dir / "sent.pgm";
        const auto r = run_reader({"--thumb", (w.dir / "plain.epub").string(), out.string()}, w.env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.logged("velmar-reader: " + (w.dir / "plain.epub").string() +
                             " carries no artwork, so there is no cover to write."))
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(FitMode, PicturesOntoAWhitePage) {
    EngineWorld w;
    const auto out = w.dir / "fit.pgm";
    auto r = run_reader({"--fit", (reader_test::books() / "picture.png").string(), out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    EXPECT_EQ(pgm_size(out), std::make_pair(1264u, 1680u));
    expect_netpbm_reads(out, 1264, 1680);

    // A 100 x 100 PGM, named in capitals, becomes a 1264 square 208 rows down.
    orvell_formats::face::Grey square;
    square.width = square.height = 100;
    square.pixels.assign(100 * 100, 0);
    w.dir.file("square.PGM", square.pgm());
    r = run_reader({"--fit", (w.dir / "square.PGM").string(), out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto page = orvell_formats::face::read_pgm(slurp(out)).value();
    ASSERT_EQ(page.width, 1264u);
    EXPECT_EQ(page.pixels[207 * 1264 + 600], 255);
    EXPECT_EQ(page.pixels[208 * 1264 + 600], 0);
    EXPECT_EQ(page.pixels[(208 + 1263) * 1264 + 600], 0);
    EXPECT_EQ(page.pixels[(208 + 1264) * 1264 + 600], 255);
}

TEST(FitMode, Refusals) {
    EngineWorld w;
    const auto out = w.dir / "fit.pgm";
    auto r = run_reader({"--fit", "only-one"}, w.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not fit image: usage: velmar-reader --fit IMAGE OUT.pgm\n");

    const auto big = w.dir / "big.png";
    { std::ofstream(big) << "x"; }
    ASSERT_EQ(::truncate(big.c_str(), 33554433), 0);
    r = run_reader({"--fit", big.string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not fit image: Image exceeds 32 MB\n");

    r = run_reader({"--fit", (w.dir / "missing.png").string(), out.string()}, w.env());
    EXPECT_EQ(r.err, "Could not fit image: No such file or directory (os error 2)\n");

    // A small file whose header promises a huge picture is not decoded.
    std::string png = slurp(reader_test::books() / "picture.png");
    png.replace(16, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));  // 20000 x 20000
    w.dir.file("bomb.png", png);
    r = run_reader({"--fit", (w.dir / "bomb.png").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Could not fit image: the picture is 20000 by 20000 pixels, more than the 20000000 this reader "
              "decodes\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
