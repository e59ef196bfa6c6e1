// Searching a book in slices: a stand-in engine for the counts and the
// faults, and the real engine on the small test book.
#include "reading/search_flow.h"

#include <gtest/gtest.h>

#include <memory>

#include "crengine/engine.h"
#include "engine_world.h"
#include "chaptered_book.h"
#include "orvell_testing/log.h"
#include "reading/page_publish.h"

namespace {

namespace app = velmar_reader::app;
using orvell_testing::said;
using velmar_reader::view::View;

using Part = crengine::document::Document::FindPart;

// A book whose query is found at positions "/p1" ... "/pN", one page each.
// Each match takes `slow` parts more than the one that finds it: the engine's
// time runs out `slow` times on the way to it, each time naming the next
// chapter to go on at. Every part asked for is noted in `asked` (the from
// position, the chapter to go on at).
struct StandIn {
    int matches = 0, slow = 0;
    std::vector<std::pair<std::optional<std::string>, std::optional<std::uint32_t>>> asked;
};
app::Finder book_of(int matches, std::shared_ptr<StandIn> seen = std::make_shared<StandIn>()) {
    seen->matches = matches;
    app::Finder f;
    f.next = [seen](std::string_view, const std::optional<std::string>& from, std::optional<std::uint32_t> at,
                    std::uint32_t) -> crengine::error::Result<Part> {
        seen->asked.emplace_back(from, at);
        const int after = from ? std::stoi(from->substr(2)) : 0;
        // Chapters 0, 1, ... lead to each match: `slow` of them, then the
        // match itself.
        const std::uint32_t looked = at ? *at + 1 : 0;
        if (looked < static_cast<std::uint32_t>(seen->slow)) return Part{{}, looked};
        if (after >= seen->matches) return Part{};
        return Part{crengine::document::Position("/p" + std::to_string(after + 1)), {}};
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
    v.search_goes_on_at = 7;
    v.matches_placed = 1;
    EXPECT_EQ(said([&] { EXPECT_TRUE(app::start_search(v)); }),
              std::vector<std::string>{"velmar-reader: searching this book for \"whale\""});
    EXPECT_EQ(v.search_query, "whale");
    EXPECT_TRUE(v.matches.empty());
    EXPECT_TRUE(v.searching);
    EXPECT_FALSE(v.searched);
    EXPECT_EQ(v.match_page, 0u);
    EXPECT_FALSE(v.search_goes_on_at);
    EXPECT_EQ(v.matches_placed, 0u);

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

// Runs the search's slices to its end (at most `most`), each settled: the
// lines logged, and how many slices it took.
std::pair<std::vector<std::string>, int> run_to_the_end(
    const app::Finder& f, View& v, int most = 10000,
    const std::vector<velmar_reader::chapter::Entry>& chapters = kChapters) {
    std::vector<std::string> lines;
    int slices = 0;
    while (v.searching && slices < most) {
        for (auto& line : said([&] { app::settle_search(v, app::search_slice_with(f, v, chapters)); }))
            lines.push_back(std::move(line));
        ++slices;
    }
    return {lines, slices};
}

// The engine's time runs out between matches, and for a word the book lacks
// over the whole book: each slice ends where the engine stopped, the next
// goes on from there with the same place to search after, and only the last
// one says how many were found.
TEST(SearchSlice, TheEngineGoesOnWhereItsTimeRanOut) {
    using Asked = std::pair<std::optional<std::string>, std::optional<std::uint32_t>>;
    auto seen = std::make_shared<StandIn>();
    seen->slow = 3;
    const app::Finder f = book_of(2, seen);
    View v = searching("whale");
    ASSERT_TRUE(app::start_search(v));
    const auto [lines, slices] = run_to_the_end(f, v);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: \"whale\": 2 match(es)"});
    // Three slices on the way to each match and to the end; a match and the
    // first part of the way to the next share a slice.
    EXPECT_EQ(slices, 10);
    const std::vector<Asked> asked = {{{}, {}},   {{}, 0},    {{}, 1},     {{}, 2},    {"/p1", {}}, {"/p1", 0},
                                      {"/p1", 1}, {"/p1", 2}, {"/p2", {}}, {"/p2", 0}, {"/p2", 1},  {"/p2", 2}};
    EXPECT_EQ(seen->asked, asked);
    ASSERT_EQ(v.matches.size(), 2u);
    EXPECT_EQ(v.matches[1].position, "/p2");
    EXPECT_FALSE(v.search_goes_on_at);

    // A word the book lacks, looked for over forty slices: the search runs
    // until the last, which alone says so, and is remembered then.
    auto lacking = std::make_shared<StandIn>();
    lacking->slow = 40;
    View m = searching("kraken");
    ASSERT_TRUE(app::start_search(m));
    const auto [said_lacking, slices_lacking] = run_to_the_end(book_of(0, lacking), m, 40);
    EXPECT_TRUE(said_lacking.empty());
    EXPECT_EQ(slices_lacking, 40);
    EXPECT_TRUE(m.searching);
    EXPECT_EQ(m.search_goes_on_at, std::optional<std::uint32_t>(39));
    EXPECT_EQ(run_to_the_end(book_of(0, lacking), m).first,
              std::vector<std::string>{"velmar-reader: \"kraken\": 0 match(es)"});
    EXPECT_TRUE(m.searched);
    EXPECT_EQ(m.recent_searches, std::vector<std::string>{"kraken"});
}

// A word found everywhere: the search stops at the most it lists, says so,
// keeps them and is not remembered.
TEST(SearchSlice, AtMostTheMostMatchesAreListed) {
    View v = searching("e");
    ASSERT_TRUE(app::start_search(v));
    const auto [lines, slices] = run_to_the_end(book_of(static_cast<int>(app::kMostMatches) + 5), v);
    const std::string most = std::to_string(app::kMostMatches);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: the search stopped: \"e\" has more than " + most +
                                              " matches in this book; the first " + most + " are listed"});
    EXPECT_EQ(v.matches.size(), app::kMostMatches);
    EXPECT_TRUE(v.searched);
    EXPECT_TRUE(v.recent_searches.empty());
}

