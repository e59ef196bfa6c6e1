// What the window is told: the rows with their glyph choice, the two menus'
// items and places (a row's menu beside its row, clamped to the window),
// the titles, and the sheet's name.
#include <algorithm>
#include <gtest/gtest.h>

#include "view/publish.h"

namespace velmar_files {
namespace {

Browser listed(std::size_t n) {
    Browser b;
    b.root = "/card";
    b.folder = "/card";
    b.mounted = true;
    for (std::size_t i = 0; i < n; ++i) b.entries.push_back({10, 0, "f" + std::to_string(i) + ".epub", false});
    return b;
}

TEST(Publish, RowsCarryTheGlyphChoiceAndTheDetail) {
    Browser b = listed(0);
    b.entries = {
        {0, 0, "Novels", true}, {2048, 0, "a.EPUB", false}, {5, 0, "notes.txt", false}, {5, 0, "README", false}};
    velmar_ui::apps::App reader;
    reader.name = "Reader";
    reader.opens = {"epub"};
    const auto rows = file_rows(b, {reader});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (FileRowView{"FOLDER", "Novels", false, true}));
    EXPECT_TRUE(rows[1].can_open);
    EXPECT_EQ(rows[1].detail, detail_text(b.entries[1]));
    EXPECT_FALSE(rows[2].can_open);
    EXPECT_FALSE(rows[3].can_open);
    EXPECT_TRUE(file_rows(listed(0), {reader}).empty());
    EXPECT_EQ(pages(listed(0)), 1u);
}

// Only the page on the glass is made into rows, and only the Move page's
// folders: a folder of any size costs the window eight rows.
TEST(Publish, OnlyThePageShownBecomesRows) {
    Browser b = listed(100000);
    b.page = 2;
    const auto rows = file_rows(b, {});
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front().name, "f16.epub");
    EXPECT_EQ(rows.back().name, "f23.epub");
    b.page = pages(b) - 1;
    ASSERT_EQ(file_rows(b, {}).size(), 100000u % 8 == 0 ? 8u : 100000u % 8);
    Browser last = listed(11);
    last.page = 1;
    ASSERT_EQ(file_rows(last, {}).size(), 3u);
    EXPECT_EQ(file_rows(last, {})[0].name, "f8.epub");

    b.sheet.kind = Sheet::Kind::Move;
    for (int i = 0; i < 20; ++i)
        b.sheet.tree.push_back({"Card/f" + std::to_string(i), "/card/f" + std::to_string(i), i == 17});
    // Every folder, in order, whatever page the sheet shows: the window
    // pages them.
    b.sheet.move_page = 2;
    const auto folders = move_folders(b);
    ASSERT_EQ(folders.size(), 20u);
    EXPECT_EQ(folders[16].label, "Card/f16");
    EXPECT_TRUE(folders[17].here);
    EXPECT_EQ(std::count_if(folders.begin(), folders.end(), [](const auto& f) { return f.here; }), 1);
}

TEST(Publish, MenusAndTheirPlaces) {
    struct Case {
        std::size_t entry, page;
        float y, offset;
    };
    // The first row of a page: centre 363, top 172, pointer 191; the last
    // (k = 7): centre 1315, top 1124; a row before the page counts as k 0.
    for (const Case c : {Case{0, 0, 172, 191}, Case{7, 0, 1124, 191}, Case{15, 1, 1124, 191}, Case{8, 1, 172, 191},
                         Case{3, 1, 172, 191}, Case{2, 0, 444, 191}}) {
        Browser b = listed(20);
        b.page = c.page;
        b.menu = {Menu::Kind::Row, c.entry};
        const MenuPlace m = menu_place(b);
        EXPECT_EQ(m, (MenuPlace{713, c.y, 380, 3, c.offset})) << c.entry << " on page " << c.page;
        EXPECT_EQ(menu_name(b), "row");
    }
    Browser b = listed(3);
    b.menu = {Menu::Kind::Row, 1};
    std::vector<std::string> labels;
    for (const auto& i : menu_items(b)) labels.push_back(i.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Rename", "Move", "Delete", "Details"}));

    b.menu = {Menu::Kind::More, 0};
    EXPECT_EQ(menu_place(b), (MenuPlace{824, 231, 380, 1, 360}));
    EXPECT_EQ(menu_name(b), "over");
    const auto shown = menu_items(b);
    b.show_hidden = true;
    const auto hidden = menu_items(b);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], hidden[0]);
    EXPECT_EQ(shown[1].label, "Show hidden");
    EXPECT_EQ(hidden[1].label, "Hide hidden");

    b.menu = {};
    EXPECT_EQ(menu_name(b), "");
    EXPECT_TRUE(menu_items(b).empty());
}

TEST(Publish, StemEndIsWhereTheCaretGoes) {
    for (const auto& [name, end] :
         {std::pair{"book.epub", 4}, {".profile", 8}, {"photos", 6}, {"archive.tar.gz", 11}, {"Été.pdf", 5}, {"", 0}}) {
        EXPECT_EQ(stem_end(name), end) << name;
    }
}

TEST(Publish, TitlesAndSheets) {
    Browser b = listed(1);
    EXPECT_EQ(path_title(b), "Card");
    EXPECT_EQ(parent_title(b), "");
    b.root_from_env = true;
    b.folder = "/card/Novels/Old";
    // usable_parent needs the folders on disk; the location text does not.
    EXPECT_EQ(path_title(b), "Books/Novels/Old");
    for (const auto& [kind, name] : {std::pair{Sheet::Kind::Delete, "confirm"},
                                     {Sheet::Kind::Move, "move"},
                                     {Sheet::Kind::Details, "details"},
                                     {Sheet::Kind::Rename, "name"},
                                     {Sheet::Kind::NewFolder, "name"},
                                     {Sheet::Kind::None, ""}}) {
        b.sheet.kind = kind;
        EXPECT_EQ(sheet_name(b), name);
    }
}

}  // namespace
}  // namespace velmar_files
