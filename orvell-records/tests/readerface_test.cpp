/*
 * Checks the records and grey pictures the reader leaves for Home and for the sleeping screen.
 * write_home, write and write_thumb return a list of problem texts, empty on success, and a bad
 * picture does not stop the record from being written. A Change says whether the picture is put,
 * kept or removed. plate centres a cover on a white page, while padded and wanted look at what is
 * already on disk to decide whether a picture has to be made again.
 */
#include "orvell_records/readerface.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_formats/grey_picture.h"

namespace rf = orvell_records::readerface;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

TEST(ReaderFace, FlatKeepsValuesOnOneLine) {
    // The equals sign becomes a space between the two already there, hence three, and the ends are
    // trimmed.
    EXPECT_EQ(rf::flat(" Mr = Smith "), "Mr   Smith");
    // The leading # would make the line a comment, so it goes. CR and LF become one space each,
    // which gives the two in the middle.
    EXPECT_EQ(rf::flat("#a\r\nb\t"), "a  b");
}

TEST(ReaderFace, WriteHomePutsTheThumbnailThenTheRecord) {
    TempDir d;
    rf::Facts facts{"/books/a.epub", "A", "B", 42, "abc"};
    auto record = d / "data/abc.home";
    auto thumb = d / "state/abc.thumb.pgm";
    auto problems = rf::write_home(record, thumb, facts, rf::Change::put(2, 1, {0, 255}));
    EXPECT_TRUE(problems.empty());
    // The pixels are built with an explicit length because the first is a zero byte, which would
    // otherwise end the string.
    EXPECT_EQ(slurp(thumb), std::string("P5\n2 1\n255\n") + std::string("\x00\xff", 2));
    EXPECT_EQ(orvell_records::face::Facts::parse(slurp(record)), facts);
    EXPECT_TRUE(slurp(record).starts_with("# velmar-linux reader: one book of Home's row.\n"));
    // The temporary takes the place of the last extension: abc.home is written as abc.new, and
    // abc.thumb.pgm as abc.thumb.new.
    EXPECT_FALSE(std::filesystem::exists(d / "data/abc.new"));
    EXPECT_FALSE(std::filesystem::exists(d / "state/abc.thumb.new"));

    // A bad picture is a problem, and the record is still written.
    facts.percent = 43;
    problems = rf::write_home(record, thumb, facts, rf::Change::put(0, 5, {}));
    EXPECT_EQ(problems, std::vector<std::string>{"a cover of 0 by 5 is not a picture"});
    EXPECT_EQ(orvell_records::face::Facts::parse(slurp(record)).percent, 43u);

    EXPECT_TRUE(rf::write_home(record, thumb, facts, rf::Change::keep()).empty());
    // The thumbnail from the first call is still there: neither the refused picture nor keep
    // touched it.
    EXPECT_TRUE(std::filesystem::exists(thumb));
    EXPECT_TRUE(rf::write_home(record, thumb, facts, rf::Change::remove()).empty());
    EXPECT_FALSE(std::filesystem::exists(thumb));
    // Removing a thumbnail that is already gone is not a problem, so the call can be repeated.
    EXPECT_TRUE(rf::write_home(record, thumb, facts, rf::Change::remove()).empty());
}

TEST(ReaderFace, FailuresNameTheFileThatCouldNotBeWritten) {
    TempDir d;
    put(d / "file", "x");
    auto problems = rf::write_home(d / "file/sub/abc.home", d / "t.pgm", {}, rf::Change::keep());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("cannot make " + (d / "file/sub").string() + ": ")) << problems[0];

    // A folder with something in it at the record's own path lets the temporary be written but
    // makes the rename fail. The temporary must then be cleaned up, as the last check shows.
    std::filesystem::create_directories(d / "abc.home/full");
    problems = rf::write_home(d / "abc.home", d / "t.pgm", {}, rf::Change::keep());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("cannot put " + (d / "abc.home").string() + " in place: ")) << problems[0];
    EXPECT_FALSE(std::filesystem::exists(d / "abc.new"));
}

