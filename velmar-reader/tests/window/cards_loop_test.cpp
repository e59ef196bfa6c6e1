// The encyclopedia card, the annotations sheet's menus and export, and the
// reading data's start-up lines, through the reading mode's own loop: one
// reader started by the reading mode in this process on a reMarkable 2
// testbed under the test display owner, driven a turn at a time. The
// encyclopedia's network helper is a local stand-in script.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "window/in_process_reader.h"
#include "reading/acts_wiki.h"
#include "reading/loop.h"
#include "reading/park.h"
#include "reading/reading.h"
#include "reading/start_data.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
namespace wp = velmar_reader::wikipedia;
using namespace std::chrono_literals;
using orvell_platform_linux::input::Event;
using reader_test::EngineWorld;
using velmar_reader::app::Act;

struct Reader : reader_test::InProcessReader {
    Reader()
        : InProcessReader([](InProcessReader& p, Env& env) {
              env["VELMAR_READER_DICT"] = (p.w.dir / "dict").string();
              env["VELMAR_READER_DICTS"] = (p.w.dir / "card-dict").string();
          }) {}

    void turn(std::vector<Act> acts = {}) {
        for (auto& a : acts) (*r.queue)->push(std::move(a));
        (void)velmar_reader::app::one_turn(r, false);
    }

    // A finger held 800 ms on a word: the loop selects it.
    bool select_a_word() {
        while (r.view->place.page < 2) velmar_reader::app::turn_page(r, false);  // a page of text
        for (std::uint32_t y = 200; y < r.height; y += 8)
            for (std::uint32_t x = 0; x < r.width; x += 8)
                if (auto at = r.book->doc->word_at(x, y); at && *at) {
                    r.press.touched(true, x + 4, y + 4, std::chrono::steady_clock::now() - 900ms);
                    turn();
                    return r.view->selection.has_value();
                }
        return false;
    }

    // The encyclopedia's helper: a script that answers each address.
    void helper(const std::string& script) {
        const fs::path program = w.dir / "velmar-opds";
        std::ofstream(program) << "#!/bin/sh\necho \"$2\" >> " << (w.dir / "asked").string() << "\n" << script;
        fs::permissions(program, fs::perms::owner_all);
        r.wiki.fetch = std::make_unique<wp::Fetch>(w.dir / "wikicache", "https://wiki.test/");
        r.wiki.fetch->helper = {program.string(), {}};
    }

    // A finger from one logical point to another, through the loop's input.
    void swipe(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        r.inhibit.until.reset();
        const auto a = raw_at(x0, y0), b = raw_at(x1, y1);
        (void)velmar_reader::app::handle_event(r, Event::touch_down(a.first, a.second));
        (void)velmar_reader::app::handle_event(r, Event::touch_move(b.first, b.second));
        (void)velmar_reader::app::handle_event(r, Event::touch_up(b.first, b.second));
    }

    // Turns until the fetch is done.
    void until_fetched() {
        ASSERT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return !velmar_reader::app::wiki_fetching(r); },
            [&] {
                turn();
                std::this_thread::sleep_for(10ms);
            }))
            << "the fetch never ended";
    }
};

class CardsInTheLoop : public reader_test::EachTestsReader<Reader> {};

#define REQUIRE_READER(world)                                                              \
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";               \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed"; \
    ASSERT_TRUE((world).ok) << "the reading mode did not start in this process"

std::string words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Lutetia was the city of the Parisii on the island in the river. ";
    return s;
}

