#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_ui/services/face.h"
#include "orvell_records/readerface.h"

namespace face = velmar_ui::face;
namespace rf = orvell_records::readerface;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

const std::string id(64, 'a');

struct Folders {
    TempDir tmp;
    fs::path data = tmp / "data";
    fs::path state = tmp / "state";
    fs::path pictures = tmp / "sleep";

    void book(const std::string& title, std::uint32_t percent, const std::string& digest, bool with_cover) {
        rf::Facts f{"/books/b.epub", title, "Author", percent, digest};
        auto cover = with_cover ? rf::Change::put(2, 2, {0, 50, 100, 150}) : rf::Change::remove();
        ASSERT_TRUE(rf::write(data, state, cover, f).empty());
    }
    void picture(const std::string& bytes) {
        put(pictures / ".orvell-sleep/current", id);
        put(pictures / (".orvell-sleep/" + id + ".pgm"), bytes);
    }
    bool current(const face::Options& o) { return face::off_face_is_current(data, state, o, pictures); }
    std::string prerender(const face::Options& o) { return face::prerender(data, state, o, pictures); }
    std::string off() const { return (state / "face-off.pgm").string(); }
};

}  // namespace

TEST(FaceOff, PreparesOnceForTheSameBookAndPercent) {
    Folders f;
    const face::Options o;
    f.book("Dune", 12, "d1", true);
    EXPECT_FALSE(f.current(o));
    EXPECT_EQ(f.prerender(o), f.off() + " is the powered-off face of \"Dune\"");
    EXPECT_TRUE(f.current(o));
    auto picture = orvell_formats::face::read_pgm(slurp(f.state / "face-off.pgm"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(*picture, face::compose({{"/books/b.epub", "Dune", "Author", 12, "d1"},
                                       orvell_formats::face::Grey{{0, 50, 100, 150}, 2, 2},
                                       false,
                                       false,
                                       face::State::PoweredOff}));
    EXPECT_EQ(face::made(f.state), (face::Made{"d1", 12, false, false}));
    EXPECT_FALSE(fs::exists(f.state / "face-off.new"));

    // Anything the face shows makes it stale: the percent, the options.
    f.book("Dune", 13, "d1", true);
    EXPECT_FALSE(f.current(o));
    f.prerender(o);
    EXPECT_TRUE(f.current(o));
    EXPECT_FALSE(f.current({true, false, false}));
    EXPECT_FALSE(f.current({false, true, false}));
    // Without text the percent no longer matters.
    f.prerender({false, true, false});
    EXPECT_EQ(face::made(f.state)->percent, 0u);
    f.book("Dune", 70, "d1", true);
    EXPECT_TRUE(f.current({false, true, false}));

    // A note of another generation, or a missing picture, is stale.
    put(f.state / "face-off.conf", "artwork-render=1\ndigest=d1\npercent=0\nsleep-without-text=yes\n");
    EXPECT_FALSE(f.current({false, true, false}));
    f.prerender({false, true, false});
    fs::remove(f.state / "face-off.pgm");
    EXPECT_FALSE(f.current({false, true, false}));
}

// A preparation given up at any row of the cover's work (its scaling, its
// dithering) writes nothing: the face and the note made before stay, whole
// and still naming what they show, and the next preparation makes it.
TEST(FaceOff, AFaceGivenUpLeavesTheOneMadeBefore) {
    Folders f;
    const face::Options o;
    f.book("Dune", 12, "d1", true);
    ASSERT_EQ(f.prerender(o), f.off() + " is the powered-off face of \"Dune\"");
    const std::string before = slurp(f.state / "face-off.pgm");
    f.book("Dune", 30, "d1", true);
    for (int asks : {0, 5, 900}) {
        SCOPED_TRACE("given up at ask " + std::to_string(asks));
        int asked = 0;
        const std::string report = face::prerender(f.data, f.state, o, f.pictures, [&] { return asked++ >= asks; });
        EXPECT_EQ(report, "the powered-off face of \"Dune\" was given up before it was finished, so " + f.off() +
                              " stays as it was");
        EXPECT_GT(asked, asks);
        EXPECT_EQ(slurp(f.state / "face-off.pgm"), before);
        EXPECT_EQ(face::made(f.state), (face::Made{"d1", 12, false, false}));
        EXPECT_FALSE(fs::exists(f.state / "face-off.new"));
        EXPECT_FALSE(f.current(o));
    }
    // Asked and never giving up, it makes the same face as without asking.
    EXPECT_EQ(face::prerender(f.data, f.state, o, f.pictures, [] { return false; }),
              f.off() + " is the powered-off face of \"Dune\"");
    EXPECT_TRUE(f.current(o));
    EXPECT_EQ(*orvell_formats::face::read_pgm(slurp(f.state / "face-off.pgm")),
              face::compose({{"/books/b.epub", "Dune", "Author", 30, "d1"},
                             orvell_formats::face::Grey{{0, 50, 100, 150}, 2, 2},
                             false,
                             false,
                             face::State::PoweredOff}));
}

TEST(FaceOff, EmptyDigestNeverCountsAsCurrent) {
    Folders f;
    f.book("Untitled", 0, "", false);
    EXPECT_EQ(f.prerender({}), f.off() + " is the powered-off face of \"Untitled\", which has no cover");
    EXPECT_FALSE(f.current({}));
}

TEST(FaceOff, NoBookMeansTheSplashOrTheCleanFace) {
    Folders f;
    // Nothing prepared and nothing to prepare: current, nothing runs.
    EXPECT_TRUE(f.current({}));
    EXPECT_EQ(f.prerender({}), "no face.conf, so the halt draws the splash");

    // Without text and without a book: a white picture, the "no-book" note.
    const face::Options clean{false, true, false};
    EXPECT_FALSE(f.current(clean));
    EXPECT_EQ(f.prerender(clean), "the clean powered-off face has no cover");
    EXPECT_EQ(slurp(f.state / "face-off.pgm"), orvell_formats::face::Grey::paper(1264, 1680).pgm());
    EXPECT_EQ(face::made(f.state), (face::Made{"no-book", 0, false, true}));
    EXPECT_TRUE(f.current(clean));

    // A prepared face left from before is removed once face.conf is gone.
    EXPECT_FALSE(f.current({}));
    EXPECT_EQ(f.prerender({}), "no face.conf any more, so " + f.off() + " was removed and the halt draws the splash");
    EXPECT_FALSE(fs::exists(f.state / "face-off.pgm"));
    EXPECT_FALSE(fs::exists(f.state / "face-off.conf"));
    EXPECT_TRUE(f.current({}));
}

TEST(FaceOff, LoadSaysWhatItCannotRead) {
    Folders f;
    f.book("Dune", 5, "d1", false);
    put(f.state / "cover.pgm", "\x89PNG\r\n\x1a\n....");
    std::optional<face::Book> book;
    auto lines = said([&] { book = face::load(f.data, f.state); });
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->cover);
    EXPECT_EQ(book->facts.title, "Dune");
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-launcher2: face: " + (f.state / "cover.pgm").string() +
                                              " is not a picture this can read: the header is not ASCII. The card "
                                              "takes the title and the author instead."});
    // The face then shows the title and the author.
    said([&] { f.prerender({}); });
    auto drawn = orvell_formats::face::read_pgm(slurp(f.state / "face-off.pgm"));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(*drawn, face::compose({book->facts, std::nullopt, false, false, face::State::PoweredOff}));

    fs::remove(f.state / "cover.pgm");
    fs::create_directories(f.state / "cover.pgm/x");
    lines = said([&] { book = face::load(f.data, f.state); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: face: cannot read " + (f.state / "cover.pgm").string() + ": "));

    fs::remove(f.data / "face.conf");
    fs::create_directories(f.data / "face.conf/x");
    lines = said([&] { book = face::load(f.data, f.state); });
    EXPECT_FALSE(book);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(". The face falls back to the splash.")) << lines[0];
    fs::remove_all(f.data);
    EXPECT_TRUE(said([&] { book = face::load(f.data, f.state); }).empty());
    EXPECT_FALSE(book);
}

