// Selection, highlights, notes, bookmarks, links and the note card, on a
// book laid out by the real engine.
#include "reading/marks_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "reading/lookup_flow.h"
#include "orvell_records/store.h"

namespace fs = std::filesystem;
using namespace velmar_reader;
using crengine::document::Position;
using orvell_records::notes::Annotation;
using orvell_records::notes::Kind;
using orvell_testing::said;
using reader_test::EngineWorld;

namespace {

// Words that never repeat: the engine finds its drawn text in the book's
// by matching, and a page of repeated words has no one place.
std::string filler(int paragraph, int words) {
    static const char* const kWords[] = {"meadow", "lantern", "harbour", "orchard", "valley", "silver", "whisper"};
    std::string out;
    for (int i = 0; i < words; ++i)
        out += std::string(kWords[i % 7]) + std::to_string(paragraph * 100 + i) + (i % 13 == 12 ? ". " : " ");
    return out;
}

// A book of our own: one paragraph with every kind of link on the first
// page, filler, a second chapter far on, and the notes at the end.
std::string book_html() {
    std::string html =
        "<html><head><title>Marks</title></head><body>\n<h1>One</h1>\n"
        "<p>Alpha bravo charlie delta echo foxtrot golf hotel india juliet. A remark"
        "<a href=\"#n1\" type=\"noteref\">NOTEMARK</a> follows, a <a href=\"#far\">JUMPLINK</a> "
        "here, an <a href=\"https://example.org/page\">AWAYLINK</a> there, and "
        "<a href=\"#blank\" type=\"noteref\">BLANKMARK</a> last.</p>\n";
    for (int i = 0; i < 40; ++i) html += "<p>" + filler(i, 60) + "</p>\n";
    html += "<h1>Two</h1>\n<p id=\"far\">Zulu yankee xray whiskey victor.</p>\n";
    for (int i = 40; i < 50; ++i) html += "<p>" + filler(i, 60) + "</p>\n";
    html +=
        "<aside id=\"n1\" type=\"footnote\"><p>The note says something about the remark.</p></aside>\n"
        "<aside id=\"blank\" type=\"footnote\"><p>   </p></aside>\n</body></html>\n";
    return html;
}

struct Book {
    EngineWorld world;
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    fs::path path = world.dir / "marks.html";
    fs::path notes_dir = world.dir / "notes";
    view::View v{1264, 1680};
    app::NotesPlace place{path.string(), notes_dir};
    velmar_ui::keyboard::Keyboard keyboard = velmar_ui::keyboard::Keyboard::on_surface("Go", 1264, 1680);

    Book() {
        std::ofstream(path) << book_html();
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        EXPECT_TRUE(engine->set_page_size(1264, 1680));
        EXPECT_TRUE(engine->set_font_size(40));
        doc.emplace(engine->open(path.string()).value());
        v.place.page = 1;
        v.place.chapter = "One";
    }
    ~Book() {
        doc.reset();
        engine.reset();
    }

    // The start and end positions of the first match of a word.
    std::pair<std::string, std::string> range_of(std::string_view word) const {
        auto found = doc->find(word, std::nullopt, true);
        EXPECT_TRUE(found && *found) << word;
        const std::string start = (*found)->as_str();
        const std::size_t dot = start.rfind('.');
        const std::string end =
            start.substr(0, dot + 1) + std::to_string(std::stoul(start.substr(dot + 1)) + word.size());
        return {start, end};
    }
    // A point in the middle of the word's first box on the shown page.
    std::pair<std::uint32_t, std::uint32_t> point_of(std::string_view word) const {
        const auto [start, end] = range_of(word);
        auto boxes = doc->select(Position(start), Position(end));
        EXPECT_TRUE(boxes && !boxes->empty()) << word;
        if (!boxes || boxes->empty()) return {0, 0};
        const auto& b = boxes->front();
        return {static_cast<std::uint32_t>(b.x + b.w / 2), static_cast<std::uint32_t>(b.y + b.h / 2)};
    }
    std::vector<Annotation> stored() const { return orvell_records::store::load_notes_in(notes_dir, path.string()); }
    // A long press on the word, its dictionary card dropped.
    void select(std::string_view word) {
        dict::Shelf none;
        const auto [x, y] = point_of(word);
        (void)said([&] { EXPECT_TRUE(app::press_and_hold(*doc, v, none, x, y)); });
    }
};

#define NEED_ENGINE() \
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed"

}  // namespace