// The popup's encyclopedia look-up opens the card while the helper runs,
// its answer completes it on a later turn, the card pages by its own step
// and by the page keys, reads on into the whole article, and closes.
TEST_F(CardsInTheLoop, TheEncyclopediaCardFetchesPagesReadsOnAndCloses) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    p.helper(
        "case \"$2\" in\n"
        "  */html) printf '<html><body><p>" +
        words(60) +
        "</p></body></html>' > \"$3\" ;;\n"
        "  *) sleep 0.2; printf '{\"title\":\"Paris\",\"extract\":\"" +
        words(40) +
        "\"}' > \"$3\" ;;\n"
        "esac\n");
    ASSERT_TRUE(p.select_a_word());
    p.turn({{Act::PopupPicked{2}}});  // Search
    ASSERT_EQ(r.view->popup, 6);
    const std::size_t shown = p.owner->updates().size();
    p.turn({{Act::PopupPicked{2}}});  // Search Wikipedia
    ASSERT_TRUE(r.wiki.page.has_value());
    EXPECT_FALSE(r.wiki.page->loaded);
    EXPECT_TRUE(velmar_reader::app::wiki_fetching(r)) << "the helper answered before it was asked";
    EXPECT_TRUE(r.window->get_wiki_open());
    EXPECT_GT(p.owner->updates().size(), shown) << "the loading card did not reach the panel";

    // While the fetch runs the loop is not quiet and waits 100 ms at most.
    velmar_reader::app::WaitFacts f;
    f.fetching = velmar_reader::app::wiki_fetching(r);
    EXPECT_EQ(velmar_reader::app::plan_wait(f).ms, 100);

    const auto loading = p.owner->grey();
    p.until_fetched();
    ASSERT_TRUE(r.wiki.page->loaded);
    EXPECT_EQ(r.wiki.page->title, "Paris");
    EXPECT_EQ(r.window->get_wiki_title().toStdString(), "Paris");
    EXPECT_NE(p.owner->grey(), loading) << "the answer did not reach the panel";
    ASSERT_GT(r.wiki.page->page_count(), 1u);

    // The card's step, then the page keys: the card moves, not the book.
    const auto book_page = r.view->place.page;
    p.turn({{Act::WikiStepped{1}}});
    EXPECT_EQ(r.wiki.page->page, 1u);
    EXPECT_EQ(r.window->get_wiki_page(), 1);
    (void)velmar_reader::app::handle_event(r, Event::page_back(false));
    EXPECT_EQ(r.wiki.page->page, 0u);
    (void)velmar_reader::app::handle_event(r, Event::page_back(false));
    EXPECT_EQ(r.wiki.page->page, 0u) << "the card stepped before its first page";
    EXPECT_EQ(r.view->place.page, book_page);
    // An upward swipe over the card's text steps it; one along its foot,
    // where its step control is, does not.
    const std::uint32_t mid = r.width / 2, foot = r.height - 31 - 60;
    p.swipe(mid, r.height - 300, mid, r.height - 700);
    EXPECT_EQ(r.wiki.page->page, 1u);
    p.swipe(mid, foot, mid - 20, foot - 150);
    EXPECT_EQ(r.wiki.page->page, 1u);
    p.swipe(mid, r.height - 700, mid, r.height - 300);
    EXPECT_EQ(r.wiki.page->page, 0u);
    EXPECT_EQ(r.view->place.page, book_page);

    // Read on: the whole article of the answer's title.
    p.turn({{Act::WikiMore{}}});
    p.until_fetched();
    ASSERT_TRUE(r.wiki.page->loaded);
    EXPECT_TRUE(r.wiki.page->whole);
    EXPECT_TRUE(r.window->get_wiki_article());
    const std::string asked = orvell_testing::slurp(p.w.dir / "asked");
    EXPECT_NE(asked.find("https://wiki.test/w/rest.php/v1/page/Paris/html"), std::string::npos) << asked;

    // Closed while a fetch runs: the helper is stopped, the card is gone.
    p.helper("sleep 30\n");
    p.turn({{Act::PopupDismissed{}}});
    velmar_reader::app::look_up_wikipedia(r, "Lutetia");
    ASSERT_TRUE(velmar_reader::app::wiki_fetching(r));
    p.turn({{Act::WikiClosed{}}});
    EXPECT_FALSE(r.wiki.page.has_value());
    EXPECT_FALSE(velmar_reader::app::wiki_fetching(r));
    EXPECT_FALSE(r.window->get_wiki_open());
    // With the card gone the page keys turn the book again.
    (void)velmar_reader::app::handle_event(r, Event::page_forward(false));
    EXPECT_EQ(r.view->place.page, book_page + 1);
}

