// The library page ("library") and the library's share of Home: the
// session's one library state, built from the Books folder and the reader's
// records, rebuilt on every rescan without reading unchanged books again,
// and what it writes into the main window's library, menu, details,
// collection editor and Home members.
//
// The state is shared by the library, collection, Home and search
// callbacks, all on the event-loop thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/view.h"
#include "views/book_details_view.h"
#include "views/library_view.h"
#include "velmar_launcher/collections.h"
#include "velmar_launcher/covers.h"
#include "velmar_launcher/library.h"
#include "velmar_launcher/menu_placement.h"
#include "velmar_ui/device/clock.h"
#include "orvell_records/prefs.h"

namespace velmar_launcher::modules {

// Seconds since the epoch; 0 before it.
std::uint64_t unix_now();

}  // namespace velmar_launcher::modules

namespace velmar_launcher::modules::books {

// One row of the library list or cover grid, or of the collection chooser.
struct LibraryRow {
    std::string title;
    std::string subtitle;  // the author; empty for a group
    std::string count;     // a group's "{} books"; a book's reading state
    std::string detail;    // a book's "{type} · {size}"
    imgcache::Picture cover;
    double cover_width = 254;
    std::int32_t cover_box_width = 124;
    std::int32_t cover_box_height = 164;
    bool marked = false;  // the chooser's member mark
    friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};

// The library's record: the window's own records of the library page, its
// menus, the removal question and the collection editor (ui::LibraryView),
// and of the book details sheet (ui::BookDetailsView: its facts label,
// value, label, ...), which the window's generator makes from the library's
// and the sheet's rows, and beside them what those records do not hold: the
// rows of books and of the chooser with their covers, the details sheet's
// cover, and the header's buttons as the window measured them.
struct LibraryView : ui::LibraryView, ui::BookDetailsView {
    std::vector<LibraryRow> library_rows;

    // The header's buttons as the window measured them, carried by a header
    // menu's toggle; they place the header menus.
    float library_filter_button_width = 0;
    float library_sort_button_x = 0;
    float library_sort_button_width = 0;

    imgcache::Picture details_cover;

    std::vector<LibraryRow> chooser_rows;
};

// The window records a library operation writes: the library's. Home's is
// filled from the state by its feature (features/library/home) whenever the
// state was shown again (`shown` moved).
struct Views {
    LibraryView& library;
};

inline constexpr std::string_view kChanged = "This book changed or was removed. Select it again.";
inline constexpr std::size_t kChooserPage = 6;
// A confirmation that arrives this soon after its menu opened is ignored.
inline constexpr std::chrono::milliseconds kRemovalGuard{800};
// The action codes of the book menu's five rows.
inline constexpr std::int32_t kBookMenuActions[5] = {0, 1, 3, 4, 5};

// The book whose menu is open: its stamp then, and where its row was.
struct SelectedBook {
    std::filesystem::path path;
    std::filesystem::path stamp;
    std::size_t row = 0;
    friend bool operator==(const SelectedBook&, const SelectedBook&) = default;
};

// The collection editor's part of the state.
struct Editor {
    std::optional<std::string> rename_target;
    bool creating = false;        // the name entry is open for a new collection
    std::string menu_collection;  // the collection whose row menu opened last
    std::optional<std::chrono::steady_clock::time_point> removal_guard;
    std::optional<std::string> edited;  // the chooser is open for it
    std::vector<std::filesystem::path> member_copy;
    std::size_t chooser_page = 0;
    std::vector<std::filesystem::path> chooser_paths;
};

struct Options {
    // Where home.conf is read on every redraw of Home; none: the device's
    // store (orvell_platform::kCardRoot as "/proc/mounts" shows it), opened
    // by wire.
    std::optional<orvell_records::prefs::Store> prefs;
    SteadyNow now = steady_now;
    // The library page's rows without their covers until covers_later is
    // cleared (the session starts on Home, whose first frame needs none).
    bool covers_later = false;
    // Home's first frame drawn from what the last whole scan kept
    // ("cache/home-start"), the walk, the scan and the records after it, a
    // part at a time (scan_step); without a readable kept file the start
    // scans at once, as without this.
    bool home_from_kept = false;
};

class Books {
public:
    // The state for the root's "books", "data" and "cache" folders after
    // one rescan; the page's fixed members set.
    static std::shared_ptr<Books> wire(Views views, std::filesystem::path root, Options options = {});