TEST(MarksEngine, WordsRangesAndBoxes) {
    NEED_ENGINE();
    Book b;
    const auto [x, y] = b.point_of("bravo");
    auto word = app::word_at(*b.doc, x, y);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->text, "bravo");
    EXPECT_EQ(app::range_text(*b.doc, b.range_of("bravo").first, b.range_of("delta").second), "bravo charlie delta");
    EXPECT_FALSE(app::word_at(*b.doc, 2, 2));
    EXPECT_FALSE(app::link_at(*b.doc, 2, 2));
    EXPECT_EQ(app::rects_of(*b.doc, word->start, word->end).size(), 1u);
    // A range far on is not on the shown page.
    const auto [far_start, far_end] = b.range_of("Zulu");
    EXPECT_TRUE(app::rects_of(*b.doc, far_start, far_end).empty());
    // An engine refusal is logged and becomes nothing.
    const auto lines = said([&] { EXPECT_TRUE(app::rects_of(*b.doc, "/nowhere[7]", "/nowhere[8]").empty()); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: the engine would not place a mark (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); it is not drawn.")) << lines[0];
}

TEST(MarksEngine, ARangeOfAnEarlierChapterHasNoBoxesOnALaterPage) {
    NEED_ENGINE();
    EngineWorld world;
    auto engine = crengine::engine::Engine::create(world.fonts(), world.data()).value();
    ASSERT_TRUE(engine.set_page_size(1264, 1680));
    ASSERT_TRUE(engine.set_font_size(40));
    auto doc = engine.open((reader_test::books() / "sample-pandoc.epub").string()).value();
    const auto found = doc.find("Section 1.2", std::nullopt, true);
    ASSERT_TRUE(found && *found);
    const std::uint32_t page = doc.position_page(**found).value();
    ASSERT_TRUE(doc.go_to_page(page));
    // The heading's first word, as a long press would take it.
    std::optional<app::WordAt> section;
    for (std::uint32_t y = 0; y < 1680 && !section; y += 8)
        for (std::uint32_t x = 0; x < 400 && !section; x += 8)
            if (auto w = app::word_at(doc, x, y); w && w->start == (*found)->as_str()) section = w;
    ASSERT_TRUE(section);
    EXPECT_EQ(app::rects_of(doc, section->start, section->end).size(), 1u);
    const std::uint32_t pages = doc.page_count().value();
    for (std::uint32_t p = page + 1; p <= pages; ++p) {
        ASSERT_TRUE(doc.go_to_page(p));
        EXPECT_TRUE(app::rects_of(doc, section->start, section->end).empty()) << "page " << p;
    }
}

TEST(MarksSelection, LongPressSelectsAndLooksUp) {
    NEED_ENGINE();
    Book b;
    orvell_testing::TempDir dicts;
    dict::Shelf empty;
    // Between the lines at the top of the page: nothing.
    EXPECT_EQ(said([&] { EXPECT_FALSE(app::press_and_hold(*b.doc, b.v, empty, 3, 3)); }),
              std::vector<std::string>{"velmar-reader: a long press at 3,3, which is not on a word."});
    EXPECT_FALSE(b.v.selection);
    EXPECT_EQ(b.v.popup, 2);

    const auto [x, y] = b.point_of("charlie");
    const auto lines = said([&] { EXPECT_TRUE(app::press_and_hold(*b.doc, b.v, empty, x, y)); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: a long press at " + std::to_string(x) + "," + std::to_string(y) +
                            ": \"charlie\", 1 line(s)");
    ASSERT_TRUE(b.v.selection);
    EXPECT_FALSE(b.v.selection->annotation);
    EXPECT_EQ(b.v.selection->text, "charlie");
    EXPECT_EQ(b.v.selection->x, x);
    EXPECT_EQ(b.v.selection->boxes.size(), 1u);
    EXPECT_EQ(b.v.popup, 3);
    // The look-up ran: with no dictionary, its notice is the card.
    ASSERT_TRUE(b.v.dict_card);
    EXPECT_EQ(b.v.dict_card->entries.front().lines.back().text, app::kNoDictionaryNotice);
}

TEST(MarksSelection, HandlesWidenAndNarrowOnlyAFreshSelection) {
    NEED_ENGINE();
    Book b;
    b.select("charlie");
    const auto [dx, dy] = b.point_of("echo");
    EXPECT_TRUE(said([&] { EXPECT_TRUE(app::handle_dragged(*b.doc, b.v, false, dx, dy)); }).empty());
    EXPECT_EQ(b.v.selection->text, "charlie delta echo");
    const auto [sx, sy] = b.point_of("bravo");
    EXPECT_TRUE(app::handle_dragged(*b.doc, b.v, true, sx, sy));
    EXPECT_EQ(b.v.selection->text, "bravo charlie delta echo");
    EXPECT_EQ(b.v.selection->start, b.range_of("bravo").first);
    EXPECT_EQ(b.v.selection->end, b.range_of("echo").second);
    const select::Mark before = *b.v.selection;
    // Over white space, or back onto the same word: nothing, and no line.
    EXPECT_TRUE(said([&] {
                    EXPECT_FALSE(app::handle_dragged(*b.doc, b.v, true, 2, 2));
                    EXPECT_FALSE(app::handle_dragged(*b.doc, b.v, true, sx, sy));
                }).empty());
    EXPECT_EQ(*b.v.selection, before);
    // A selection that stands for an annotation keeps its range.
    b.v.selection->annotation = 0;
    EXPECT_FALSE(app::handle_dragged(*b.doc, b.v, false, dx, dy));
    EXPECT_EQ(b.v.selection->end, before.end);
}

TEST(MarksHighlight, MadeWrittenPickedAndDeleted) {
    NEED_ENGINE();
    Book b;
    b.select("delta");
    std::vector<std::string> lines =
        said([&] { EXPECT_EQ(app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 1700000000), app::Picked{}); });
    const std::string file = orvell_records::store::notes_file_for_in(b.notes_dir, b.path.string()).string();
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-reader: the popup: highlight",
                                               "velmar-reader: 1 annotation(s) written to " + file}));
    ASSERT_EQ(b.v.annotations.size(), 1u);
    const Annotation& a = b.v.annotations[0];
    EXPECT_EQ(a.kind, Kind::Highlight);
    EXPECT_EQ(a.passage, "delta");
    EXPECT_EQ(a.created, 1700000000);
    EXPECT_EQ(a.chapter, "One");
    EXPECT_EQ(a.page, 1u);
    EXPECT_FALSE(b.v.selection);
    EXPECT_EQ(b.v.popup, 2);
    ASSERT_EQ(b.stored().size(), 1u);
    EXPECT_EQ(b.stored()[0].start, a.start);
    // The mark is on the page, and a tap on it picks it.
    ASSERT_EQ(b.v.page_marks.size(), 1u);
    const auto [x, y] = b.point_of("delta");
    EXPECT_EQ(app::page_tapped(*b.doc, b.v, x + 3, y, x, y).what, app::Tapped::Picked);
    ASSERT_TRUE(b.v.selection);
    EXPECT_EQ(b.v.selection->annotation, 0u);
    EXPECT_EQ(b.v.selection->text, "delta");
    EXPECT_EQ(b.v.popup, 4);

    // Remove Highlight asks first; a no keeps it.
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 0); });
    EXPECT_EQ(b.v.ask, 0);
    EXPECT_EQ(b.v.popup, 2);
    EXPECT_EQ(said([&] { EXPECT_TRUE(app::delete_answered(*b.doc, b.v, false, b.place)); }),
              std::vector<std::string>{"velmar-reader: the highlight is kept."});
    EXPECT_EQ(b.v.annotations.size(), 1u);
    EXPECT_EQ(b.v.ask, 255);
    EXPECT_FALSE(b.v.selection);
    // No question pending: the answer is not ours.
    EXPECT_FALSE(app::delete_answered(*b.doc, b.v, true, b.place));

    // The list shrank meanwhile: a yes for an index past its end keeps all.
    b.v.ask = 0;
    b.v.ask_index = 5;
    EXPECT_EQ(said([&] { app::delete_answered(*b.doc, b.v, true, b.place); }),
              std::vector<std::string>{"velmar-reader: the highlight is kept."});
    EXPECT_EQ(b.v.annotations.size(), 1u);

    (void)app::page_tapped(*b.doc, b.v, x, y, x, y);
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 0); });
    lines = said([&] { app::delete_answered(*b.doc, b.v, true, b.place); });
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-reader: the highlight of \"delta\" is gone.",
                                               "velmar-reader: 0 annotation(s) written to " + file}));
    EXPECT_TRUE(b.v.annotations.empty());
    EXPECT_TRUE(b.v.page_marks.empty());
    EXPECT_TRUE(b.stored().empty());
}