// A park puts the look-up away before the hand-over: the helper is stopped
// with its group (not left to finish behind the launcher) and the card is
// gone, so the wake shows the page.
TEST_F(CardsInTheLoop, AParkGivesUpTheEncyclopediaLookUp) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    const fs::path pid_file = p.w.dir / "helper.pid";
    std::error_code ec;
    fs::remove(pid_file, ec);
    p.helper("echo $$ > " + pid_file.string() + ".new && mv " + pid_file.string() + ".new " + pid_file.string() +
             "\nsleep 30\n");
    velmar_reader::app::look_up_wikipedia(r, "Lutetia");
    p.turn();
    ASSERT_TRUE(velmar_reader::app::wiki_fetching(r));
    ASSERT_TRUE(r.window->get_wiki_open());
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] { return fs::exists(pid_file); }));
    pid_t helper = 0;
    std::ifstream(pid_file) >> helper;
    ASSERT_GT(helper, 0);

    EXPECT_TRUE(velmar_reader::app::clear_for_park(r)) << "the card over the page went unnoticed";
    EXPECT_FALSE(r.wiki.page.has_value());
    EXPECT_FALSE(velmar_reader::app::wiki_fetching(r));
    EXPECT_NE(::kill(helper, 0), 0) << "the helper outlived the park";
    p.turn();
    EXPECT_FALSE(r.window->get_wiki_open());
    // Nothing over the page: nothing to report.
    EXPECT_FALSE(velmar_reader::app::clear_for_park(r));
}

// A park puts a scrub's preview card away with its held end button: the
// wake shows the page, not the card over it.
TEST_F(CardsInTheLoop, AParkPutsThePreviewCardAway) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    p.turn({{Act::SliderEnd{true, -1, velmar_reader::app::Instant::now()}}});
    ASSERT_TRUE(r.view->picture_card.has_value()) << "the end button showed no card";
    ASSERT_TRUE(r.scrub_due.has_value());
    EXPECT_TRUE(velmar_reader::app::clear_for_park(r));
    EXPECT_FALSE(r.view->slider_page.has_value());
    EXPECT_FALSE(r.view->picture_card.has_value());
    EXPECT_FALSE(r.scrub_due.has_value());
    // What the wake draws, since the frame held the card.
    velmar_reader::app::show_page(r, true);
    EXPECT_FALSE(r.window->get_card_tabs_shown());
}

// Back over the preview card puts the card away and stays on the page the
// scrub began from; it does not leave the book.
TEST_F(CardsInTheLoop, BackOverThePreviewCardPutsItAway) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    while (r.view->place.page < 3) velmar_reader::app::turn_page(r, false);
    const std::uint32_t here = r.view->place.page;
    p.turn({{Act::SliderEnd{true, -1, velmar_reader::app::Instant::now()}}, {Act::SliderEnd{false, -1, {}}}});
    ASSERT_EQ(r.view->slider_page.value_or(0), here - 1);
    ASSERT_TRUE(r.window->get_card_tabs_shown());
    const auto lines = orvell_testing::said([&] { p.turn({{Act::BackPressed{}}}); });
    std::size_t backs = 0;
    for (const auto& line : lines)
        if (line.starts_with("velmar-reader: Back")) {
            ++backs;
            EXPECT_EQ(line, "velmar-reader: Back: the page preview is away.");
        }
    EXPECT_EQ(backs, 1u);
    EXPECT_FALSE(r.view->slider_page.has_value());
    EXPECT_FALSE(r.window->get_card_tabs_shown());
    EXPECT_EQ(r.view->place.page, here);
}

