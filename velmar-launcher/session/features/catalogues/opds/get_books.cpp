/*
 * Moves the browser between feeds and works out which page, entry or catalogue a row stands for.
 * Opening a feed pushes the one on screen onto a history stack and going back pops it, while
 * further parts of the same feed are joined to either end of the loaded entries and leave that
 * stack alone. The page member counts from 0 over loaded entries; the positions given out add one
 * place in front when an earlier part can still be fetched.
 */
#include "features/catalogues/opds/get_books.h"

#include <algorithm>

namespace velmar_launcher::opds {

GetBooks::GetBooks(std::vector<Catalogue> list) : catalogues(std::move(list)) {}

// An empty url means no feed is being left, so nothing is pushed. Otherwise feed, address, query
// and page go into the history together, which lets go_back return to the same page.
void GetBooks::open_feed(std::string address, Feed fetched) {
    if (!url.empty()) {
        history.push_back(HistoryEntry{std::move(feed), std::move(url), std::move(query), page});
        feed = Feed{};
        url.clear();
        query.clear();
    }
    query.clear();
    url = std::move(address);
    feed = std::move(fetched);
    // A feed without a search link leaves the earlier link in force. The template is dropped only
    // when the link's kind or address differs.
    if (feed.search) {
        if (!search || search->kind != feed.search->kind || search->href != feed.search->href) search_template.reset();
        search = feed.search;
    }
    feed_open = true;
    page = 0;
}

void GetBooks::append_entries(Feed fetched) {
    for (Entry& e : fetched.entries) feed.entries.push_back(std::move(e));
    // Taken over even when absent, which is what ends paging forward. The page stays, as nothing
    // was put in front of the shown entries.
    feed.next = std::move(fetched.next);
    if (!feed.total_results) feed.total_results = fetched.total_results;
    feed_open = true;
}

void GetBooks::replace_feed(Feed fetched) {
    // Counted before the old entries are added behind the new ones. The page shift below needs
    // only what came in front: 16 new entries move page 0 to page 2, where the same entries are
    // shown.
    std::size_t added = fetched.entries.size();
    for (Entry& e : feed.entries) fetched.entries.push_back(std::move(e));
    feed.entries = std::move(fetched.entries);
    feed.previous = std::move(fetched.previous);
    if (!feed.total_results) feed.total_results = fetched.total_results;
    feed_open = true;
    page += static_cast<std::uint32_t>(added / page_rows);
}

// False means there was no feed to return to. The open feed then stays, but the row menu is closed
// either way.
bool GetBooks::go_back() {
    row_menu.reset();
    if (history.empty()) return false;
    HistoryEntry last = std::move(history.back());
    history.pop_back();
    feed = std::move(last.feed);
    url = std::move(last.url);
    query = std::move(last.query);
    page = last.page;
    return true;
}

// The catalogue list, format filter, form, pending request and download progress are kept. The
// notice is kept too, and that is the difference between leave_feed and close_feed.
void GetBooks::reset() {
    feed_open = false;
    url.clear();
    catalogue_name.clear();
    feed = Feed{};
    history.clear();
    row_menu.reset();
    page = 0;
    search.reset();
    search_template.reset();
    query.clear();
}

void GetBooks::close_feed() {
    reset();
    notice.clear();
}

void GetBooks::leave_feed() { reset(); }

// Rounds up, so 17 entries make (17 + 7) / 8 = 3 pages. An empty feed still counts as one page.
std::uint32_t GetBooks::loaded_pages() const {
    auto n = static_cast<std::uint32_t>((feed.entries.size() + page_rows - 1) / page_rows);
    return std::max<std::uint32_t>(n, 1);
}

std::pair<std::uint32_t, std::uint32_t> GetBooks::page_position() const {
    if (!feed_open) return {0, 1};
    std::uint32_t has_previous = feed.previous ? 1 : 0;
    std::uint32_t p = loaded_pages() + (feed.next ? 1 : 0);
    // The announced total counts only while no earlier part is left to fetch. With 50 announced
    // and 17 loaded this gives 7 pages, and a total that is too small never hides loaded ones.
    if (feed.total_results && !feed.previous) {
        std::uint64_t of_total = (*feed.total_results + page_rows - 1) / page_rows;
        p = static_cast<std::uint32_t>(std::max<std::uint64_t>({loaded_pages(), of_total, 1}));
    }
    return {page + has_previous, p + has_previous};
}

// Takes an index as page_position counts it. With an earlier part and 17 entries, 0 is Previous, 1
// to 3 are loaded pages 0 to 2, and 4 is Next if the feed has one. loaded_page is written only for
// Loaded.
PageKind GetBooks::row_kind(std::uint32_t index, std::uint32_t* loaded_page) const {
    if (!feed_open) return PageKind::Nothing;
    std::uint32_t has_previous = feed.previous ? 1 : 0;
    if (index == 0 && has_previous) return PageKind::Previous;
    std::uint32_t i = index - has_previous;
    if (i < loaded_pages()) {
        if (loaded_page) *loaded_page = i;
        return PageKind::Loaded;
    }
    return feed.next ? PageKind::Next : PageKind::Nothing;
}

const Entry* GetBooks::entry_at_row(std::uint32_t row) const {
    if (!feed_open) return nullptr;
    std::size_t at = std::size_t{page} * page_rows + row;
    return at < feed.entries.size() ? &feed.entries[at] : nullptr;
}

const Catalogue* GetBooks::catalogue_at_row(std::uint32_t row) const {
    if (feed_open || row >= catalogues.size()) return nullptr;
    return &catalogues[row];
}

std::string GetBooks::status_text() const {
    std::string out;
    if (progress) out = progress->line();
    if (!notice.empty()) out += (out.empty() ? "" : "\n") + notice;
    return out;
}

std::expected<std::vector<Catalogue>, std::string> GetBooks::commit_catalogue(std::vector<Catalogue> list,
                                                                              FormKind form, std::string_view address,
                                                                              std::string_view fetched) {
    if (auto refused = check_address(address)) return std::unexpected(*refused);
    return commit_catalogue(std::move(list), form, address, parse_feed(fetched, address));
}

std::expected<std::vector<Catalogue>, std::string> GetBooks::commit_catalogue(
    std::vector<Catalogue> list, FormKind form, std::string_view address,
    const std::expected<Feed, std::string>& parsed) {
    // The list is returned only on success, so a caller that needs it after a refusal must pass a
    // copy.
    if (auto refused = check_address(address)) return std::unexpected(*refused);
    if (!parsed) return std::unexpected(parsed.error());
    Catalogue c{catalogue_name_for(address), std::string(address)};
    switch (form.kind) {
        case FormKind::Kind::Edit:
            if (form.index >= list.size())
                return std::unexpected(std::string("That catalogue no longer exists. Close this form and try again."));
            list[form.index] = std::move(c);
            break;
        case FormKind::Kind::Add:
            // Only Add is held to the limit, since Edit replaces an item and leaves the count
            // unchanged.
            if (list.size() >= max_catalogues)
                return std::unexpected("This device keeps " + std::to_string(max_catalogues) +
                                       " catalogues. Remove one to make room for another.");
            list.push_back(std::move(c));
            break;
        case FormKind::Kind::Search:
            return std::unexpected(std::string("A search form adds no catalogue."));
    }
    return list;
}

}  // namespace velmar_launcher::opds