TEST(MarksHighlight, OverlappingHighlightsPickTheLaterOne) {
    NEED_ENGINE();
    Book b;
    const auto [cs, ce] = b.range_of("charlie");
    const auto [ds, de] = b.range_of("delta");
    b.v.annotations = {{Kind::Highlight, cs, de, 1, "charlie delta", "", "One", 1},
                       {Kind::Note, ds, de, 2, "delta", "why", "One", 1}};
    app::refresh_marks(*b.doc, b.v);
    ASSERT_EQ(b.v.page_marks.size(), 2u);
    const auto [x, y] = b.point_of("delta");
    EXPECT_EQ(app::page_tapped(*b.doc, b.v, x, y, x, y).what, app::Tapped::Picked);
    EXPECT_EQ(b.v.selection->annotation, 1u);
    EXPECT_EQ(b.v.selection->boxes, b.v.page_marks[1].boxes);
    EXPECT_EQ(b.v.popup, 5);
    const auto [cx, cy] = b.point_of("charlie");
    EXPECT_EQ(app::page_tapped(*b.doc, b.v, cx, cy, cx, cy).what, app::Tapped::Picked);
    EXPECT_EQ(b.v.selection->annotation, 0u);
    EXPECT_EQ(b.v.popup, 4);
    // Back from the search level returns to the annotation's own menu.
    b.v.popup = 6;
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 0); });
    EXPECT_EQ(b.v.popup, 4);
}

