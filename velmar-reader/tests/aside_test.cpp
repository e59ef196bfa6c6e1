// The second layout and the stored place, on a real book.
#include "book/aside.h"

#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/env.h"
#include "orvell_testing/log.h"

namespace {

using orvell_testing::said;
using orvell_testing::ScopedEnv;
using reader_test::EngineWorld;

// One opened book with its own data directory. Members are built in declaration order, so
// VELMAR_DATA_DIR points into the world's directory before the constructor body creates the
// engine; moving data below the body's work would let places be stored elsewhere.
struct Book {
    EngineWorld world;
    ScopedEnv data{"VELMAR_DATA_DIR", (world.dir / "readerdata").string()};
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    std::string path = (reader_test::books() / "small.epub").string();
    Book() {
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        // An ASSERT_ macro does not compile in a constructor, so a refused page size is only
        // recorded here and the open still runs.
        EXPECT_TRUE(engine->set_page_size(1264, 1680));
        doc.emplace(engine->open(path).value());
    }
    ~Book() {
        // The document came from the engine and goes first; both end while the environment
        // variable and the world's directory still exist.
        doc.reset();
        engine.reset();
    }
};

TEST(StoredPlace, RememberThenRestore) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Book b;
    EXPECT_FALSE(velmar_reader::book::restore(*b.doc, b.path)) << "nothing stored yet";
    ASSERT_TRUE(b.doc->go_to_page(3));
    velmar_reader::book::remember(*b.doc, b.path, std::nullopt);
    // Leaving page 3 makes the restore prove itself: without this move the page check would pass
    // even if nothing had been restored.
    ASSERT_TRUE(b.doc->go_to_page(1));
    EXPECT_TRUE(velmar_reader::book::restore(*b.doc, b.path));
    EXPECT_EQ(b.doc->current_page().value(), 3u);

    // Replaces the stored place of the same path with one that points at a fragment this small
    // book does not have.
    orvell_records::store::save(b.path, "/body/DocFragment[99]/nowhere", false, std::nullopt);
    // Starts as true so that the false below can only come from restore.
    bool back = true;
    auto lines = said([&] { back = velmar_reader::book::restore(*b.doc, b.path); });
    EXPECT_FALSE(back);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("velmar-reader: the saved position no longer resolves in " + b.path + ": ", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with(". Opening at the beginning."));
}

TEST(SecondLayout, OpenLayOutAgainAndSwap) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    Book b;
    orvell_records::typography::Resolved t;
    t.face_name = "Noto Serif";
    // Laying out again needs an aside already opened on the document; before that it answers with
    // an error.
    auto none = velmar_reader::book::lay_out_aside(*b.doc, t, std::nullopt, true, true, 1680, 1264);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "there is no second layout of this book to lay out");

    auto pages = velmar_reader::book::open_aside(*b.doc, b.path, t, std::nullopt, true, true, 1680, 1264);
    ASSERT_TRUE(pages) << pages.error().text();
    EXPECT_GE(*pages, 1u);
    auto again = velmar_reader::book::lay_out_aside(*b.doc, t, 40u, true, true, 1264, 1680);
    ASSERT_TRUE(again) << again.error().text();
    // The aside from the first open is still held, so a second open is refused. Only the start of
    // the message is compared, as the engine's own reason follows it.
    auto twice = velmar_reader::book::open_aside(*b.doc, b.path, t, std::nullopt, true, true, 1680, 1264);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text().rfind("the engine would not open a second layout of " + b.path + ": ", 0), 0u)
        << twice.error().text();
    b.doc->close_aside();
}

}  // namespace
