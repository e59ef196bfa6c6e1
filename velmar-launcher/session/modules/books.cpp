#include "modules/books.h"

#include <time.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>

#include "modules/bookwatch.h"
#include "modules/collection.h"
#include "machinery/places.h"
#include "orvell_platform/files.h"
#include "orvell_platform_linux/log.h"
#include "velmar_launcher/artwork.h"
#include "orvell_records/recents.h"
#include "orvell_records/savefile.h"
#include "orvell_records/store.h"

namespace velmar_launcher::modules {

std::uint64_t unix_now() {
    struct timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec);
}

}  // namespace velmar_launcher::modules

namespace velmar_launcher::modules::books {

namespace fs = std::filesystem;
namespace lib = velmar_launcher::library;
using orvell_records::recents::Recent;

namespace {

// A page index moved by a signed step, held between 0 and the largest index.
std::size_t step_page(std::size_t page, std::int32_t delta) {
    if (delta < 0) {
        const auto back = static_cast<std::size_t>(-static_cast<std::int64_t>(delta));
        return page >= back ? page - back : 0;
    }
    const auto ahead = static_cast<std::size_t>(delta);
    return page > std::numeric_limits<std::size_t>::max() - ahead ? std::numeric_limits<std::size_t>::max()
                                                                  : page + ahead;
}

struct PathLess {
    bool operator()(std::string_view a, std::string_view b) const { return lib::compare_paths(a, b) < 0; }
};

}  // namespace

bool same_book(const Recent& record, const fs::path& path) { return lib::compare_paths(record.path, path.native()) == 0; }

bool is_in_cache(const SelectedBook& selected, const fs::path& root) {
    const auto stamp = artwork::art_path(root / "cache", selected.path);
    return stamp && stamp->compare(selected.stamp) == 0;
}

std::optional<SelectedBook> selection(const fs::path& root, const fs::path& book, std::size_t row) {
    auto stamp = artwork::art_path(root / "cache", book);
    if (!stamp) return std::nullopt;
    return SelectedBook{book, std::move(*stamp), row};
}

// What a rescan carries from one part to the next.
struct Books::Later {
    std::optional<fs::path> remembered;
    std::vector<Recent> homes;
    Walk walked;
    const std::vector<lib::ScanRecord>* records = nullptr;
    // The part that comes next: the walk, the scan's file, the scan, the join.
    int next = 0;
};

Books::~Books() = default;

Books::Books(fs::path root_folder, Options opts)
    : root(std::move(root_folder)),
      scan_cache(root / "cache", lib::Index::Read::AtFirstScan),
      options(std::move(opts)) {
    recents::CoverSource source;
    source.thumbs = root / "cache";
    covers = recents::CoverSource::with_dir(std::move(source), root / "cache" / "home-art");
    covers.sized = true;
    covers.scale = recents::interface_scale();
}

std::shared_ptr<Books> Books::wire(Views views, fs::path root, Options options) {
    if (!options.prefs) options.prefs = machinery::home_store(root);
    std::shared_ptr<Books> state(new Books(std::move(root), std::move(options)));
    state->covers_later = state->options.covers_later;
    auto& v = views.library;
    v.library_at_top = true;
    v.library_group_title.clear();
    v.library_sort_label = "Title";
    v.library_group_choices = {"Books", "Authors", "Series", "Collections"};
    v.library_grouping_shown = true;
    if (state->options.home_from_kept && state->start_from_kept()) {
        // Home is filled from the kept records; the library's page waits for
        // the scan.
        ++state->shown;
        return state;
    }
    state->poll(views);
    return state;
}

bool Books::start_from_kept() {
    // A clock that was never set reads every book never opened as read
    // this year: the year's card counts them, and they are not kept.
    if (unix_now() < 2 * 365 * 86400) return false;
    const fs::path file = cache_folder() / lib::HomeStart::kFileName;
    auto text = orvell_platform::files::read_whole(file, 64 << 20);
    if (!text) {
        if (text.error().kind != orvell_platform::ErrorKind::NotFound)
            orvell_platform_linux::log::say("slate-session: library: cannot read " + file.string() + ": " +
                                            text.error().text() + "; the start scans the card first");
        return false;
    }
    auto kept = lib::parse_home_start(*text);
    if (!kept) {
        const auto aside = orvell_records::savefile::set_aside(file, "home-start.unreadable");
        orvell_platform_linux::log::say(
            "slate-session: library: " + file.string() + " is not a record of Home; " +
            (aside ? "set aside as " + aside->path.filename().string() : "not set aside: " + aside.error().text()) +
            ", and the start scans the card first");
        return false;
    }
    home_records.assign(kept->total, Recent{});
    for (auto& [place, record] : kept->records) home_records[place] = std::move(record);
    position = kept->position;
    kept_total_ = kept->total;
    kept_text_ = std::move(*text);
    later_ = std::make_unique<Later>();
    return true;
}

bool Books::scan_step(Views views) {
    if (!later_) return false;
    Later& later = *later_;
    switch (later.next++) {
        case 0:
            if (!walk_part(views, later)) {
                later_.reset();
                return true;
            }
            return false;
        case 1:
            scan_cache.read_kept();
            return false;
        case 2:
            scan_part(later);
            return false;
        default: {
            const auto done = std::move(later_);
            join_part(views, *done);
            return true;
        }
    }
}

void Books::finish_scan(Views views) {
    while (later_) (void)scan_step(views);
}

void Books::read_collections() {
    auto text = orvell_platform::files::read_whole(data_folder() / collections::kFileName, collections::kMaxFileBytes);
    if (text) {
        collections = collections::parse(*text);
        collections_error.reset();
        return;
    }
    collections = {};
    if (text.error().kind == orvell_platform::ErrorKind::NotFound) {
        collections_error.reset();
    } else {
        // Kept so that no save ever replaces a file the library could not read.
        collections_error = "Could not read collections: " + text.error().text();
    }
}

void Books::poll(Views views) {
    // A rescan asked for while the start's is owed takes its place.
    later_.reset();
    Later later;
    if (!walk_part(views, later)) return;
    scan_part(later);
    join_part(views, later);
}

bool Books::walk_part(Views views, Later& later) {
    read_collections();
    // A start drawn from the kept records goes where a start goes (its
    // position moves only once the scan is done).
    if (!kept_total_ && position < home_records.size())
        later.remembered = fs::path(home_records[position].path);

    later.homes = orvell_records::recents::list(data_folder(), cache_folder(), 0);
    auto walked = walk_books(books_folder(), {}, Listing::Books);
    if (!walked) {
        std::error_code ec;
        const bool missing = walked.error().kind == orvell_platform::ErrorKind::NotFound &&
                             !fs::exists(fs::symlink_status(books_folder(), ec));
        if (!missing) {
            // The books stay as they were; the page is still drawn, so a
            // library wired over a broken folder shows its empty state.
            // A start drawn from the kept records had none yet: Home shows
            // none either, as a start that scanned first would.
            orvell_platform_linux::log::say("slate-session: library scan failed: " + walked.error().text());
            if (std::exchange(kept_total_, std::nullopt)) {
                home_records = {};
                position = 0;
            }
            show(views);
            return false;
        }
        walked = Walk{};
    }
    if (std::string said = left_out_sentence(walked->left_out); said != left_out_said) {
        if (!said.empty()) orvell_platform_linux::log::say("slate-session: library: " + said);
        left_out_said = std::move(said);
    }
    later.walked = std::move(*walked);
    return true;
}

void Books::scan_part(Later& later) {
    // Each list goes once the next is made from it, and the old ones
    // before their successors (the walk has succeeded, so they are made
    // again from here): on a card of tens of thousands of books no two
    // copies of one are held at once. Home's kept records stay until the
    // join, which Home shows until then.
    books = {};
    if (!kept_total_) home_records = {};
    later.records = &scan_cache.scan(later.walked.books);
    later.walked.books = {};
}

void Books::join_part(Views views, Later& later) {
    home_records = {};
    kept_total_.reset();
    const auto& records = *later.records;
    const auto& homes = later.homes;
    books = lib::books_of(records, homes, data_folder());
    if (!calibre_sent) calibre_sent = orvell_records::calibre_sent::open(books_folder());
    calibre_sent->refresh();
    lib::take_calibre(books, books_folder(), *calibre_sent);

    std::map<std::string_view, const Recent*, PathLess> by_path;
    for (const auto& h : homes) by_path.emplace(h.path, &h);
    home_records.reserve(books.size());
    std::vector<std::string> folded;
    folded.reserve(books.size());
    // books_of keeps the records' order: each book's digest is its record's.
    for (std::size_t i = 0; i < books.size(); ++i) {
        const lib::Book& b = books[i];
        Recent r;
        if (auto it = by_path.find(b.path); it != by_path.end()) {
            r = *it->second;
            // Home names the book as the library does where calibre named it.
            if (b.from_calibre) {
                r.title = b.title;
                r.author = b.author;
            }
        } else {
            r.digest = i < records.size() && !records[i].digest.empty() ? records[i].digest
                                                                         : orvell_records::store::digest_of(b.path);
            r.path = b.path;
            r.title = b.title;
            r.author = b.author;
            r.finished = b.state.kind == lib::ReadingState::Kind::Finished;
            r.modified = 0;
        }
        folded.push_back(lib::fold_case(r.title));
        home_records.push_back(std::move(r));
    }
    // Home shows the books as the recently read ones: the book read last
    // comes first, books never opened (time 0) after every read one, and
    // books read at the same second (or never) by title, then path. Sorted
    // by place and then moved into that order where they stand.
    std::vector<std::size_t> order(home_records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const Recent& a = home_records[x];
        const Recent& b = home_records[y];
        if (a.modified != b.modified) return a.modified > b.modified;
        if (folded[x] != folded[y]) return folded[x] < folded[y];
        return lib::compare_paths(a.path, b.path) < 0;
    });
    folded = {};
    std::vector<bool> placed(order.size(), false);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        Recent first = std::move(home_records[start]);
        std::size_t at = start;
        while (order[at] != start) {
            home_records[at] = std::move(home_records[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        home_records[at] = std::move(first);
        placed[at] = true;
    }

    // The book read last (the last of equal times): where a start finds
    // Home, and where a rescan goes when its book left.
    std::size_t newest = 0;
    for (std::size_t i = 0; i < home_records.size(); ++i) {
        if (home_records[i].modified >= home_records[newest].modified) newest = i;
    }
    std::optional<std::size_t> found;
    if (later.remembered) found = find(*later.remembered);
    if (!found && !home_records.empty()) found = newest;
    position = found.value_or(0);
    if (options.home_from_kept) keep_home_start(newest);

    if (selected && !is_in_cache(*selected, root)) {
        close_sheets(views.library);
        views.library.library_notice = std::string(kChanged);
    }
    show(views);
}

void Books::keep_home_start(std::size_t start_position) {
    const fs::path file = cache_folder() / lib::HomeStart::kFileName;
    if (home_records.size() > lib::HomeStart::kMostBooks) {
        // Not read back: such a library scans before its first frame, and
        // the Home kept of a smaller one is no longer its Home.
        std::error_code ec;
        if (fs::remove(file, ec)) kept_text_.clear();
        return;
    }
    lib::HomeStart start;
    start.total = home_records.size();
    start.position = home_records.empty() ? 0 : start_position;
    for (std::size_t i = 0; i < home_records.size(); ++i)
        if (lib::home_start_keeps(i, start.position, home_records[i].modified))
            start.records.emplace_back(i, home_records[i]);
    std::string text = lib::home_start_text(start);
    if (text == kept_text_) return;
    // Written like the scan's file, unsynced: a file a crash left short is
    // refused and set aside, and that start scans first.
    std::error_code ec;
    fs::create_directory(cache_folder(), ec);
    if (auto written = orvell_platform::files::write_whole(file, text, {.sync = false}); !written) {
        orvell_platform_linux::log::say("slate-session: library: cannot write " + file.string() + ": " +
                                        written.error().text());
        return;
    }
    kept_text_ = std::move(text);
}

void Books::fill_page(LibraryView& v) {
    const bool in_group = open_group.has_value() && grouping != lib::Grouping::Books;
    std::vector<const lib::Book*> list;
    std::vector<lib::Group> groups;
    switch (grouping) {
        case lib::Grouping::Books:
            list = lib::books_list(books, filter, sort);
            break;
        case lib::Grouping::Authors:
            if (in_group)
                list = lib::sorted_books(books, *open_group);
            else
                groups = lib::author_groups(books);
            break;
        case lib::Grouping::Series:
            if (in_group)
                list = lib::sorted_books_by_group(books, *open_group);
            else
                groups = lib::series_groups(books);
            break;
        case lib::Grouping::Collections:
            if (!in_group)
                groups = lib::collection_groups(books, collections);
            else if (const auto* c = collections.find(*open_group))
                list = lib::collection_books(books, *c);
            break;
    }
    const bool group_list = grouping != lib::Grouping::Books && !in_group;
    const bool books_grouping = grouping == lib::Grouping::Books;
    const bool shows_covers = books_grouping && cover_view;
    page_shows_covers = shows_covers;
    const std::size_t size = lib::page_size(grouping, cover_view, in_group);
    const std::size_t count = lib::page_count(group_list ? groups.size() : list.size(), size);
    page = std::min(page, count - 1);

    page_paths.clear();
    page_groups.clear();
    std::vector<LibraryRow> rows;
    const auto plain = [](const lib::Row& r) {
        LibraryRow row;
        row.title = r.title;
        row.subtitle = r.subtitle;
        row.count = r.count;
        row.detail = r.detail;
        row.cover = r.cover;
        row.cover_width = r.cover_width;
        return row;
    };
    if (group_list) {
        for (const auto& g : lib::page_of(groups, page, size)) {
            page_groups.push_back(g.name);
            rows.push_back(plain(lib::list_row(g.name, g.count)));
        }
    } else {
        for (const lib::Book* shown : lib::page_of(list, page, size)) {
            const lib::Book& b = *shown;
            page_paths.push_back(b.path);
            imgcache::Picture full, picture;
            double width = 254;
            if (auto at = covers_later ? std::nullopt : find(b.path)) {
                const recents::BookRef ref{home_records[*at]};
                full = recents::cover_image(covers, ref);
                width = lib::cover_width(full);
                const auto [bw, bh] = lib::cover_box(shows_covers, width);
                picture = recents::cover_or_placeholder(covers, ref, true, bw, bh);
                if (!picture) picture = full;
            }
            LibraryRow row = plain(lib::book_row(b, picture));
            row.cover_width = width;
            std::tie(row.cover_box_width, row.cover_box_height) = lib::cover_box(shows_covers, width);
            rows.push_back(std::move(row));
        }
    }

    v.library_rows = std::move(rows);
    v.library_page_count = static_cast<std::int32_t>(count);
    v.library_page = static_cast<std::int32_t>(page);
    v.collections_hint = grouping == lib::Grouping::Collections && in_group && list.empty();
    v.library_group_mode = static_cast<std::int32_t>(grouping);
    v.library_group_title = in_group ? *open_group : std::string();
    v.library_shows_covers = shows_covers;
    v.library_cover_view = cover_view;
    v.library_filter_label = books_grouping ? std::string(lib::label(filter)) : std::string();
    v.library_sort_label = books_grouping ? std::string(lib::label(sort)) : std::string();

    v.library_empty_title.clear();
    v.library_empty_text.clear();
    if (group_list) {
        if (groups.empty()) {
            switch (grouping) {
                case lib::Grouping::Authors:
                    v.library_empty_title = "No authors";
                    break;
                case lib::Grouping::Series:
                    v.library_empty_title = "No series";
                    break;
                default:
                    v.library_empty_title = "No collections";
                    break;
            }
            v.library_empty_text = grouping == lib::Grouping::Collections
                                       ? "Use the menu to create a collection."
                                       : "Books without this information remain in Books.";
        }
    } else if (list.empty()) {
        v.library_empty_title = "No books";
        if (books.empty())
            v.library_empty_text = "Add EPUB books to your library to start reading.";
        else if (books_grouping)
            v.library_empty_text = "No books match this filter. Choose All to see your library.";
        else
            v.library_empty_text = "No books remain in this group. Go back to see the other groups.";
    }
}

void Books::show(Views views) {
    ++shown;
    fill_page(views.library);
    collection::apply_menu_choice(*this, views.library);
}

void Books::reload(Views views, std::int32_t delta) {
    if (collection::refresh_book_chooser(*this, views.library, delta)) return;
    page = step_page(page, delta);
    show(views);
}

void Books::set_library_view(Views views, std::string_view value) {
    const bool covers_wanted = lib::parse_library_view(value);
    if (covers_wanted == cover_view) return;
    cover_view = covers_wanted;
    page = 0;
    menu_key.clear();
    show(views);
}

bool Books::select_path(const fs::path& path) {
    const auto at = find(path);
    if (at) position = *at;
    return at.has_value();
}

std::optional<std::size_t> Books::find(const fs::path& path) const {
    for (std::size_t i = 0; i < home_records.size(); ++i) {
        if (same_book(home_records[i], path)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> Books::index_of_row(std::size_t row) const {
    if (row >= page_paths.size()) return std::nullopt;
    return find(page_paths[row]);
}

bool Books::is_at_root(const LibraryView& view) const {
    return !view.collection_entry_open && view.library_menu_key.empty() && view.details_title.empty() && !removal_guard;
}

bool Books::rescan_due() const { return removal_guard && options.now() < *removal_guard; }

void Books::close_sheets(LibraryView& view) {
    collection::close_editor(*this, view);
    if (!menu_key.empty()) {
        menu_key.clear();
        collection::apply_menu_choice(*this, view);
    }
    selected.reset();
    removal_guard.reset();
    view.details_title.clear();
    view.opening_title.clear();
}

void Books::show_details(LibraryView& view, const fs::path& path) {
    const auto book =
        std::find_if(books.begin(), books.end(), [&](const lib::Book& b) { return lib::compare_paths(b.path, path.native()) == 0; });
    if (book == books.end()) return;
    imgcache::Picture cover;
    if (const auto at = find(path)) cover = recents::cover_or_placeholder(covers, {home_records[*at]}, true, 285, 377);
    view.details_title = book->title;
    view.details_author = book->author;
    view.details_has_cover = cover != nullptr;
    view.details_cover = cover;
    view.details_tab = "synopsis";
    view.details_synopsis = lib::book_synopsis(book->path);
    // One row a fact: the sheet takes row i's label from the first list and
    // its value from the second, by the same index.
    view.details_facts.clear();
    view.details_fact_texts.clear();
    for (auto& [label, value] : lib::details(*book)) {
        view.details_facts.push_back(std::move(label));
        view.details_fact_texts.push_back(std::move(value));
    }
}

void Books::make_page_cover(std::size_t row) {
    if (row >= page_paths.size()) return;
    const auto at = find(page_paths[row]);
    if (!at) return;
    const recents::BookRef ref{home_records[*at]};
    const imgcache::Picture full = recents::cover_image(covers, ref);
    const auto [bw, bh] = lib::cover_box(page_shows_covers, lib::cover_width(full));
    (void)recents::cover_or_placeholder(covers, ref, true, bw, bh);
}

std::vector<fs::path> Books::covers_wanted() const {
    std::vector<fs::path> out;
    const auto add = [&](const fs::path& p) {
        if (out.size() >= 10) return;
        if (std::none_of(out.begin(), out.end(), [&](const fs::path& q) { return q.compare(p) == 0; }))
            out.push_back(p);
    };
    const std::size_t n = home_records.size();
    // Home's places the kept start did not keep have no book yet.
    for (const std::int32_t step : {0, -1, 1, -2, 2}) {
        const std::size_t at = orvell_records::recents::carousel_step(n, position, step);
        if (at < n && !home_records[at].path.empty()) add(home_records[at].path);
    }
    for (const auto& p : page_paths) add(p);
    for (std::size_t i = 0; i < n && i < 4; ++i) add(home_records[i].path);
    return out;
}

}  // namespace velmar_launcher::modules::books