TEST(MarksHighlight, NothingToHighlightKeepsThePopup) {
    NEED_ENGINE();
    Book b;
    b.v.selection = select::Mark{std::nullopt, "", "/x", "words", {}, 0};
    b.v.popup = 3;
    EXPECT_EQ(said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 0); }),
              (std::vector<std::string>{"velmar-reader: the popup: highlight",
                                        "velmar-reader: there is nothing selected to highlight."}));
    EXPECT_TRUE(b.v.annotations.empty());
    EXPECT_EQ(b.v.popup, 3);
    EXPECT_FALSE(fs::exists(b.notes_dir));
}

TEST(MarksNotes, AddEditAndCloseWithoutSaving) {
    NEED_ENGINE();
    Book b;
    b.select("foxtrot");
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 1, b.place, 0); });
    EXPECT_EQ(b.v.note_editor.mode, select::Editor::Adding);
    EXPECT_EQ(b.v.note_editor.passage, "foxtrot");
    EXPECT_TRUE(b.v.note_editor.text.empty());
    EXPECT_EQ(b.v.popup, 2);
    EXPECT_FALSE(b.v.dict_card);
    EXPECT_EQ(b.keyboard.label, "Save");
    EXPECT_TRUE(b.v.keyboard_up());

    // An empty note is still a note.
    b.v.note_editor.text = " \t ";
    auto lines = said([&] { app::save_note(b.v, b.keyboard, b.place, 1700000100); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: a note on \"foxtrot\", 1 in this book.");
    ASSERT_EQ(b.v.annotations.size(), 1u);
    EXPECT_EQ(b.v.annotations[0].kind, Kind::Note);
    EXPECT_EQ(b.v.annotations[0].note, "");
    EXPECT_EQ(b.v.annotations[0].created, 1700000100);
    EXPECT_FALSE(b.v.note_editor.open());
    EXPECT_FALSE(b.v.selection);
    EXPECT_EQ(b.keyboard.label, "Go");
    EXPECT_FALSE(b.v.keyboard_up());

    // Edit it: the editor opens on the annotation with its note.
    app::refresh_marks(*b.doc, b.v);
    const auto [x, y] = b.point_of("foxtrot");
    b.v.annotations[0].note = "first thought";
    EXPECT_EQ(app::page_tapped(*b.doc, b.v, x, y, x, y).what, app::Tapped::Picked);
    EXPECT_EQ(b.v.popup, 5);
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 1, b.place, 0); });
    EXPECT_EQ(b.v.note_editor.mode, select::Editor::Editing);
    EXPECT_EQ(b.v.note_editor.text, "first thought");
    b.v.note_editor.text = "  second thought\n";
    lines = said([&] { app::save_note(b.v, b.keyboard, b.place, 0); });
    EXPECT_EQ(lines[0], "velmar-reader: the note on \"foxtrot\" is saved.");
    EXPECT_EQ(b.v.annotations.size(), 1u);
    EXPECT_EQ(b.stored().at(0).note, "second thought");

    // Closing the editor stores nothing.
    (void)app::page_tapped(*b.doc, b.v, x, y, x, y);
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 1, b.place, 0); });
    b.v.note_editor.text = "lost";
    EXPECT_EQ(said([&] { app::note_closed(b.v, b.keyboard); }),
              std::vector<std::string>{"velmar-reader: the note was not saved."});
    EXPECT_FALSE(b.v.note_editor.open());
    EXPECT_FALSE(b.v.selection);
    EXPECT_EQ(b.v.annotations[0].note, "second thought");
    EXPECT_EQ(b.keyboard.label, "Go");
}

TEST(MarksNotes, TheKeyboardsActionKeySaves) {
    NEED_ENGINE();
    Book b;
    b.select("golf");
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 1, b.place, 0); });
    const auto caps = b.keyboard.caps();
    auto key = [&](std::string_view cap) {
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (caps[i].text == cap) return i;
        ADD_FAILURE() << "no key " << cap;
        return std::size_t{0};
    };
    (void)said([&] {
        EXPECT_TRUE(app::note_key(*b.doc, b.v, b.keyboard, key("h"), b.place, 5));
        EXPECT_TRUE(app::note_key(*b.doc, b.v, b.keyboard, key("i"), b.place, 5));
    });
    EXPECT_EQ(b.v.note_editor.text, "hi");
    (void)said([&] { EXPECT_TRUE(app::note_key(*b.doc, b.v, b.keyboard, key("Save"), b.place, 5)); });
    ASSERT_EQ(b.v.annotations.size(), 1u);
    EXPECT_EQ(b.v.annotations[0].note, "hi");
    EXPECT_EQ(b.v.page_marks.size(), 1u);
    // With the editor closed, keys are not the editor's.
    EXPECT_FALSE(app::note_key(*b.doc, b.v, b.keyboard, key("h"), b.place, 5));
}

