// Searching a book in slices: a stand-in engine for the counts and the
// faults, and the real engine on the small test book.
#include "reading/search_flow.h"

#include <gtest/gtest.h>

#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/log.h"
#include "reading/page_publish.h"

namespace {

namespace app = velmar_reader::app;
using orvell_testing::said;
using velmar_reader::view::View;

// A book whose query is found at positions "/p1" ... "/pN", one page each.
app::Finder book_of(int matches) {
    app::Finder f;
    f.next = [matches](std::string_view,
                       const std::optional<std::string>& from) -> crengine::error::Result<std::optional<std::string>> {
        const int at = from ? std::stoi(from->substr(2)) : 0;
        if (at >= matches) return std::optional<std::string>();
        return std::optional<std::string>("/p" + std::to_string(at + 1));
    };
    f.page_of = [](const std::string& p) { return static_cast<std::uint32_t>(std::stoi(p.substr(2))); };
    f.text_at = [](const std::string&) { return std::string("the whale swam on"); };
    return f;
}

View searching(std::string query) {
    View v(1264, 1680);
    v.search_query = std::move(query);
    v.place.pages = 100;
    return v;
}

const std::vector<velmar_reader::chapter::Entry> kChapters = {{"Opening", 1}, {"Middle", 30}};

TEST(SearchStart, TrimsTheQueryAndDropsEarlierResults) {
    View v = searching("  whale \n");
    v.matches = {{"/old", "", ""}};
    v.match_page = 2;
    v.searched = true;
    EXPECT_EQ(said([&] { EXPECT_TRUE(app::start_search(v)); }),
              std::vector<std::string>{"velmar-reader: searching this book for \"whale\""});
    EXPECT_EQ(v.search_query, "whale");
    EXPECT_TRUE(v.matches.empty());
    EXPECT_TRUE(v.searching);
    EXPECT_FALSE(v.searched);
    EXPECT_EQ(v.match_page, 0u);

    // A query of white space starts nothing and keeps what was found.
    View spaces = searching(" \t\u3000");
    spaces.matches = {{"/old", "", ""}};
    spaces.searched = true;
    EXPECT_TRUE(said([&] { EXPECT_FALSE(app::start_search(spaces)); }).empty());
    EXPECT_EQ(spaces.matches.size(), 1u);
    EXPECT_TRUE(spaces.searched);
}

TEST(SearchSlice, FiftyMatchesFillInThreePasses) {
    View v = searching("whale");
    ASSERT_TRUE(app::start_search(v));
    const app::Finder f = book_of(50);
    std::vector<std::size_t> counts;
    std::vector<std::string> lines;
    for (int pass = 0; pass < 5 && v.searching; ++pass) {
        lines = said([&] {
            const auto outcome = app::search_slice_with(f, v, kChapters);
            app::settle_search(v, outcome);
        });
        counts.push_back(v.matches.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{24, 48, 50}));
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: \"whale\": 50 match(es)"});
    EXPECT_FALSE(v.searching);
    EXPECT_TRUE(v.searched);
    EXPECT_EQ(v.recent_searches, std::vector<std::string>{"whale"});
    // Each match carries its chapter and an excerpt around the query.
    EXPECT_EQ(v.matches[0], (velmar_reader::sheets::Match{"/p1", "Opening", "the whale swam on"}));
    EXPECT_EQ(v.matches[29].chapter, "Middle");
    EXPECT_EQ(v.matches[49].position, "/p50");
}

TEST(SearchSlice, ANoMatchSearchIsRememberedAndAPickedOneComesToTheFront) {
    View v = searching("kraken");
    v.recent_searches = {"whale", "ship"};
    ASSERT_TRUE(app::start_search(v));
    auto lines = said([&] { app::settle_search(v, app::search_slice_with(book_of(0), v, kChapters)); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: \"kraken\": 0 match(es)"});
    EXPECT_EQ(v.recent_searches, (std::vector<std::string>{"kraken", "whale", "ship"}));

    // Picking a remembered search runs it and, once finished, puts it first.
    EXPECT_FALSE(app::pick_recent(v, 3));
    EXPECT_FALSE(app::pick_recent(v, -1));
    (void)said([&] { EXPECT_TRUE(app::pick_recent(v, 2)); });
    EXPECT_EQ(v.search_query, "ship");
    (void)said([&] { app::settle_search(v, app::search_slice_with(book_of(1), v, kChapters)); });
    EXPECT_EQ(v.recent_searches, (std::vector<std::string>{"ship", "kraken", "whale"}));
}