// A hold is judged by when the input was read, not by how long the turn
// took: a turn slow over the press (600 ms, as a card's page drawn on a
// busy device takes) neither steps the preview a second time for the end
// button's first press nor makes a finger on a word a long press, where
// the lift may be waiting to be read. A finger still down when the input
// is read after the step is due scrubs on.
TEST_F(CardsInTheLoop, AHoldIsJudgedByWhenTheInputWasReadNotByASlowTurn) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    using velmar_reader::app::Instant;
    using Clock = std::chrono::steady_clock;
    while (r.view->place.page < 4) velmar_reader::app::turn_page(r, false);
    const std::uint32_t here = r.view->place.page;
    const auto real = r.clock;
    // Each turn reads the input at `read`, and its upkeep runs 600 ms on.
    const auto slow_turn = [&](Clock::time_point read) {
        r.clock = [read, calls = 0]() mutable { return ++calls == 1 ? read : read + 600ms; };
    };

    auto base = Clock::now();
    slow_turn(base);
    p.turn({{Act::SliderEnd{true, -1, Instant::of(base)}}});
    EXPECT_EQ(r.view->slider_page.value_or(0), here - 1) << "a slow turn stepped the card as if the button were held";
    slow_turn(base + 610ms);
    p.turn({{Act::SliderEnd{false, -1, Instant::of(base + 100ms)}}});
    EXPECT_EQ(r.view->slider_page.value_or(0), here - 1) << "the release left the scrub running";
    EXPECT_FALSE(r.scrub_due.has_value());

    // Held: the press read 600 ms after it landed steps at once, and again
    // at each 200 ms the input finds it down.
    r.clock = real;
    p.turn({{Act::SliderEnd{true, -1, Instant::of(Clock::now() - 600ms)}}});
    EXPECT_EQ(r.view->slider_page.value_or(0), here - 3) << "a held end button did not scrub";
    p.turn({{Act::BackPressed{}}});
    ASSERT_FALSE(r.view->slider_page.has_value());

    // A finger on a word 700 ms when the input is read: no long press yet,
    // though the turn's upkeep comes 900 ms after it landed; its lift, read
    // next, makes it a tap.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> word;
    for (std::uint32_t y = 200; y < r.height && !word; y += 8)
        for (std::uint32_t x = 0; x < r.width && !word; x += 8)
            if (auto at = r.book->doc->word_at(x, y); at && *at) word = {x + 4, y + 4};
    ASSERT_TRUE(word) << "no word on page " << r.view->place.page;
    base = Clock::now();
    r.press.touched(true, word->first, word->second, base - 700ms);
    slow_turn(base);
    p.turn();
    EXPECT_FALSE(r.view->selection.has_value()) << "a slow turn made a long press of a finger not yet held 800 ms";
    r.press.touched(false, word->first, word->second, base - 650ms);
    slow_turn(base + 610ms);
    p.turn();
    EXPECT_FALSE(r.view->selection.has_value()) << "a lift at 50 ms made a long press";
    r.clock = real;
}

// A failing helper and an empty selection end in the card's message, not a
// card left loading.
TEST_F(CardsInTheLoop, TheEncyclopediaCardSaysWhyItHasNoArticle) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    p.helper("echo 'HTTP 404' >&2; exit 1\n");
    velmar_reader::app::look_up_wikipedia(r, "Nowhere in particular");
    p.until_fetched();
    ASSERT_TRUE(r.wiki.page.has_value());
    EXPECT_EQ(r.wiki.page->text, "No Wikipedia article was found for this phrase.");
    EXPECT_FALSE(r.wiki.page->loaded);
    p.turn({{Act::WikiMore{}}});  // nothing to read on from
    EXPECT_FALSE(velmar_reader::app::wiki_fetching(r));
    EXPECT_FALSE(r.wiki.page->whole);

    velmar_reader::app::look_up_wikipedia(r, " \t ");
    EXPECT_EQ(r.wiki.page->text, "Select a word or phrase first.");
    EXPECT_FALSE(velmar_reader::app::wiki_fetching(r));
    p.turn({{Act::WikiClosed{}}});
    EXPECT_FALSE(r.window->get_wiki_open());
}

