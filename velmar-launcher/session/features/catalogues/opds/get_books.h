// The whole state of the Get books browser: the catalogue list, the open
// feed with every entry loaded so far, the feeds left behind, the shown page
// of eight entries, the format filter, the catalogue's search, the open form
// and row menu, the download in progress and the notice line. It does no
// input or output of its own; the page controller changes it and asks it
// what to show.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/catalogues/opds/catalogues.h"
#include "features/catalogues/opds/feed.h"
#include "features/catalogues/opds/helper.h"

namespace velmar_launcher::opds {

inline constexpr std::uint32_t page_rows = 8;

struct HistoryEntry {
    Feed feed;
    std::string url;
    std::string query;
    std::uint32_t page = 0;
};

struct FormKind {
    enum class Kind { Add, Edit, Search };
    Kind kind = Kind::Add;
    std::size_t index = 0;  // Edit: the catalogue's position
    friend bool operator==(const FormKind&, const FormKind&) = default;
};

enum class PageKind { Loaded, Next, Previous, Nothing };

enum class RowKind : std::uint8_t { Catalogue = 0, AddCatalogue = 1, FormatRow = 2, Section = 3, Book = 4 };

struct BrowserRow {
    std::string title;
    std::string detail;
    std::string note;
    bool has_menu = false;
    RowKind kind = RowKind::Catalogue;
    friend bool operator==(const BrowserRow&, const BrowserRow&) = default;
};

// The Get books members of the main window.
struct GetBooksWindow {
    std::vector<BrowserRow> get_books_rows;
    std::string get_books_heading;
    std::string get_books_trail;
    std::string get_books_count_text;
    std::string get_books_search_label;
    std::string get_books_status;
    std::string get_books_empty_text;
    std::int32_t get_books_page = 0;
    std::int32_t get_books_page_count = 1;
    std::string get_books_menu_key;
    std::vector<std::string> get_books_menu_rows;
    float get_books_menu_x = 0;
    float get_books_menu_y = 0;
    float get_books_menu_width = 0;
    std::int32_t get_books_menu_pointer_side = 0;
    float get_books_menu_pointer_offset = 0;
};

struct GetBooks {
    Feed feed;
    bool feed_open = false;
    std::string url;
    std::string query;
    std::string catalogue_name;
    std::vector<HistoryEntry> history;
    std::uint32_t page = 0;
    std::vector<Catalogue> catalogues;
    bool epub3_only = false;
    std::optional<SearchLink> search;
    std::optional<std::string> search_template;
    std::optional<FormKind> form;
    std::optional<std::uint32_t> row_menu;
    std::optional<FetchRequest> pending;
    std::optional<Progress> progress;
    std::string notice;

    explicit GetBooks(std::vector<Catalogue> list = {});

    void open_feed(std::string address, Feed fetched);
    void append_entries(Feed fetched);
    void replace_feed(Feed fetched);
    bool go_back();
    void close_feed();
    void leave_feed();

    // (current page, page count) as the page shows them.
    std::pair<std::uint32_t, std::uint32_t> page_position() const;
    PageKind row_kind(std::uint32_t index, std::uint32_t* loaded_page = nullptr) const;
    const Entry* entry_at_row(std::uint32_t row) const;
    const Catalogue* catalogue_at_row(std::uint32_t row) const;
    std::string status_text() const;

    // The list after a catalogue was added or edited from the form, once
    // the helper fetched the address; or the refusal sentence.
    static std::expected<std::vector<Catalogue>, std::string> commit_catalogue(std::vector<Catalogue> list,
                                                                               FormKind form, std::string_view address,
                                                                               std::string_view fetched);
    // The same with the fetched page already parsed (or its refusal).
    static std::expected<std::vector<Catalogue>, std::string> commit_catalogue(
        std::vector<Catalogue> list, FormKind form, std::string_view address,
        const std::expected<Feed, std::string>& parsed);

    // What the page shows.
    std::vector<BrowserRow> rows() const;
    std::string heading() const;
    std::pair<std::string, std::string> heading_and_trail() const;
    std::string count_text() const;
    std::string empty_text() const;
    std::string search_label() const;
    void show(GetBooksWindow& window) const;

private:
    void reset();
    std::uint32_t loaded_pages() const;
};

}  // namespace velmar_launcher::opds
