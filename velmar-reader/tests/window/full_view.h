// A view model of an open book with something in every part the window
// shows: the publish tests and the window benchmark start from it.
#pragma once

#include <string>

#include "velmar_ui/services/keyboard.h"
#include "view/view.h"

namespace velmar_reader::readerui::testing {

// Builds a fresh view on each call, so a caller can change its copy without touching another's.
// The default size is the one the sheet tests' coordinates are written for.
inline view::View full_view(std::uint32_t width = 1264, std::uint32_t height = 1680) {
    view::View v(width, height);
    v.place.title = "A Tale of Two Cities";
    v.place.chapter = "The Period";
    v.place.page = 42;
    v.place.pages = 320;
    v.place.chapter_page = 5;
    v.place.chapter_pages = 20;
    // The book's figures differ from the totals, so showing one in place of the other would be
    // noticed.
    v.book_speed = {120, 3600, 4};
    v.total_speed = {4000, 90000, 150};
    v.roll = {12, 3};
    v.clock = "10:42";
    v.battery = "Discharging";
    v.battery_level = 77;
    v.origin = "books";
    v.faces = {"Publisher Default", "Noto Sans", "Noto Serif", "Literata", "Bitter"};
    // The third value cycles through 1, 2, 3, and the last runs from 1 to 291, within the book's
    // 320 pages.
    for (int i = 0; i < 30; ++i)
        v.toc.push_back({"Chapter " + std::to_string(i + 1), "/body/p[" + std::to_string(i) + "]",
                         static_cast<std::uint32_t>(1 + i % 3), static_cast<std::uint32_t>(1 + i * 10)});
    // Every third entry from 0 is a bookmark, giving four bookmarks and eight highlights. Times
    // rise by 60, so no two are equal, and i / 4 puts four entries in each of chapters 1 to 3.
    for (int i = 0; i < 12; ++i) {
        orvell_records::notes::Annotation a;
        a.kind = i % 3 == 0 ? orvell_records::notes::Kind::Bookmark : orvell_records::notes::Kind::Highlight;
        a.start = a.end = "/body/p[" + std::to_string(i) + "]";
        a.created = 1700000000 + i * 60;
        a.passage = "It was the best of times, it was the worst of times " + std::to_string(i);
        a.chapter = "Chapter " + std::to_string(1 + i / 4);
        a.page = static_cast<std::uint32_t>(10 + i);
        v.annotations.push_back(a);
    }
    v.recent_searches = {"Lorry", "Defarge"};
    v.dictionaries = {{"en", "English", "WordNet", true}, {"fr", "French", "Le Petit", false}};
    return v;
}

}  // namespace velmar_reader::readerui::testing