// The filter and the sort of the annotations sheet, and the export of the
// book's notes, shown in the message box; a notes file that will not parse
// is said in the box and nothing is written.
TEST_F(CardsInTheLoop, AnnotationMenusFilterSortAndExport) {
    Reader& p = world();
    REQUIRE_READER(p);
    auto& r = p.r;
    auto& v = *r.view;
    ASSERT_TRUE(p.select_a_word());
    p.turn({{Act::PopupPicked{0}}});  // Highlight
    ASSERT_EQ(orvell_records::store::load_notes(p.book.string()).size(), 1u);

    p.turn({{Act::OpenSheet{2}}});
    p.turn({{Act::AnnotMenuOpened{"filter"}}});
    ASSERT_EQ(v.annot_menu, velmar_reader::view::Menu::Filter);
    EXPECT_EQ(r.window->get_annot_menu().toStdString(), "filter");
    p.turn({{Act::AnnotMenuPicked{3}}});  // Bookmarks
    EXPECT_FALSE(v.annot_menu.has_value());
    EXPECT_EQ(v.annot_filter, orvell_records::notes::Filter::Bookmarks);
    EXPECT_TRUE(v.arranged().empty());
    p.turn({{Act::AnnotMenuOpened{"filter"}}, {Act::AnnotMenuPicked{0}}});  // All
    EXPECT_EQ(v.arranged().size(), 1u);
    p.turn({{Act::AnnotMenuOpened{"sort"}}, {Act::AnnotMenuPicked{0}}});  // Recent
    EXPECT_EQ(v.annot_sort, 0);
    // A row past the menu's end only closes it; the same name twice too.
    p.turn({{Act::AnnotMenuOpened{"sort"}}, {Act::AnnotMenuPicked{7}}});
    EXPECT_EQ(v.annot_sort, 0);
    EXPECT_FALSE(v.annot_menu.has_value());
    p.turn({{Act::AnnotMenuOpened{"more"}}, {Act::AnnotMenuOpened{"more"}}});
    EXPECT_FALSE(v.annot_menu.has_value());

    const fs::path notes = p.w.dir / "notes";
    p.turn({{Act::AnnotMenuOpened{"more"}}, {Act::AnnotMenuPicked{0}}});
    // The Markdown files of the notes folder (its lock file aside).
    const auto exported = [&] {
        std::vector<fs::path> found;
        if (fs::exists(notes))
            for (const auto& e : fs::directory_iterator(notes))
                if (e.path().extension() == ".md") found.push_back(e.path());
        return found;
    };
    const std::vector<fs::path> written = exported();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(v.annot_message, "Exported to Notes\n" + written[0].filename().string());
    EXPECT_EQ(r.window->get_annot_message().toStdString(), v.annot_message);
    EXPECT_NE(orvell_testing::slurp(written[0]).find(orvell_records::store::load_notes(p.book.string())[0].passage),
              std::string::npos);
    p.turn({{Act::AnnotMenuOpened{""}}});  // the box's OK
    EXPECT_TRUE(v.annot_message.empty());
    EXPECT_TRUE(r.window->get_annot_message().isEmpty());

    // A notes file the strict reader refuses.
    const fs::path file = orvell_records::store::notes_file_for_in(orvell_records::store::data_dir(), p.book.string());
    const std::string kept = orvell_testing::slurp(file);
    std::ofstream(file, std::ios::app) << "this is not an annotation line\n";
    fs::remove(written[0]);
    p.turn({{Act::AnnotMenuOpened{"more"}}, {Act::AnnotMenuPicked{0}}});
    EXPECT_TRUE(v.annot_message.starts_with("Could not export notes\n")) << v.annot_message;
    EXPECT_GT(v.annot_message.size(), std::string("Could not export notes\n").size());
    EXPECT_TRUE(exported().empty());
    std::ofstream(file, std::ios::trunc) << kept;
    p.turn({{Act::AnnotMenuOpened{""}}, {Act::SheetClosed{}}});
}