TEST(MarksPopup, LevelsAndSearches) {
    NEED_ENGINE();
    Book b;
    b.select("hotel");
    // Out of range, and picks with no menu, are ignored.
    EXPECT_TRUE(said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 3, b.place, 0); }).empty());
    EXPECT_TRUE(said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, -1, b.place, 0); }).empty());
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 2, b.place, 0); });
    EXPECT_EQ(b.v.popup, 6);
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 0); });
    EXPECT_EQ(b.v.popup, 3);
    (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 2, b.place, 0); });
    EXPECT_EQ(said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 3, b.place, 0); }),
              (std::vector<std::string>{"velmar-reader: the popup: search-the-web",
                                        "velmar-reader: Web browser: work in progress. Coming in a future release."}));
    EXPECT_EQ(b.v.popup, 1);
    EXPECT_TRUE(said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 0); }).empty());

    b.v.popup = 6;
    b.v.matches.push_back({"/old", "One", "old match"});
    b.keyboard.label = "Save";
    app::Picked picked;
    (void)said([&] { picked = app::popup_picked(*b.doc, b.v, b.keyboard, 1, b.place, 0); });
    EXPECT_EQ(picked, (app::Picked{app::Picked::SearchInBook, "hotel"}));
    EXPECT_EQ(b.v.search_query, "hotel");
    EXPECT_EQ(b.v.sheet, 3);
    EXPECT_TRUE(b.v.matches.empty());
    EXPECT_FALSE(b.v.selection);
    EXPECT_FALSE(b.v.dict_card);
    EXPECT_EQ(b.keyboard.label, "Go");

    b.select("india");
    b.v.popup = 6;
    (void)said([&] { picked = app::popup_picked(*b.doc, b.v, b.keyboard, 2, b.place, 0); });
    EXPECT_EQ(picked, (app::Picked{app::Picked::SearchWikipedia, "india"}));
    EXPECT_FALSE(b.v.selection);
    EXPECT_EQ(b.v.popup, 2);

    // Dismissing drops the selection and the card.
    b.select("juliet");
    ASSERT_TRUE(b.v.dict_card);
    app::popup_dismissed(b.v);
    EXPECT_FALSE(b.v.selection);
    EXPECT_FALSE(b.v.dict_card);
    EXPECT_EQ(b.v.popup, 2);
}

TEST(MarksBookmark, ToggledOnTheShownPage) {
    NEED_ENGINE();
    Book b;
    ASSERT_TRUE(b.doc->go_to_page(3));
    b.v.place.page = 3;
    EXPECT_EQ(said([&] { app::bookmark_toggled(*b.doc, b.v, b.place, 42); })[0],
              "velmar-reader: page 3 is bookmarked.");
    ASSERT_EQ(b.v.annotations.size(), 1u);
    const Annotation& a = b.v.annotations[0];
    EXPECT_EQ(a.kind, Kind::Bookmark);
    EXPECT_EQ(a.start, b.doc->position()->as_str());
    EXPECT_EQ(a.end, a.start);
    EXPECT_TRUE(a.passage.empty());
    EXPECT_EQ(a.created, 42);
    EXPECT_TRUE(b.v.bookmarked);
    EXPECT_EQ(b.stored().size(), 1u);
    // Page 3's bookmark marks page 3 only.
    ASSERT_TRUE(b.doc->go_to_page(4));
    b.v.place.page = 4;
    app::refresh_marks(*b.doc, b.v);
    EXPECT_FALSE(b.v.bookmarked);
    ASSERT_TRUE(b.doc->go_to_page(3));
    b.v.place.page = 3;
    EXPECT_EQ(said([&] { app::bookmark_toggled(*b.doc, b.v, b.place, 43); })[0],
              "velmar-reader: page 3 is not bookmarked now.");
    EXPECT_TRUE(b.v.annotations.empty());
    EXPECT_FALSE(b.v.bookmarked);
    EXPECT_TRUE(b.stored().empty());
}

