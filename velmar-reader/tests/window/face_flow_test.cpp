// The sleeping face's record and cover, Home's record with its thumbnail and
// the details card's picture, written from the test books into a real
// window and read back as pictures.
#include "reading/face_flow.h"

#include <regex>

#include "../books.h"
#include "../engine_world.h"
#include "crengine/engine.h"
#include "orvell_testing/log.h"
#include "reading/leaving.h"
#include "orvell_records/book_facts.h"
#include "orvell_formats/grey_picture.h"
#include "orvell_records/store.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

namespace fs = std::filesystem;
using orvell_testing::said;
using orvell_testing::slurp;

// Each test calls open to lay out a book and fill the view, then write to run write_face and
// collect what it logged. The results are then read back from the files under data and state, from
// the window's cover image and from v.book_picture. Data and state outlive a single write, so a
// second one in the same test meets the files of the first.
class Faces : public WindowTest {
protected:
    // world comes first because the initializers of data and state below read world.dir, and
    // members are initialized in the order they are declared.
    reader_test::EngineWorld world;
    fs::path data = world.dir / "data", state = world.dir / "state";
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    view::View v{kWidth, kHeight};

    // GoogleTest still calls TearDown after a skip here, when engine and doc are empty; resetting
    // an empty optional does nothing.
    void SetUp() override {
        if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        WindowTest::SetUp();
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        ASSERT_TRUE(engine->set_page_size(kWidth, kHeight));
    }
    // The document goes before the engine that opened it, and both go before the window fixture is
    // torn down.
    void TearDown() override {
        doc.reset();
        engine.reset();
        WindowTest::TearDown();
    }
    // Moves the document and the view to the same page. A failed go_to_page leaves only this
    // helper, not the calling test, so the view then keeps its earlier values.
    void open(const fs::path& book, std::uint32_t page) {
        doc.reset();
        doc.emplace(engine->open(book.string()).value());
        ASSERT_TRUE(doc->go_to_page(page));
        // As the reading mode's start fills the view: the title and author
        // the face takes are the view's.
        v.place.title = doc->title().value_or("");
        v.author = doc->author().value_or("");
        v.place.page = page;
        v.place.pages = doc->page_count().value();
    }
    // Needs a document from open, since doc is dereferenced unchecked. at_exit false stands for
    // the write after the first frame, true for the one on leaving.
    std::vector<std::string> write(const fs::path& book, bool at_exit, bool is_document = false) {
        return said([&] { app::write_face(*doc, book, w(), v, data, state, is_document, at_exit); });
    }
    // Matches a whole line, so a changed percentage or path in a message counts as absent.
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. An unreadable
    // file gives an empty picture, and at then throws on it instead of reading past the end.
    static orvell_formats::face::Grey picture(const fs::path& pgm) {
        auto read = orvell_formats::face::read_pgm(slurp(pgm));
        EXPECT_TRUE(read) << pgm << ": " << (read ? "" : read.error().text());
        return read ? *read : orvell_formats::face::Grey{};
    }
    // Pixels lie row by row: (10, 10) in a cover 1008 wide is index 10 * 1008 + 10 = 10090. Only
    // the end of the whole buffer is checked, so an x beyond the width would read from a later
    // row.
    static std::uint8_t at(const orvell_formats::face::Grey& g, std::uint32_t x, std::uint32_t y) {
        return g.pixels.at(std::size_t{y} * g.width + x);
    }
    // No temporary left in a folder.
    static void clean(const fs::path& dir) {
        // Looks at the folder's direct entries only, and the folder must exist or the iterator
        // throws.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.path().extension() == ".new" || e.path().string().ends_with(".tmp")) << e.path();
    }
};