// Before the book's pages and contents are known a match is listed without
// its chapter, and the engine is not asked for its page (which would count
// the book at once); once they are known, the matches get their chapters in
// order, those found since included, and after the search's end too.
TEST(SearchSlice, MatchesFoundBeforeTheChaptersAreKnownGetThemInOrder) {
    app::Finder f = book_of(40);
    auto pages_asked = std::make_shared<int>(0);
    f.page_of = [pages_asked, inner = f.page_of](const std::string& p) {
        ++*pages_asked;
        return inner(p);
    };
    View v = searching("whale");
    ASSERT_TRUE(app::start_search(v));
    const app::SlicePace unknown{app::kSearchSliceMs, false};
    (void)said([&] { EXPECT_TRUE(app::search_turn_with(f, v, kChapters, unknown)); });
    ASSERT_EQ(v.matches.size(), 24u);
    EXPECT_EQ(*pages_asked, 0);
    EXPECT_EQ(v.matches_placed, 0u);
    EXPECT_TRUE(app::matches_unplaced(v));
    for (const auto& m : v.matches) EXPECT_EQ(m.chapter, "");
    EXPECT_NE(v.matches[0].excerpt, "");

    // The rest found while still unknown: the search ends, the chapters
    // still to come.
    (void)said([&] { EXPECT_TRUE(app::search_turn_with(f, v, kChapters, unknown)); });
    EXPECT_FALSE(v.searching);
    EXPECT_EQ(v.matches.size(), 40u);
    EXPECT_EQ(*pages_asked, 0);
    EXPECT_FALSE(app::search_turn_with(f, v, kChapters, unknown)) << "nothing to do until the chapters are known";

    // Known: a turn with no time to spare places one at least, and the
    // next ones the rest.
    EXPECT_TRUE(app::search_turn_with(f, v, kChapters, {0, true}));
    EXPECT_GE(v.matches_placed, 1u);
    while (app::matches_unplaced(v)) ASSERT_TRUE(app::search_turn_with(f, v, kChapters, {0, true}));
    EXPECT_FALSE(app::search_turn_with(f, v, kChapters, {app::kSearchSliceMs, true}));
    EXPECT_EQ(v.matches[0].chapter, "Opening");
    EXPECT_EQ(v.matches[28].chapter, "Opening");
    EXPECT_EQ(v.matches[29].chapter, "Middle");
    EXPECT_EQ(v.matches[39].chapter, "Middle");

    // A search begun unknown and going on known: the matches before are
    // placed before those after are listed, placed.
    View w = searching("whale");
    ASSERT_TRUE(app::start_search(w));
    (void)said([&] { (void)app::search_turn_with(f, w, kChapters, unknown); });
    (void)said([&] { (void)app::search_turn_with(f, w, kChapters, {app::kSearchSliceMs, true}); });
    EXPECT_EQ(w.matches.size(), 40u);
    EXPECT_EQ(w.matches_placed, 40u);
    EXPECT_EQ(w.matches[29].chapter, "Middle");
}