TEST(FaceOff, ASleepPictureStandsInForTheCover) {
    Folders f;
    const face::Options pictures{false, false, true};
    f.book("Dune", 30, "d1", true);
    orvell_formats::face::Grey art = orvell_formats::face::Grey::paper(40, 60);
    art.pixels[0] = 0;
    f.picture(art.pgm());

    auto book = face::artwork_book(f.data, f.state, pictures, f.pictures);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->facts.digest, "custom:" + id + ":d1");
    EXPECT_EQ(book->cover, art);
    EXPECT_EQ(face::wanted(f.data, pictures, f.pictures)->digest, "custom:" + id + ":d1");
    f.prerender(pictures);
    EXPECT_TRUE(f.current(pictures));
    // Without the choice the book's own cover is back.
    EXPECT_FALSE(f.current({}));

    // Without face.conf the picture alone makes the face.
    fs::remove(f.data / "face.conf");
    book = face::artwork_book(f.data, f.state, pictures, f.pictures);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->facts.digest, "custom:" + id + ":");
    EXPECT_EQ(book->facts.title, "");

    // A picture that does not parse: the face keeps the book's own cover and
    // digest while the wanted note names the picture, so it is never current.
    f.book("Dune", 30, "d1", true);
    f.picture("not a pgm");
    book = face::artwork_book(f.data, f.state, pictures, f.pictures);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->facts.digest, "d1");
    f.prerender(pictures);
    EXPECT_FALSE(f.current(pictures));
}