TEST_F(Faces, FirstFrameRendersTheCoversAndALeavingOnlyTheRecords) {
    const fs::path book = reader_test::books() / "small.epub";
    const std::string path = book.string();
    open(book, 2);
    auto lines = write(book, false);

    // The face's cover: 600 x 800 fitted into 1008 x 1520 is 1008 x 1344.
    const auto cover = picture(orvell_records::face::cover_path(state));
    // The smaller scale wins: 1008 / 600 = 1.68 against 1520 / 800 = 1.9, and 800 * 1.68 = 1344.
    ASSERT_EQ(cover.width, 1008u);
    ASSERT_EQ(cover.height, 1344u);
    EXPECT_LT(at(cover, 10, 10), 64) << "the cover's dark frame";
    EXPECT_GT(at(cover, 170, 250), 200) << "white between the frame and the square";
    EXPECT_LT(at(cover, 504, 672), 100) << "the dark square in the middle";
    EXPECT_TRUE(has(lines, "velmar-reader: wrote 1008x1344 of cover into the cache and face.conf at 40 per cent"))
        << ::testing::PrintToString(lines);

    const auto facts = orvell_records::face::Facts::parse(slurp(orvell_records::face::face_path(data)));
    EXPECT_EQ(facts.path, path);
    EXPECT_EQ(facts.title, "Small Book");
    EXPECT_EQ(facts.author, "Test Author");
    EXPECT_EQ(facts.percent, 40u);
    EXPECT_EQ(facts.digest, orvell_records::store::digest_of(path));

    // Home's record and its 256 x 339 thumbnail.
    const fs::path home = orvell_records::store::home_file_for_in(data, path);
    // The newlines in the pattern make percent=40 a whole line, so percent=400 would not pass.
    EXPECT_TRUE(std::regex_search(slurp(home), std::regex("(^|\n)percent=40\n"))) << slurp(home);
    const auto thumb = picture(orvell_records::store::thumb_file_for_in(state, path));
    // Height limits this fit: 339 / 800 is less than 256 / 600, and 600 * 339 / 800 = 254.25 gives
    // 254 columns.
    EXPECT_EQ(thumb.width, 254u);
    EXPECT_EQ(thumb.height, 339u);
    EXPECT_LT(at(thumb, 127, 170), 100);
    EXPECT_TRUE(has(
        lines, "velmar-reader: Home's record for this book is " + home.string() + " at 40 per cent, with a thumbnail"));
    clean(data);
    clean(state);

    // The details card's picture: the thumbnail on a 256 x 339 plate.
    ASSERT_TRUE(v.book_picture);
    const QImage shown = w().get_cover_image();
    ASSERT_EQ(shown.size(), QSize(256, 339));
    EXPECT_LT(qGray(shown.pixel(128, 170)), 100);
    EXPECT_EQ(qGray(shown.pixel(0, 170)), 255) << "the plate's white edge beside the narrower cover";

    // Leaving on page 5: nothing is rendered, the records say 100 per cent,
    // the window is not touched.
    const auto cover_bytes = slurp(orvell_records::face::cover_path(state));
    // Emptied first, so that a null image after the write shows that leaving set none.
    w().set_cover_image(QImage());
    ASSERT_TRUE(doc->go_to_page(5));
    // go_to_page moves only the document, so the view's page is set by hand to agree with it.
    v.place.page = 5;
    lines = write(book, true);
    // Compares the full list, so any further line logged on leaving fails the test too.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-reader: the cover in the cache is already this book's, so nothing was rendered; "
                         "face.conf says 100 per cent",
                         "velmar-reader: Home's record for this book is " + home.string() +
                             " at 100 per cent, with the thumbnail it already had"}));
    EXPECT_EQ(orvell_records::face::Facts::parse(slurp(orvell_records::face::face_path(data))).percent, 100u);
    EXPECT_TRUE(std::regex_search(slurp(home), std::regex("(^|\n)percent=100\n"))) << slurp(home);
    EXPECT_EQ(slurp(orvell_records::face::cover_path(state)), cover_bytes);
    EXPECT_TRUE(w().get_cover_image().isNull());

    // Opening it again: the face is this book's and the thumbnail stands,
    // so nothing is drawn and the picture comes from the stored thumbnail.
    lines = write(book, false);
    // Still 100 per cent, as the view has stayed on page 5.
    EXPECT_TRUE(has(lines,
                    "velmar-reader: the cover in the cache is already this book's, so nothing was rendered; "
                    "face.conf says 100 per cent"));
    EXPECT_TRUE(has(lines, "velmar-reader: Home's record for this book is " + home.string() +
                               " at 100 per cent, with the thumbnail it already had"));
    EXPECT_EQ(w().get_cover_image().size(), QSize(256, 339));
    EXPECT_TRUE(v.book_picture);
}