TEST(SearchSlice, FaultsStopTheSearchAndKeepWhatWasFound) {
    // An engine that answers the same place again.
    app::Finder stuck = book_of(5);
    stuck.next = [](std::string_view, const std::optional<std::string>&, std::optional<std::uint32_t>,
                    std::uint32_t) -> crengine::error::Result<Part> {
        return Part{crengine::document::Position("/here"), {}};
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
    refusing.next = [inner = book_of(5).next](std::string_view q, const std::optional<std::string>& from,
                                              std::optional<std::uint32_t> at,
                                              std::uint32_t budget) -> crengine::error::Result<Part> {
        if (from == "/p2")
            return std::unexpected(
                crengine::error::Error::here("cre_find_step", crengine::error::Kind::Internal, "gone"));
        return inner(q, from, at, budget);
    };
    View r = searching("whale");
    ASSERT_TRUE(app::start_search(r));
    const auto refused = app::search_slice_with(refusing, r, kChapters);
    ASSERT_TRUE(std::holds_alternative<app::Stopped>(refused));
    EXPECT_TRUE(
        std::get<app::Stopped>(refused).message.starts_with("the engine refused the search: cre_find_step: gone"));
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

constexpr int kChaptered = 40;

// Every match of the word by the engine's whole search, one call each.
std::vector<std::string> whole_search(const crengine::document::Document& doc, std::string_view word) {
    std::vector<std::string> out;
    std::optional<crengine::document::Position> from;
    for (;;) {
        auto found = doc.find(word, from, true);
        if (!found || !*found || out.size() > 1000) return out;
        out.push_back((*found)->as_str());
        from = *found;
    }
}

std::vector<std::string> positions(const View& v) {
    std::vector<std::string> out;
    for (const auto& m : v.matches) out.push_back(m.position);
    return out;
}

// A search in slices with no time (a paragraph each, the engine stopping
// inside its chapters) lists what the engine's whole search finds, each
// match under its own chapter; a word the book lacks is looked for in more
// slices than the book has chapters, to the book's end.
TEST(SearchSlice, InStepsTheRealEngineListsWhatItsWholeSearchFinds) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    reader_test::EngineWorld world;
    const auto book = reader_test::chaptered_book(world.dir.path, kChaptered);
    if (book.empty()) GTEST_SKIP() << "python3 makes the book";
    auto engine = crengine::engine::Engine::create(world.fonts(), world.data());
    ASSERT_TRUE(engine) << engine.error().text();
    ASSERT_TRUE(engine->set_page_size(1264, 1680));
    auto doc = engine->open(book);
    ASSERT_TRUE(doc) << doc.error().text();
    const auto chapters = app::chapters_of(*doc);
    ASSERT_EQ(chapters.size(), std::size_t(kChaptered));
    const auto whole = whole_search(*doc, "lantern");
    ASSERT_EQ(whole.size(), std::size_t(kChaptered));

    View v = searching("lantern");
    v.place.pages = doc->page_count().value();
    ASSERT_TRUE(app::start_search(v));
    const app::SlicePace no_time{0, true};
    int slices = 0;
    (void)said([&] {
        while (v.searching && slices < 100000) {
            app::settle_search(v, app::search_slice(*doc, v, chapters, no_time));
            ++slices;
        }
    });
    EXPECT_EQ(positions(v), whole);
    EXPECT_GE(slices, kChaptered);
    for (int c = 0; c < kChaptered && c < int(v.matches.size()); ++c) {
        EXPECT_EQ(v.matches[c].chapter, "Chapter " + std::to_string(c + 1));
        EXPECT_NE(v.matches[c].excerpt.find("lantern in chapter " + std::to_string(c + 1)), std::string::npos)
            << v.matches[c].excerpt;
    }

    View lacking = searching("kraken");
    ASSERT_TRUE(app::start_search(lacking));
    slices = 0;
    std::vector<std::string> lines;
    while (lacking.searching && slices < 100000) {
        lines = said([&] { app::settle_search(lacking, app::search_slice(*doc, lacking, chapters, no_time)); });
        ++slices;
    }
    EXPECT_FALSE(lacking.searching);
    EXPECT_GT(slices, kChaptered);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: \"kraken\": 0 match(es)"});
}