TEST(ReaderFace, WriteKeepsTheFacesRecordAndCover) {
    TempDir d;
    const auto face_dir = d / "data", state_dir = d / "state";
    rf::Facts facts{"/books/a.epub", "A", "B", 42, "abc"};
    EXPECT_TRUE(rf::write(face_dir, state_dir, rf::Change::put(1, 2, {7, 9}), facts).empty());
    EXPECT_EQ(slurp(state_dir / "cover.pgm"), std::string("P5\n1 2\n255\n\x07\x09"));
    const std::string conf = slurp(face_dir / "face.conf");
    EXPECT_TRUE(conf.starts_with("# velmar-linux reader: the book the sleep and powered-off faces are for.\n"));
    EXPECT_EQ(orvell_records::face::Facts::parse(conf), facts);
    EXPECT_FALSE(std::filesystem::exists(face_dir / "face.new"));
    EXPECT_FALSE(std::filesystem::exists(state_dir / "cover.new"));
    EXPECT_EQ(rf::face_path(face_dir), face_dir / "face.conf");

    // A bad picture is reported and face.conf is still written.
    facts.percent = 50;
    EXPECT_EQ(rf::write(face_dir, state_dir, rf::Change::put(0, 7, {}), facts),
              std::vector<std::string>{"a cover of 0 by 7 is not a picture"});
    EXPECT_EQ(orvell_records::face::Facts::parse(slurp(face_dir / "face.conf")).percent, 50u);
    // 2 times 2 asks for 4 bytes and 3 are given, so the size is checked before anything is
    // written as a picture.
    EXPECT_EQ(rf::write(face_dir, state_dir, rf::Change::put(2, 2, {1, 2, 3}), facts),
              std::vector<std::string>{"the cover is 2 by 2, which is 4 bytes, and 3 arrived"});

    EXPECT_TRUE(rf::write(face_dir, state_dir, rf::Change::remove(), facts).empty());
    EXPECT_FALSE(std::filesystem::exists(state_dir / "cover.pgm"));
    EXPECT_TRUE(rf::write(face_dir, state_dir, rf::Change::remove(), facts).empty());

    // A cover that cannot be removed says what the sleeping device would show.
    std::filesystem::create_directories(state_dir / "cover.pgm/inside");
    // cover.pgm is now a folder that is not empty, which a plain remove cannot delete.
    auto problems = rf::write(face_dir, state_dir, rf::Change::remove(), facts);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("this book has no cover and " + (state_dir / "cover.pgm").string() +
                                        " could not be removed: "));
    EXPECT_TRUE(problems[0].ends_with(". The sleeping device would show the last book's cover.")) << problems[0];

    // A face folder that cannot be made is the only problem; nothing else happens.
    put(d / "plain", "x");
    problems = rf::write(d / "plain/sub", state_dir, rf::Change::put(1, 1, {0}), facts);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("cannot make " + (d / "plain/sub").string() + ": "));
}

TEST(ReaderFace, AFailedWriteLeavesTheOldFile) {
    TempDir d;
    rf::Facts facts{"/b.epub", "Old", "", 1, "abc"};
    ASSERT_TRUE(rf::write(d.path, d.path, rf::Change::keep(), facts).empty());
    const std::string before = slurp(d / "face.conf");
    // The write fails before the rename.
    orvell_platform::files::testing::fail_temporaries(EIO);
    facts.title = "New";
    auto problems = rf::write(d.path, d.path, rf::Change::keep(), facts);
    // Switched off before the first ASSERT, since an early return would leave the failure on for
    // later tests.
    orvell_platform::files::testing::fail_temporaries(0);
    ASSERT_EQ(problems.size(), 1u);
    // The text names the temporary, because that is the file whose writing failed; face.conf was
    // not reached.
    EXPECT_TRUE(problems[0].starts_with("cannot write " + (d / "face.new").string() + ": ")) << problems[0];
    EXPECT_EQ(slurp(d / "face.conf"), before);
}