// The reading data's lines at start-up: the state carried to the card once,
// and where the state lives when it is not the built-in folder.
TEST(StartData, CarriesStateOnceAndSaysWhereItLives) {
    orvell_testing::TempDir dir;
    const fs::path state = dir.path / "p1", card = dir.path / "card";
    fs::create_directories(state);
    std::ofstream(state / "abc.pos") << "/body/p[1]\n";
    orvell_testing::ScopedEnv data("VELMAR_DATA_DIR", card.string().c_str());
    const auto first = velmar_reader::app::reading_data_lines(state, card);
    EXPECT_TRUE(fs::exists(card / "abc.pos"));
    EXPECT_TRUE(fs::exists(state / "abc.pos")) << "the carry deleted the old state";
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "reading state: " + state.string() + " (on the card, survives a p1 flash)");
    // The second start finds the marker: only the folder's line is left.
    const auto again = velmar_reader::app::reading_data_lines(state, card);
    EXPECT_EQ(again, std::vector<std::string>{first.back()});

    // The built-in folder says nothing of itself.
    const auto built_in = velmar_reader::app::reading_data_lines(velmar_reader::app::kBuiltInStateDir,
                                                                 velmar_reader::app::kBuiltInStateDir);
    for (const auto& line : built_in) EXPECT_EQ(line.find("reading state:"), std::string::npos) << line;
}

// The card's step control: touches near the card's foot step it, not the
// window's swipe.
TEST(StartData, TheCardsStepControlIsItsFoot) {
    const auto summary = wp::Page::loading("x", false), whole = wp::Page::loading("x", true);
    // A 1872-high window: the summary card is 840 high and ends 31 above
    // the foot, its control the last 120 rows of it.
    EXPECT_TRUE(velmar_reader::app::near_wiki_step(summary, 1872, 1841 - 60));
    EXPECT_TRUE(velmar_reader::app::near_wiki_step(summary, 1872, 1721 - 50));
    EXPECT_FALSE(velmar_reader::app::near_wiki_step(summary, 1872, 1721 - 51));
    EXPECT_FALSE(velmar_reader::app::near_wiki_step(summary, 1872, 1200));
    EXPECT_TRUE(velmar_reader::app::near_wiki_step(whole, 1872, 1871));
    EXPECT_FALSE(velmar_reader::app::near_wiki_step(whole, 1872, 1000));
}

// The loop's wait: none while work is left (a park, a dirty page, a running
// search's next slice), short while a fetch or a held button needs looking
// at, else as long as the orientation or the minute allows.
TEST(LoopWait, WaitsOnlyWhenNoWorkIsLeft) {
    using velmar_reader::app::WaitFacts;
    struct Case {
        const char* what;
        WaitFacts f;
        int ms;
        bool quiet;
    };
    const Case cases[] = {
        {"a running search", {.searching = true}, 0, false},
        {"a running search beside the clock", {.searching = true, .clock_shown = true}, 0, false},
        {"a running search, following the orientation", {.searching = true, .follows_orientation = true}, 0, false},
        {"a dirty page", {.dirty = true}, 0, false},
        {"a fetch", {.fetching = true}, 100, false},
        {"following the orientation", {.follows_orientation = true}, 250, true},
        {"the clock shown", {.clock_shown = true}, 5000, true},
        {"nothing at all", {}, 60000, true},
    };
    for (const auto& c : cases) {
        const auto plan = velmar_reader::app::plan_wait(c.f);
        EXPECT_EQ(plan.ms, c.ms) << c.what;
        EXPECT_EQ(plan.not_quiet == nullptr, c.quiet) << c.what;
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
