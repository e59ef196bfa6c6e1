/*
 * Checks show_apps_list on made-up entries, without a window or any installed app. The entries
 * come in reverse name order with two categories taking turns, so rows in name order cannot be the
 * input order left as it was, and each expected page can be worked out by hand.
 */
#include "features/apps/apps_list.h"

#include <gtest/gtest.h>

namespace {

namespace lib = velmar_launcher::library;
using velmar_ui::apps::App;
using velmar_ui::apps::Category;

// Even indexes are tools and odd ones games: apps(11) runs from "App K" down to "App A", with 6
// tools and 5 games. Keep n at 11 or less, as the next character would fall below 'A'.
std::vector<App> apps(int n) {
    std::vector<App> out;
    for (int i = 0; i < n; ++i) {
        App a;
        a.name = "App " + std::string(1, static_cast<char>('K' - i));  // listed in reverse name order
        a.category = i % 2 ? Category::Games : Category::Tools;
        out.push_back(a);
    }
    return out;
}

TEST(AppsList, FivePerPageClampedToTheLast) {
    const auto entries = apps(11);
    lib::AppsListView w;
    auto shown = lib::show_apps_list(w, entries, velmar_ui::apps::kAll, 7);
    EXPECT_EQ(w.apps_page_count, 3);
    EXPECT_EQ(w.apps_page, 2);
    // The last page starts at index 10, so one of the 11 entries is left for it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(entries[shown[0]].name, "App K");  // last by name
    EXPECT_EQ(w.apps_rows.size(), 1u);
    EXPECT_EQ(w.apps_sort_label, "Name");
    EXPECT_EQ(w.apps_filter_index, 0);
    EXPECT_TRUE(w.apps_empty_title.empty());

    shown = lib::show_apps_list(w, entries, velmar_ui::apps::kAll, -3);
    EXPECT_EQ(w.apps_page, 0);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(w.apps_rows[0].name, "App A");
    EXPECT_EQ(w.apps_rows[4].name, "App E");
    EXPECT_EQ(entries[shown[4]].name, "App E");
}

TEST(AppsList, AFilterKeepsItsCategoryAndTheMenuShowsWhatIsThere) {
    const auto entries = apps(11);
    lib::AppsListView w;
    const auto shown = lib::show_apps_list(w, entries, static_cast<std::uint8_t>(Category::Games), 0);
    EXPECT_EQ(shown.size(), 5u);
    for (auto i : shown) EXPECT_EQ(entries[i].category, Category::Games);
    // Five games fill one page exactly; rounding up must not add an empty second one.
    EXPECT_EQ(w.apps_page_count, 1);
    EXPECT_EQ(w.apps_filter_index, velmar_ui::apps::category_tab(static_cast<std::uint8_t>(Category::Games)));
    ASSERT_EQ(w.apps_filter_labels.size(), 5u);
    // A category without entries keeps its place with an empty label, so the tabs after it do not
    // shift.
    EXPECT_TRUE(w.apps_filter_labels[1].empty());  // no Reading app

    // A filter that keeps nothing of a non-empty list: an empty page, no note.
    lib::show_apps_list(w, entries, static_cast<std::uint8_t>(Category::System), 4);
    EXPECT_TRUE(w.apps_rows.empty());
    EXPECT_EQ(w.apps_page_count, 1);
    EXPECT_EQ(w.apps_page, 0);
    EXPECT_TRUE(w.apps_empty_title.empty());
}

// Pinned entries (the session's terminal) lead whatever their names, in
// their own order; a filter still applies to them.
TEST(AppsList, PinnedEntriesLeadInTheirOwnOrder) {
    std::vector<App> entries = apps(6);  // "App K" down to "App F"
    entries[0].name = "Zulu";
    entries[1].name = "Yankee";
    lib::AppsListView w;
    auto shown = lib::show_apps_list(w, entries, velmar_ui::apps::kAll, 0, 2);
    ASSERT_EQ(w.apps_rows.size(), 5u);
    EXPECT_EQ(w.apps_rows[0].name, "Zulu");
    EXPECT_EQ(w.apps_rows[1].name, "Yankee");
    EXPECT_EQ(w.apps_rows[2].name, "App F");
    EXPECT_EQ(shown[0], 0u);
    shown = lib::show_apps_list(w, entries, velmar_ui::apps::kAll, 1, 2);
    ASSERT_EQ(w.apps_rows.size(), 1u);
    // The full order is Zulu, Yankee, F, G, H, I, so the second page holds only the sixth and does
    // not repeat the pinned ones.
    EXPECT_EQ(w.apps_rows[0].name, "App I");
    // "Yankee" is a game, "Zulu" a tool.
    shown = lib::show_apps_list(w, entries, static_cast<std::uint8_t>(Category::Games), 0, 2);
    ASSERT_FALSE(w.apps_rows.empty());
    EXPECT_EQ(w.apps_rows[0].name, "Yankee");
    // The games are at indexes 1, 3 and 5, giving Yankee, App F, App H; a second row therefore
    // exists to compare.
    EXPECT_NE(w.apps_rows[1].name, "Zulu");
}

TEST(AppsList, NoAppsAtAllGetTheNote) {
    lib::AppsListView w;
    // Page 2 is asked for, but an empty list still counts as one page, so it becomes 0.
    EXPECT_TRUE(lib::show_apps_list(w, {}, velmar_ui::apps::kAll, 2).empty());
    EXPECT_EQ(w.apps_page_count, 1);
    EXPECT_EQ(w.apps_page, 0);
    EXPECT_EQ(w.apps_empty_title, "No apps yet");
    EXPECT_EQ(w.apps_empty_hint, "Add apps is on the menu at the right of the row above.");
}

}  // namespace