TEST(ReaderFace, WriteThumbAndPlate) {
    TempDir d;
    EXPECT_TRUE(rf::write_thumb(d / "deep/t.pgm", 2, 1, {3, 4}).empty());
    EXPECT_EQ(slurp(d / "deep/t.pgm"), std::string("P5\n2 1\n255\n\x03\x04"));
    EXPECT_EQ(rf::write_thumb(d / "t2.pgm", 2, 0, {}), std::vector<std::string>{"a cover of 2 by 0 is not a picture"});
    EXPECT_FALSE(std::filesystem::exists(d / "t2.pgm"));

    std::vector<std::uint8_t> cover(256 * 339, 9);
    EXPECT_EQ(rf::plate(256, 339, 256, 339, cover), cover);
    // The spare width is 256 - 200 = 56, so 28 white columns stand on each side: 0 to 27 and 228
    // to 255 are white, and 28 to 227 hold the cover. Both edges are probed on row 100.
    auto narrow = rf::plate(256, 339, 200, 339, std::vector<std::uint8_t>(200 * 339, 9));
    ASSERT_TRUE(narrow);
    for (std::size_t x : {0u, 27u, 228u, 255u}) EXPECT_EQ((*narrow)[100 * 256 + x], 255) << x;
    for (std::size_t x : {28u, 227u}) EXPECT_EQ((*narrow)[100 * 256 + x], 9) << x;
    // The spare 3 halves to 1, so the 2 by 2 cover fills rows and columns 1 and 2, and its last
    // pixel, 4, lands at (2, 2).
    auto odd = rf::plate(5, 5, 2, 2, {1, 2, 3, 4});
    ASSERT_TRUE(odd);
    EXPECT_EQ((*odd)[1 * 5 + 1], 1);  // halves round down
    EXPECT_EQ((*odd)[2 * 5 + 2], 4);
    // 30000 bytes is right for 300 by 100, which leaves the width as the one thing wrong.
    EXPECT_EQ(rf::plate(256, 339, 300, 100, std::vector<std::uint8_t>(30000)).error().text(),
              "a 300 by 100 cover does not fit a 256 by 339 plate");
    EXPECT_EQ(rf::plate(256, 339, 10, 10, std::vector<std::uint8_t>(99)).error().text(),
              "the cover is 10 by 10, which is 100 bytes, and 99 arrived");
}

TEST(ReaderFace, WantedCoversAndThumbnails) {
    TempDir d;
    const auto thumb = d / "abc.thumb.pgm";
    // The first flag asks for the cover and the second for the thumbnail; with neither file on
    // disk both are wanted.
    EXPECT_EQ(rf::wanted(d.path, thumb, "abc", "abc"), (rf::Wanted{true, true}));
    put(d / "cover.pgm", "P5 1 1 255 x");
    EXPECT_EQ(rf::wanted(d.path, thumb, "abc", "abc"), (rf::Wanted{false, true}));
    // The cover file is shared between books, so a differing id makes it wanted although it
    // exists. Two empty ids do not count as a match either.
    EXPECT_EQ(rf::wanted(d.path, thumb, "abc", "xyz").cover, true);
    EXPECT_EQ(rf::wanted(d.path, thumb, "", "").cover, true);

    // Paints with 40 each pixel the predicate does not claim as white; the rest stay as
    // Grey::paper made them.
    auto picture = [](std::uint32_t w, std::uint32_t h, auto white) {
        orvell_formats::face::Grey g = orvell_formats::face::Grey::paper(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                if (!white(x, y)) g.pixels[y * w + x] = 40;
        return g.pgm();
    };
    const auto bars_left_right = picture(256, 339, [](auto x, auto) { return x < 20 || x >= 236; });
    // Five white rows above and nine below: the two bars need not be equal to count as padding.
    const auto bars_top_bottom = picture(256, 339, [](auto, auto y) { return y < 5 || y >= 330; });
    const auto white_frame = picture(256, 339, [](auto x, auto y) { return x == 0 || x == 255 || y == 0 || y == 338; });
    const auto full = picture(256, 339, [](auto, auto) { return false; });
    const auto other_size = picture(200, 339, [](auto x, auto) { return x < 20 || x >= 180; });
    EXPECT_TRUE(rf::padded(bars_left_right));
    EXPECT_TRUE(rf::padded(bars_top_bottom));
    // White along all four edges is not taken for padding, so a cover with a thin white border is
    // not made again.
    EXPECT_FALSE(rf::padded(white_frame));
    EXPECT_FALSE(rf::padded(full));
    EXPECT_FALSE(rf::padded(other_size));
    EXPECT_FALSE(rf::padded("P5 256 339 255 short"));
    std::string plus = bars_left_right;
    plus.replace(plus.find("255\n"), 4, "+255\n");
    EXPECT_FALSE(rf::padded(plus));  // the maxval must be written 255

    put(thumb, bars_left_right);
    // A thumbnail that exists but carries padding bars is wanted again, while a full one, or one
    // that cannot be read as a picture, is left alone.
    EXPECT_TRUE(rf::wanted(d.path, thumb, "abc", "abc").thumb);
    put(thumb, full);
    EXPECT_FALSE(rf::wanted(d.path, thumb, "abc", "abc").thumb);
    put(thumb, "not a picture");
    EXPECT_FALSE(rf::wanted(d.path, thumb, "abc", "abc").thumb);
}