TEST(SearchSlice, FaultsStopTheSearchAndKeepWhatWasFound) {
    // An engine that answers the same place again.
    app::Finder stuck = book_of(5);
    stuck.next = [](std::string_view,
                    const std::optional<std::string>&) -> crengine::error::Result<std::optional<std::string>> {
        return std::optional<std::string>("/here");
    };
    stuck.page_of = [](const std::string&) { return 1u; };
    View v = searching("whale");
    ASSERT_TRUE(app::start_search(v));
    const auto outcome = app::search_slice_with(stuck, v, kChapters);
    ASSERT_TRUE(std::holds_alternative<app::Stopped>(outcome));
    EXPECT_EQ(std::get<app::Stopped>(outcome).message, "the engine gave the same place twice for \"whale\", at /here");
    EXPECT_EQ(v.matches.size(), 1u);
    EXPECT_EQ(said([&] { app::settle_search(v, outcome); }),
              std::vector<std::string>{
                  "velmar-reader: the search stopped: the engine gave the same place twice for \"whale\", at /here"});
    EXPECT_FALSE(v.searching);
    EXPECT_TRUE(v.searched);
    EXPECT_TRUE(v.recent_searches.empty()) << "a stopped search is not remembered";

    // An engine that refuses after two matches.
    app::Finder refusing = book_of(5);
    refusing.next = [inner = book_of(5).next](
                        std::string_view q,
                        const std::optional<std::string>& from) -> crengine::error::Result<std::optional<std::string>> {
        if (from == "/p2")
            return std::unexpected(crengine::error::Error::here("cre_find", crengine::error::Kind::Internal, "gone"));
        return inner(q, from);
    };
    View r = searching("whale");
    ASSERT_TRUE(app::start_search(r));
    const auto refused = app::search_slice_with(refusing, r, kChapters);
    ASSERT_TRUE(std::holds_alternative<app::Stopped>(refused));
    EXPECT_TRUE(std::get<app::Stopped>(refused).message.starts_with("the engine refused the search: cre_find: gone"));
    EXPECT_EQ(r.matches.size(), 2u);

    // A place whose page and text the engine cannot give is still a match.
    app::Finder vague = book_of(1);
    vague.page_of = [](const std::string&) { return 0u; };
    vague.text_at = [](const std::string&) { return std::string(); };
    View g = searching("whale");
    ASSERT_TRUE(app::start_search(g));
    EXPECT_TRUE(std::holds_alternative<app::Finished>(app::search_slice_with(vague, g, kChapters)));
    EXPECT_EQ(g.matches, (std::vector<velmar_reader::sheets::Match>{{"/p1", "", ""}}));
}

TEST(SearchSheet, EditingAndPickingResults) {
    View v = searching("whale");
    ASSERT_TRUE(app::start_search(v));
    (void)app::search_slice_with(book_of(30), v, kChapters);
    // While the search runs, or with another sheet up, editing changes nothing.
    v.sheet = 3;
    app::edit_search(v);
    EXPECT_EQ(v.matches.size(), 24u);
    v.searching = false;
    v.searched = true;
    v.sheet = 1;
    app::edit_search(v);
    EXPECT_TRUE(v.searched);

    const std::uint32_t per_page = v.geom().search_capacity();
    ASSERT_GE(per_page, 2u);
    v.match_page = 1;
    std::optional<velmar_reader::sheets::Match> picked;
    EXPECT_EQ(said([&] { picked = app::result_at(v, 0); }),
              std::vector<std::string>{"velmar-reader: a result in \"" + v.matches[per_page].chapter + "\""});
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->position, "/p" + std::to_string(per_page + 1));
    EXPECT_FALSE(app::result_at(v, 24));
    EXPECT_FALSE(app::result_at(v, -1));

    v.sheet = 3;
    app::edit_search(v);
    EXPECT_FALSE(v.searched);
    EXPECT_TRUE(v.matches.empty());
}

TEST(SearchSlice, TheRealEngineFindsTheSmallBooksText) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    reader_test::EngineWorld world;
    auto engine = crengine::engine::Engine::create(world.fonts(), world.data());
    ASSERT_TRUE(engine) << engine.error().text();
    ASSERT_TRUE(engine->set_page_size(1264, 1680));
    {
        auto doc = engine->open((reader_test::books() / "small.epub").string());
        ASSERT_TRUE(doc) << doc.error().text();
        View v = searching("TEXT");
        v.place.pages = doc->page_count().value();
        const auto chapters = app::chapters_of(*doc);
        ASSERT_TRUE(app::start_search(v));
        app::SliceOutcome outcome;
        (void)said([&] { outcome = app::search_slice(*doc, v, chapters); });
        ASSERT_TRUE(std::holds_alternative<app::Finished>(outcome));
        ASSERT_EQ(v.matches.size(), 2u);
        EXPECT_EQ(v.matches[0].chapter, "One");
        EXPECT_NE(v.matches[0].excerpt.find("some text to read"), std::string::npos) << v.matches[0].excerpt;
        EXPECT_EQ(v.matches[1].chapter, "Three");
        EXPECT_NE(v.matches[1].excerpt.find("chapter text"), std::string::npos) << v.matches[1].excerpt;
        // Each match is a place the engine can go to.
        ASSERT_TRUE(doc->go_to_position(crengine::document::Position(v.matches[1].position)));
        EXPECT_EQ(doc->current_page().value(), doc->page_count().value());
    }
}

}  // namespace