// The switch finds the page's bookmark by its place, not by a page number:
// one read from the file (no page until the annotations are placed) where
// the shown page starts is the page's, drawn and taken away by one tap; one
// made where the page started in another layout is the page's once placed
// on it. Whatever the switch does, the file never holds a mark twice, nor
// does a highlight of words already highlighted add one.
TEST(MarksBookmark, ThePagesBookmarkIsFoundByItsPlace) {
    NEED_ENGINE();
    Book b;
    ASSERT_TRUE(b.doc->go_to_page(3));
    b.v.place.page = 3;
    const std::string starts = b.doc->position()->as_str();
    Annotation kept;
    kept.kind = Kind::Bookmark;
    kept.start = kept.end = starts;
    kept.created = 7;
    b.v.annotations = {kept};
    ASSERT_TRUE(orvell_records::store::save_notes_in(b.notes_dir, b.path.string(), b.v.annotations));
    app::refresh_marks(*b.doc, b.v);
    EXPECT_TRUE(b.v.bookmarked) << "the corner of a page with its bookmark read from the file";
    EXPECT_EQ(said([&] { app::bookmark_toggled(*b.doc, b.v, b.place, 42); })[0],
              "velmar-reader: page 3 is not bookmarked now.");
    EXPECT_TRUE(b.v.annotations.empty());
    EXPECT_FALSE(b.v.bookmarked);
    EXPECT_TRUE(b.stored().empty());

    // Made where a page started in another layout: a word inside page 3
    // in this one, found by its place whatever page number it carries.
    std::optional<std::string> inside;
    for (std::uint32_t y = 1680 / 2; y < 1680 && !inside; y += 8)
        if (auto w = b.doc->word_at(1264 / 2, y); w && *w) inside = (*w)->start.as_str();
    ASSERT_TRUE(inside) << "no word in the middle of page 3";
    ASSERT_NE(*inside, starts);
    ASSERT_EQ(b.doc->position_page(crengine::document::Position(*inside)).value(), 3u);
    Annotation placed = kept;
    placed.start = placed.end = *inside;
    placed.page = 2;
    b.v.annotations = {placed};
    app::refresh_marks(*b.doc, b.v);
    EXPECT_TRUE(b.v.bookmarked);
    (void)said([&] { app::bookmark_toggled(*b.doc, b.v, b.place, 43); });
    EXPECT_TRUE(b.v.annotations.empty());

    // Twice on, twice off: one line, then none.
    for (const bool on : {true, false, true}) {
        const auto lines = said([&] { app::bookmark_toggled(*b.doc, b.v, b.place, 44); });
        EXPECT_EQ(lines[0],
                  on ? "velmar-reader: page 3 is bookmarked." : "velmar-reader: page 3 is not bookmarked now.");
        EXPECT_EQ(b.stored().size(), on ? 1u : 0u);
    }

    // The same word highlighted twice is one highlight.
    ASSERT_TRUE(b.doc->go_to_page(1));
    b.v.place.page = 1;
    b.v.annotations.clear();
    for (int i = 0; i < 2; ++i) {
        b.select("bravo");
        (void)said([&] { app::popup_picked(*b.doc, b.v, b.keyboard, 0, b.place, 50 + i); });
    }
    ASSERT_EQ(b.v.annotations.size(), 1u);
    EXPECT_EQ(b.v.annotations[0].created, 50);
    EXPECT_EQ(b.stored().size(), 1u);
    EXPECT_FALSE(b.v.selection);
}