// A book opened at its first page and not yet counted is searched as it is:
// the search does not count it, lists the matches of the whole search
// without their chapters, and once the book is counted and its contents
// known they get the chapters a search of the counted book gives them.
TEST(SearchSlice, ABookBeingCountedIsSearchedWithoutCountingIt) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    reader_test::EngineWorld world;
    const auto book = reader_test::chaptered_book(world.dir.path, kChaptered);
    if (book.empty()) GTEST_SKIP() << "python3 makes the book";
    auto engine = crengine::engine::Engine::create(world.fonts(), world.data());
    ASSERT_TRUE(engine) << engine.error().text();
    ASSERT_TRUE(engine->set_page_size(1264, 1680));
    std::vector<std::string> whole, titles;
    {
        auto doc = engine->open(book);
        ASSERT_TRUE(doc) << doc.error().text();
        whole = whole_search(*doc, "lantern");
        View v = searching("lantern");
        v.place.pages = doc->page_count().value();
        ASSERT_TRUE(app::start_search(v));
        const auto chapters = app::chapters_of(*doc);
        (void)run_to_the_end(app::finder_of(*doc), v, 10000, chapters);
        for (const auto& m : v.matches) titles.push_back(m.chapter);
    }
    auto doc = engine->open_first(book);
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_FALSE(doc->laid_out().value().whole);
    View v = searching("lantern");
    ASSERT_TRUE(app::start_search(v));
    const app::SlicePace counting{app::kSearchSliceMs / 4, false};
    (void)said([&] {
        for (int slices = 0; v.searching && slices < 1000; ++slices)
            app::settle_search(v, app::search_slice(*doc, v, {}, counting));
    });
    EXPECT_FALSE(doc->laid_out().value().whole) << "the search counted the book";
    EXPECT_EQ(positions(v), whole);
    EXPECT_EQ(v.matches_placed, 0u);

    while (!doc->count_step(40).value()) {
    }
    const auto chapters = app::chapters_of(*doc);
    v.place.pages = doc->page_count().value();
    for (int turns = 0; app::matches_unplaced(v) && turns < 1000; ++turns)
        (void)app::search_turn(*doc, v, chapters, {app::kSearchSliceMs, true});
    std::vector<std::string> placed;
    for (const auto& m : v.matches) placed.push_back(m.chapter);
    EXPECT_EQ(placed, titles);
    EXPECT_EQ(placed.front(), "Chapter 1");
}

}  // namespace