    // The rescan: the Books folder, the reader's records and the
    // collections read again; books whose stamp did not change keep their
    // records. Ends with show.
    void poll(Views views);
    // Writes the page and the open menu; Home's feature fills Home after it.
    void show(Views views);
    // A page turn (the chooser's when it is open).
    void reload(Views views, std::int32_t delta);
    // home.conf's library-view value; a change starts again at page 0.
    void set_library_view(Views views, std::string_view value);

    bool select_path(const std::filesystem::path& path);
    std::optional<std::size_t> find(const std::filesystem::path& path) const;
    std::optional<std::size_t> index_of_row(std::size_t row) const;
    // No entry, menu, details sheet or removal waiting.
    bool is_at_root(const LibraryView& view) const;
    // A removal waits for its guard.
    bool rescan_due() const;
    void close_sheets(LibraryView& view);
    void show_details(LibraryView& view, const std::filesystem::path& path);
    // Up to 10 books whose covers should be made next.
    std::vector<std::filesystem::path> covers_wanted() const;

    // A start drawn from the kept records: the scan still owed, one part of
    // it (true when its last part wrote the views), all of it at once (a
    // page that needs the whole library, a book to open).
    bool scan_pending() const noexcept { return later_ != nullptr; }
    bool scan_step(Views views);
    void finish_scan(Views views);
    // The number of books Home counts: the kept one until the scan is done.
    std::size_t book_count() const noexcept { return kept_total_ ? *kept_total_ : books.size(); }

    std::filesystem::path books_folder() const { return root / "books"; }
    std::filesystem::path data_folder() const { return root / "data"; }
    std::filesystem::path cache_folder() const { return root / "cache"; }

    std::filesystem::path root;
    collections::Collections collections;
    std::optional<std::string> collections_error;
    Editor editor;
    library::Index scan_cache;
    // What calibre sent for the books it put in the books folder.
    std::unique_ptr<orvell_records::calibre_sent::Store> calibre_sent;
    std::vector<library::Book> books;
    std::vector<orvell_records::recents::Recent> home_records;
    std::size_t position = 0;
    std::size_t page = 0;
    library::Grouping grouping = library::Grouping::Books;
    bool cover_view = false;
    // Whether the library page's rows leave their covers out for now.
    bool covers_later = false;
    // Whether the page's rows show covers (the books listed in the cover
    // view), as it was last filled.
    bool page_shows_covers = false;
    library::Filter filter = library::Filter::All;
    library::SortOrder sort = library::SortOrder::Title;
    std::optional<std::string> open_group;
    std::string menu_key;
    std::vector<std::filesystem::path> page_paths;
    std::vector<std::string> page_groups;
    std::optional<SelectedBook> selected;
    std::optional<std::chrono::steady_clock::time_point> removal_guard;
    recents::CoverSource covers;
    // Counts the library's views written (every show, so every rescan,
    // page turn, grouping, filter, sort and view change): the loop asks for
    // covers again when it moved.
    std::uint64_t shown = 0;
    Options options;
    // What the last walk that left something out said: said again only
    // when it changes, so a deep branch on the card is one line, not one a
    // rescan.
    std::string left_out_said;

    // One row's cover of the library page made in the cache as the page
    // asks it, so that a caller makes the page's covers a part each.
    void make_page_cover(std::size_t row);

    struct Later;
    ~Books();

private:
    explicit Books(std::filesystem::path root, Options options);
    void read_collections();
    void fill_page(LibraryView& view);
    // The start from the kept records; false (and the file set aside when
    // it is unreadable) when there are none to take.
    bool start_from_kept();
    // The rescan's parts, in turn: the walk (false when it failed and the
    // library was shown as it was), the scan, the records joined and shown.
    bool walk_part(Views views, Later& later);
    void scan_part(Later& later);
    void join_part(Views views, Later& later);
    void keep_home_start(std::size_t start_position);

    std::unique_ptr<Later> later_;
    std::optional<std::size_t> kept_total_;
    // The kept file's text as it was last read or written: written again
    // only when it changes.
    std::string kept_text_;
};

// Path equality component by component: "a//b" names the book "a/b".
bool same_book(const orvell_records::recents::Recent& record, const std::filesystem::path& path);

// The book's stamp worked out now (its cover file name in the root's
// "cache") still equals the one recorded when it was selected; false when
// it changed or the file is gone.
bool is_in_cache(const SelectedBook& selected, const std::filesystem::path& root);
// The selected-book record of a book on a row, or none when its file is gone.
std::optional<SelectedBook> selection(const std::filesystem::path& root, const std::filesystem::path& book,
                                      std::size_t row);

}  // namespace velmar_launcher::modules::books