TEST(MarksPages, RefreshAsksNeighbourPagesAndResolvePlacesEachAnnotation) {
    NEED_ENGINE();
    Book b;
    const auto [s1, e1] = b.range_of("bravo");
    const auto [s2, e2] = b.range_of("Zulu");
    b.v.annotations = {
        {Kind::Highlight, s1, e1, 1, "bravo", "", "", 0},
        {Kind::Highlight, s2, e2, 2, "Zulu", "", "", 0},
        {Kind::Note, "/nowhere[4]", "/nowhere[5]", 3, "gone", "n", "Old", 7},
    };
    std::vector<chapter::Entry> contents;
    const auto toc = b.doc->toc();
    ASSERT_TRUE(toc);
    for (const auto& t : *toc) contents.push_back({t.title, t.page});
    const std::uint32_t pages = b.doc->page_count().value();
    auto lines = said([&] { app::resolve_notes(*b.doc, b.v.annotations, contents, pages); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: an annotation names a place this book no longer has ("));
    EXPECT_TRUE(lines[0].ends_with("); it is listed at the beginning."));
    EXPECT_EQ(b.v.annotations[0].page, 1u);
    EXPECT_EQ(b.v.annotations[0].chapter, "One");
    const std::uint32_t far = b.v.annotations[1].page;
    EXPECT_GT(far, 2u);
    EXPECT_EQ(b.v.annotations[1].chapter, "Two");
    EXPECT_EQ(b.v.annotations[2].page, 7u);
    EXPECT_EQ(b.v.annotations[2].chapter, "Old");

    // Page 1 shows the first highlight only; the far one is not asked.
    b.v.annotations.pop_back();
    app::refresh_marks(*b.doc, b.v);
    ASSERT_EQ(b.v.page_marks.size(), 1u);
    EXPECT_EQ(b.v.page_marks[0].index, 0u);
    // The page resolved for the far highlight is the page that shows it.
    ASSERT_TRUE(b.doc->go_to_page(far));
    b.v.place.page = far;
    app::refresh_marks(*b.doc, b.v);
    ASSERT_EQ(b.v.page_marks.size(), 1u);
    EXPECT_EQ(b.v.page_marks[0].index, 1u);
    // An annotation placed one page off is still asked: its range decides.
    b.v.annotations[1].page = far + 1;
    app::refresh_marks(*b.doc, b.v);
    EXPECT_EQ(b.v.page_marks.size(), 1u);
    b.v.annotations[1].page = far + 2;
    app::refresh_marks(*b.doc, b.v);
    EXPECT_TRUE(b.v.page_marks.empty());
}

TEST(MarksLinks, NoteJumpAndAddress) {
    NEED_ENGINE();
    Book b;
    auto tap = [&](std::string_view word) {
        const auto [x, y] = b.point_of(word);
        app::Tapped t;
        const auto lines = said([&] { t = app::page_tapped(*b.doc, b.v, x, y, x, y); });
        return std::pair{t, lines};
    };
    auto [note, note_lines] = tap("NOTEMARK");
    EXPECT_EQ(note.what, app::Tapped::NoteCard);
    ASSERT_TRUE(b.v.note_card);
    EXPECT_FALSE(b.v.note_card->target.empty());
    EXPECT_EQ(b.v.note_card->kind, static_cast<std::uint8_t>(links::Kind::Note));
    ASSERT_EQ(b.v.note_card->lines.size(), 1u);
    EXPECT_EQ(b.v.note_card->lines[0].text, "The note says something about the remark.");
    ASSERT_EQ(note_lines.size(), 2u);
    EXPECT_TRUE(note_lines[0].starts_with("velmar-reader: a note link at ")) << note_lines[0];
    EXPECT_TRUE(note_lines[0].ends_with(": #n1")) << note_lines[0];
    EXPECT_EQ(note_lines[1], "velmar-reader: the note card: 1 line(s), 1 card(s)");
    const std::string target = b.v.note_card->target;
    std::optional<std::string> go;
    EXPECT_EQ(said([&] { go = app::note_card_acted(b.v); }),
              std::vector<std::string>{"velmar-reader: Go to note: " + target});
    EXPECT_EQ(go, target);
    EXPECT_FALSE(b.v.note_card);

    auto [jump, jump_lines] = tap("JUMPLINK");
    EXPECT_EQ(jump, (app::Tapped{app::Tapped::Jump, "#far"}));
    EXPECT_FALSE(b.v.note_card);

    auto [away, away_lines] = tap("AWAYLINK");
    EXPECT_EQ(away.what, app::Tapped::NoteCard);
    ASSERT_TRUE(b.v.note_card);
    EXPECT_TRUE(b.v.note_card->target.empty());
    EXPECT_EQ(b.v.note_card->lines.at(0).text, "https://example.org/page");
    EXPECT_EQ(said([&] { EXPECT_FALSE(app::note_card_acted(b.v)); }),
              std::vector<std::string>{"velmar-reader: the address card is away."});

    // A note of only white space opens no card.
    auto [blank, blank_lines] = tap("BLANKMARK");
    EXPECT_EQ(blank.what, app::Tapped::NoteCard);
    EXPECT_FALSE(b.v.note_card);
    EXPECT_EQ(blank_lines.back(), "velmar-reader: #blank names nothing that can be read.");

    // A tap on plain text is the page's; a stroke is no tap at all.
    auto [plain, plain_lines] = tap("alpha");
    EXPECT_EQ(plain.what, app::Tapped::Page);
    EXPECT_EQ(app::page_tapped(*b.doc, b.v, 100, 100, 125, 100).what, app::Tapped::NotATap);
    EXPECT_EQ(app::page_tapped(*b.doc, b.v, 100, 100, 100, 125).what, app::Tapped::NotATap);
}

TEST(MarksNoteCard, PagedBySwipesWithinItsPages) {
    view::View v(1264, 900);  // three lines a card page
    ASSERT_EQ(v.geom().notecard_lines(), 3u);
    v.note_card.emplace();
    v.note_card->lines.resize(7, details::Line{"line", false});
    ASSERT_EQ(v.notecard_pages(), 3u);
    EXPECT_TRUE(app::note_card_tapped(v, 600, 700, 600, 500));  // up
    EXPECT_TRUE(app::note_card_tapped(v, 600, 700, 600, 500));
    EXPECT_EQ(v.note_card->page, 2u);
    EXPECT_FALSE(app::note_card_tapped(v, 600, 700, 600, 500));  // stays on the last
    EXPECT_FALSE(app::note_card_tapped(v, 600, 700, 610, 705));  // a tap
    EXPECT_FALSE(app::note_card_tapped(v, 400, 700, 700, 550));  // mostly sideways
    EXPECT_TRUE(app::note_card_tapped(v, 600, 500, 600, 700));   // down
    EXPECT_EQ(v.note_card->page, 1u);
    v.note_card->page = 0;
    EXPECT_FALSE(app::note_card_tapped(v, 600, 500, 600, 700));
    v.note_card->lines.resize(3);
    EXPECT_FALSE(app::note_card_tapped(v, 600, 700, 600, 500));  // one page: no paging
    app::note_card_dismissed(v);
    EXPECT_FALSE(v.note_card);
}

TEST(MarksHold, EightHundredMillisecondsOnceAndTheTapAfterIsSwallowed) {
    using namespace std::chrono_literals;
    view::View v(1264, 1680);
    app::PressHold hold;
    const auto t0 = app::PressHold::Clock::time_point{} + 1h;
    hold.touched(true, 300, 400, t0);
    EXPECT_EQ(hold.ms_left(t0 + 300ms), 500u);
    EXPECT_FALSE(hold.due(v, t0 + 799ms));
    v.sheet = 1;
    EXPECT_FALSE(hold.due(v, t0 + 900ms));
    v.sheet = 0;
    EXPECT_EQ(hold.due(v, t0 + 800ms), (std::pair<std::uint32_t, std::uint32_t>{300, 400}));
    EXPECT_FALSE(hold.due(v, t0 + 5s));  // once, however long the finger stays
    hold.touched(false, 300, 400, t0 + 6s);
    EXPECT_FALSE(hold.take_tap(v));
    EXPECT_TRUE(hold.take_tap(v));

    // A move of 25 pixels ends the hold; less does not. (Each finger comes
    // later than the last, as the input stamps them.)
    const auto t1 = t0 + 10s, t2 = t0 + 20s, t3 = t0 + 30s;
    hold.touched(true, 300, 400, t1);
    hold.moved(300, 400, 324, 376, t1 + 100ms);
    EXPECT_TRUE(hold.due(v, t1 + 800ms));
    hold.touched(true, 300, 400, t2);
    hold.moved(300, 400, 300, 425, t2 + 100ms);
    EXPECT_FALSE(hold.due(v, t2 + 800ms));
    EXPECT_FALSE(hold.ms_left(t2));
    // A new touch forgets the tap a long press was owed.
    hold.touched(true, 300, 400, t3);
    EXPECT_TRUE(hold.due(v, t3 + 1s));
    hold.touched(true, 10, 10, t3 + 2s);
    EXPECT_TRUE(hold.take_tap(v));
}

// A loop that comes round late hands the press, its moves and its lift
// over in one pass (down, tap, up, as the page reports them): the fingers'
// own moments still decide. Held 900 ms in place is a long press whose tap
// is the press's; 100 ms is a tap; 900 ms that strayed on the way is
// neither; a long press owed while a sheet covers the page is dropped and
// its tap stands.
TEST(MarksHold, APressAndItsLiftHandedOverTogetherGoByTheirStamps) {
    using namespace std::chrono_literals;
    view::View v(1264, 1680);
    const auto t0 = app::PressHold::Clock::time_point{} + 1h;
    const auto late = t0 + 5s;  // when the pass comes round
    struct Case {
        const char* what;
        std::chrono::milliseconds held;
        bool strays;
        std::uint8_t sheet;
        bool long_press;
    };
    for (const Case& c :
         {Case{"held in place", 900ms, false, 0, true}, Case{"a tap", 100ms, false, 0, false},
          Case{"held but strayed", 900ms, true, 0, false}, Case{"held under a sheet", 900ms, false, 1, false}}) {
        SCOPED_TRACE(c.what);
        app::PressHold hold;
        v.sheet = c.sheet;
        hold.touched(true, 300, 400, t0);
        if (c.strays) hold.moved(300, 400, 300, 440, t0 + 300ms);
        hold.touched(false, 300, 400, t0 + c.held);
        EXPECT_EQ(hold.take_tap(v), !c.long_press);
        const auto at = hold.due(v, late);
        EXPECT_EQ(at.has_value(), c.long_press);
        if (at) {
            EXPECT_EQ(*at, (std::pair<std::uint32_t, std::uint32_t>{300, 400}));
        }
        EXPECT_FALSE(hold.due(v, late + 1s));
        EXPECT_FALSE(hold.ms_left(late));
        // The next finger's tap is its own.
        hold.touched(true, 10, 10, late);
        hold.touched(false, 10, 10, late + 50ms);
        EXPECT_TRUE(hold.take_tap(v));
    }
}

TEST(MarksFile, AFailedWriteKeepsTheListAndAnUnreadableFileIsKept) {
    orvell_testing::TempDir dir;
    const std::string book = (dir.path / "book.epub").string();
    std::vector<Annotation> list = {{Kind::Highlight, "/a", "/b", 5, "words", "", "", 0}};
    // A file where the folder should be: nothing can be written.
    orvell_testing::put(dir.path / "blocked", "");
    const auto lines = said([&] { EXPECT_FALSE(app::write_notes_in(dir.path / "blocked", book, list)); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(". That annotation is only in memory.")) << lines[0];
    EXPECT_EQ(list.size(), 1u);

    // A file with a line this build cannot read: the list read from it is
    // written, and the file as it was stays beside it.
    const fs::path notes = dir.path / "notes";
    fs::create_directories(notes);
    const fs::path file = orvell_records::store::notes_file_for_in(notes, book);
    const std::string original = orvell_records::notes::render(list) + "garbage line\n";
    orvell_testing::put(file, original);
    std::vector<Annotation> loaded;
    (void)said([&] { loaded = orvell_records::store::load_notes_in(notes, book); });
    ASSERT_EQ(loaded.size(), 1u);
    loaded.push_back({Kind::Note, "/c", "/d", 6, "more", "n", "", 0});
    (void)said([&] { EXPECT_TRUE(app::write_notes_in(notes, book, loaded)); });
    EXPECT_EQ(orvell_testing::slurp(fs::path(file.string() + ".unreadable")), original);
    EXPECT_EQ(orvell_records::store::load_notes_in(notes, book).size(), 2u);
}