TEST_F(Faces, ABookWithoutACoverDropsTheLastBooksPicture) {
    const fs::path with = reader_test::books() / "small.epub", without = reader_test::books() / "small.fb2";
    open(with, 1);
    (void)write(with, false);
    // Without this cover on disk the check for its removal below would pass for nothing.
    ASSERT_TRUE(fs::exists(orvell_records::face::cover_path(state)));

    open(without, 1);
    const auto lines = write(without, false);
    EXPECT_FALSE(fs::exists(orvell_records::face::cover_path(state)))
        << "the sleeping face must not show the last book";
    // The face record changes to the new book even though there is no cover to go with it.
    EXPECT_EQ(orvell_records::face::Facts::parse(slurp(orvell_records::face::face_path(data))).digest,
              orvell_records::store::digest_of(without.string()));
    EXPECT_FALSE(fs::exists(orvell_records::store::thumb_file_for_in(state, without.string())));
    EXPECT_TRUE(has(lines, "velmar-reader: Home's record for this book is " +
                               orvell_records::store::home_file_for_in(data, without.string()).string() + " at " +
                               std::to_string(v.place.percent()) + " per cent, with no thumbnail"))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(v.book_picture);
    EXPECT_TRUE(w().get_cover_image().isNull());
}

TEST_F(Faces, ADocumentWritesNothing) {
    const fs::path book = reader_test::books() / "small.epub";
    open(book, 1);
    // The image and the flag are set beforehand so that the checks at the end prove the write
    // cleared them.
    w().set_cover_image(QImage(4, 4, QImage::Format_RGB888));
    v.book_picture = true;
    const auto lines = write(book, false, true);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: " + book.string() +
                                              " is a document, so no face, no Home record and no thumbnail were "
                                              "written for it; the sleeping face is still the last book's"});
    // The data folder is not even created; the state folder may exist, but only empty.
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(!fs::exists(state) || fs::is_empty(state));
    EXPECT_TRUE(w().get_cover_image().isNull());
    EXPECT_FALSE(v.book_picture);
}

TEST_F(Faces, AStoredThumbnailThatIsNoPictureIsSaidAndNotShown) {
    const fs::path book = reader_test::books() / "small.epub";
    open(book, 1);
    const fs::path thumb = orvell_records::store::thumb_file_for_in(state, book.string());
    fs::create_directories(thumb.parent_path());
    // A header giving width 0 and height 0, stored before the write so that a thumbnail file is
    // already there for this book.
    orvell_testing::spill(thumb, "P5\n0 0\n255\n");
    const auto lines = write(book, false);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with("velmar-reader: " + thumb.string() + " is not a picture this can read: ");
    })) << ::testing::PrintToString(lines);
    EXPECT_FALSE(v.book_picture);
    EXPECT_EQ(slurp(thumb), "P5\n0 0\n255\n") << "an unreadable thumbnail is not rendered over";
}

TEST_F(Faces, TheOffFaceFollowsTheFaceRecord) {
    const fs::path book = reader_test::books() / "small.epub";
    // The write comes first because the off face is made from data and state alone, without the
    // document or the view.
    open(book, 3);
    (void)write(book, false);
    const fs::path home_conf = world.dir.file("home.conf", "covers-full-screen=on\n");
    const auto lines =
        said([&] { app::prerender_off_face(data, state, "after the first frame", home_conf, world.dir / "pictures"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: face: after the first frame: ")) << lines[0];
    // The face fills the whole 1264 x 1680 screen, so its middle is at 632, 840.
    const auto face = picture(velmar_ui::face::off_path(state));
    ASSERT_EQ(face.width, 1264u);
    ASSERT_EQ(face.height, 1680u);
    // The full-screen cover's dark square lies in the face's middle.
    EXPECT_LT(at(face, 632, 840), 100);
    clean(state);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
