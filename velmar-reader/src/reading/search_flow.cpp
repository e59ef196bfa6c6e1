#include "reading/search_flow.h"

#include "orvell_platform/text.h"
#include "say.h"
#include "velmar_ui/services/geom.h"
#include "orvell_formats/words.h"

namespace velmar_reader::app {

namespace {

// In double quotes and escaped, as every query and chapter title is logged.
std::string q(std::string_view s) { return orvell_platform::text::quoted(s); }

constexpr std::size_t kExcerptWidth = 76;

}  // namespace

bool start_search(view::View& view) {
    const std::string query(orvell_platform::text::trim(view.search_query));
    if (query.empty()) return false;
    view.search_query = query;
    view.matches.clear();
    view.searching = true;
    view.searched = false;
    view.match_page = 0;
    say("searching this book for " + q(query));
    return true;
}

Finder finder_of(const crengine::document::Document& doc) {
    using crengine::document::Position;
    Finder f;
    f.next = [&doc](std::string_view query,
                    const std::optional<std::string>& from) -> crengine::error::Result<std::optional<std::string>> {
        std::optional<Position> after;
        if (from) after.emplace(*from);
        auto found = doc.find(query, after, true);
        if (!found) return std::unexpected(found.error());
        if (!*found) return std::optional<std::string>();
        return std::optional<std::string>((*found)->as_str());
    };
    f.page_of = [&doc](const std::string& position) { return doc.position_page(Position(position)).value_or(0); };
    f.text_at = [&doc](const std::string& position) {
        return doc.position_text(Position(position)).value_or(std::string());
    };
    return f;
}

SliceOutcome search_slice(const crengine::document::Document& doc, view::View& view,
                          const std::vector<chapter::Entry>& chapters) {
    return search_slice_with(finder_of(doc), view, chapters);
}

SliceOutcome search_slice_with(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters) {
    for (std::size_t i = 0; i < kMatchesPerSlice; ++i) {
        std::optional<std::string> last;
        if (!view.matches.empty()) last = view.matches.back().position;
        auto found = finder.next(view.search_query, last);
        if (!found) return Stopped{"the engine refused the search: " + found.error().text()};
        if (!*found) return Finished{};
        const std::string& position = **found;
        // A faulty engine that answers the same place again would keep the
        // loop searching for ever.
        if (last && position == *last)
            return Stopped{"the engine gave the same place twice for " + q(view.search_query) + ", at " + position};
        const std::uint32_t page = finder.page_of(position);
        const std::string text = finder.text_at(position);
        sheets::Match match;
        match.position = position;
        match.chapter = chapter::locate(chapters, page, view.place.pages).title;
        match.excerpt = orvell_formats::words::snippet(text, view.search_query, kExcerptWidth);
        view.matches.push_back(std::move(match));
    }
    return MoreToCome{};
}

bool settle_search(view::View& view, const SliceOutcome& outcome) {
    if (std::holds_alternative<MoreToCome>(outcome)) return false;
    view.searching = false;
    view.searched = true;
    if (const auto* stopped = std::get_if<Stopped>(&outcome)) {
        say("the search stopped: " + stopped->message);
        return true;
    }
    say(q(view.search_query) + ": " + std::to_string(view.matches.size()) + " match(es)");
    sheets::remember(view.recent_searches, view.search_query);
    return true;
}

bool pick_recent(view::View& view, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= view.recent_searches.size()) return false;
    view.search_query = view.recent_searches[static_cast<std::size_t>(index)];
    return start_search(view);
}

void edit_search(view::View& view) {
    if (view.sheet != 3 || view.searching) return;
    view.searched = false;
    view.matches.clear();
}

std::optional<sheets::Match> result_at(const view::View& view, std::int32_t row) {
    if (row < 0) return std::nullopt;
    std::uint32_t per_page = view.geom().search_capacity();
    if (per_page < 2) per_page = 1;
    const std::size_t index = std::size_t{view.match_page} * per_page + static_cast<std::size_t>(row);
    if (index >= view.matches.size()) return std::nullopt;
    const sheets::Match& match = view.matches[index];
    say("a result in " + q(match.chapter));
    return match;
}

}  // namespace velmar_reader::app
